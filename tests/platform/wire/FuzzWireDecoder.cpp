// Fuzz target: a byte stream as one peer would send it, split into frames and decoded
// the way both ends do. Decoded calls are encoded again and must give the same bytes.

#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "platform/wire/CFrameWriter.hpp"
#include "platform/wire/WireDecoder.hpp"

using namespace Zarodezi;
using namespace Zarodezi::Wire;

namespace {

// Each idx equals its place in the vector, which the fuzz loop relies on when it picks a method by
// index. An array takes two type bytes, TYPE_ARRAY and its element type, and makes one argument.
const std::vector<SMethod>& methods() {
    static const std::vector<SMethod> m = {
        {.idx = 0, .params = {TYPE_UINT}, .returnsType = "", .since = 0, .isDestructor = false},
        {.idx = 1, .params = {TYPE_ARRAY, TYPE_STRING}, .returnsType = "", .since = 0, .isDestructor = false},
        {.idx = 2, .params = {TYPE_STRING}, .returnsType = "", .since = 0, .isDestructor = false},
        {.idx = 3, .params = {}, .returnsType = "tessaly_core_info", .since = 0, .isDestructor = false},
        {.idx = 4, .params = {}, .returnsType = "", .since = 0, .isDestructor = true},
        {.idx = 5,
         .params = {TYPE_UINT, TYPE_STRING, TYPE_ARRAY, TYPE_STRING, TYPE_UINT},
         .returnsType = "",
         .since = 0,
         .isDestructor = false},
    };
    return m;
}

// frameBytes must be exactly one frame, its length field included, since the writer's output is
// compared with all of it.
void checkRoundTrip(std::span<const uint8_t> frameBytes, uint32_t objectId, const SMethod& method,
                    const SCallArgs& args) {
    std::vector<CArgument> again;
    for (const SArg& a : args.args) {
        if (a.type == TYPE_UINT)
            again.emplace_back(a.u32);
        else if (a.type == TYPE_STRING)
            again.emplace_back(std::string_view(a.str));
        else
            again.emplace_back(std::span<const char* const>(a.array, a.count));
    }
    const auto written = CFrameWriter::call(objectId, method, args.newId, again);
    // What the decoder accepted the writer must accept too; the abort is what reports a difference
    // to the fuzzer.
    if (!written)
        std::abort();
    const std::string& out = written.value();
    // The sizes are compared first, so memcmp never reads past the shorter buffer.
    if (out.size() != frameBytes.size() || std::memcmp(out.data(), frameBytes.data(), out.size()) != 0)
        std::abort();
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    std::span<const uint8_t> rest(data, size);
    while (!rest.empty()) {
        const auto peeked = peekFrame(rest);
        // Stops on a malformed frame and also on one not yet whole, which peekFrame reports as a
        // success with no value.
        if (!peeked || !peeked.value())
            break;
        const SFrame frame = *peeked.value();
        switch (frame.kind) {
            case KIND_HELLO: (void)decodeHello(frame.payload); break;
            case KIND_PROTOCOLS: {
                if (const auto protocols = decodeProtocols(frame.payload))
                    (void)CFrameWriter::protocols(protocols.value());
                break;
            }
            case KIND_BIND: (void)decodeBind(frame.payload); break;
            case KIND_CALL: {
                const auto header = decodeCallHeader(frame.payload);
                if (!header)
                    break;
                // The remainder lets numbers outside the table exercise the argument decoder as
                // well: 13 % 6 picks method 1.
                const SMethod& method = methods()[header->method % methods().size()];
                SCallArgs args;
                // For such a number the writer would put method.idx, 1 and not 13, in the frame,
                // so the bytes are compared only when the two agree.
                if (decodeCallArgs(frame.payload, method, args) && header->method == method.idx)
                    checkRoundTrip(rest.subspan(0, frame.totalSize), header->objectId, method, args);
                break;
            }
            case KIND_FATAL: (void)decodeFatal(frame.payload); break;
        }
        rest = rest.subspan(frame.totalSize);
    }
    return 0;
}
