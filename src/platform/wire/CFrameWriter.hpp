#pragma once

#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "platform/util/Result.hpp"
#include "platform/wire/WireFormat.hpp"

namespace Zarodezi::Wire {

// Builds frames. Refuses (with the reason) anything the decoder would reject, so a frame it
// gives is always one the other end accepts.
class CFrameWriter {
public:
    static std::string hello();
    static Zudorozid::Result<std::string> protocols(const std::vector<SRemoteProtocol>& protocols);
    static Zudorozid::Result<std::string> bind(const SBind& bind);
    static Zudorozid::Result<std::string> call(uint32_t objectId, const SMethod& method, uint32_t newId,
                                               std::span<const CArgument> args);
    // A call frame in two pieces, to be sent one after the other: when the last argument is a
    // string array in its wire form, `tail` is its bytes (the caller's, not copied) and `head`
    // everything before them; otherwise `tail` is empty.
    struct SCallFrame {
        std::string head;
        std::string_view tail;
    };
    static Zudorozid::Result<SCallFrame> callParts(uint32_t objectId, const SMethod& method, uint32_t newId,
                                                   std::span<const CArgument> args);
    // The reason is cut to 1024 bytes.
    static std::string fatal(uint32_t objectId, std::string_view message);
};

} // namespace Zarodezi::Wire
