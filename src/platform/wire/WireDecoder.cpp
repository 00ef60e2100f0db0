/*
 * Turns bytes received from a peer into frames, handshake data and call arguments, refusing
 * malformed input with an error. peekFrame comes first: it finds a frame's kind and payload, and
 * the decoder for that kind then parses the payload through a CReader, a cursor that checks the
 * remaining bytes before each read. Calls take two steps: decodeCallHeader yields the object id
 * and method index, with which the caller finds the SMethod that decodeCallArgs needs to check the
 * rest. Frame payloads are views into the caller's buffer, so that buffer must stay unchanged
 * while they are used.
 */
#include "platform/wire/WireDecoder.hpp"

namespace Zarodezi::Wire {

using Zudorozid::Err;
using Zudorozid::Result;

namespace {

// Cursor over borrowed bytes. m_pos never passes the end, so remaining() can't wrap. A failed u8
// or u32 leaves the position alone, but a failed bytes() may already have consumed the length
// prefix, so callers give up on the first error.
class CReader {
public:
    explicit CReader(std::span<const uint8_t> data) : m_data(data) {}

    size_t remaining() const { return m_data.size() - m_pos; }
    const char* here() const { return reinterpret_cast<const char*>(m_data.data() + m_pos); }
    bool atEnd() const { return m_pos == m_data.size(); }

    bool u8(uint8_t& out) {
        if (remaining() < 1)
            return false;
        out = m_data[m_pos++];
        return true;
    }

    bool u32(uint32_t& out) {
        if (remaining() < 4)
            return false;
        // Little-endian whatever the host's byte order: 01 02 00 00 gives 513. Each byte is
        // widened to unsigned first, because shifting a promoted int of 128 or more by 24 would
        // reach the sign bit.
        out = uint32_t(m_data[m_pos]) | uint32_t(m_data[m_pos + 1]) << 8 | uint32_t(m_data[m_pos + 2]) << 16 |
              uint32_t(m_data[m_pos + 3]) << 24;
        m_pos += 4;
        return true;
    }

    // A length-prefixed string without NUL bytes, at most `limit` bytes.
    Result<std::string_view> bytes(size_t limit) {
        uint32_t len = 0;
        if (!u32(len))
            return Err("truncated string length");
        if (len > limit)
            return Err("string too long");
        if (remaining() < len)
            return Err("truncated string");
        // The view points into the input, so callers that keep the text copy it.
        const std::string_view out(reinterpret_cast<const char*>(m_data.data() + m_pos), len);
        if (out.find('\0') != std::string_view::npos)
            return Err("string holds a NUL byte");
        m_pos += len;
        return out;
    }

private:
    std::span<const uint8_t> m_data;
    size_t m_pos = 0;
};

// Reads one direction's method table, leaving the reader just past it so that the next table or
// object can follow. An empty table is valid.
Result<std::vector<SMethod>> readMethods(CReader& r) {
    uint32_t count = 0;
    if (!r.u32(count))
        return Err("truncated method count");
    if (count > MAX_METHODS)
        return Err("too many methods");
    std::vector<SMethod> out;
    for (uint32_t i = 0; i < count; ++i) {
        SMethod m;
        uint32_t nParams = 0;
        if (!r.u32(m.idx) || !r.u32(nParams))
            return Err("truncated method");
        // Indexes must run 0, 1, 2 and so on, so a method's position in the vector is also its
        // wire index.
        if (m.idx != i)
            return Err("method index out of order");
        if (nParams > MAX_PARAMS)
            return Err("too many parameters");
        for (uint32_t p = 0; p < nParams; ++p) {
            uint8_t code = 0;
            if (!r.u8(code))
                return Err("truncated parameter list");
            m.params.push_back(code);
        }
        // Checked once here for the whole list, since an array code and its element code only make
        // sense as a pair.
        if (!validParams(m.params))
            return Err("unknown parameter type");
        m.returnsType = std::string(TRY(r.bytes(MAX_NAME)));
        uint8_t destructor = 0;
        if (!r.u32(m.since) || !r.u8(destructor))
            return Err("truncated method");
        if (destructor > 1)
            return Err("bad destructor flag");
        m.isDestructor = destructor == 1;
        out.push_back(std::move(m));
    }
    return out;
}

} // namespace

// Consumes nothing: the caller removes totalSize bytes once it is done with the frame. An empty
// optional means more bytes are needed, which includes an empty buffer.
Result<std::optional<SFrame>> peekFrame(std::span<const uint8_t> buffer) {
    CReader r(buffer);
    uint32_t len = 0;
    if (!r.u32(len))
        return std::optional<SFrame>();
    // Judge the declared length before waiting for its bytes, so a frame claiming gigabytes
    // is refused at once instead of being buffered.
    if (len == 0 || len > MAX_MESSAGE)
        return Err(len == 0 ? "empty frame" : "frame too large");
    uint8_t kind = 0;
    if (!r.u8(kind))
        return std::optional<SFrame>();
    if (kind < KIND_HELLO || kind > KIND_FATAL)
        return Err("unknown frame kind");
    // These kinds have a tighter bound than MAX_MESSAGE, applied as soon as the kind byte is in
    // and before the body is waited for.
    if ((kind == KIND_PROTOCOLS || kind == KIND_HELLO || kind == KIND_BIND || kind == KIND_FATAL) &&
        len > MAX_HANDSHAKE)
        return Err("control frame too large");
    // The length prefix was read above, so the buffer holds at least 4 bytes and the subtraction
    // can't wrap.
    if (buffer.size() - 4 < len)
        return std::optional<SFrame>();
    SFrame frame;
    frame.kind = static_cast<eKind>(kind);
    // The declared length counts the kind byte but not the prefix itself. A length of 9 means 8
    // payload bytes and 13 bytes in total.
    frame.payload = buffer.subspan(HEADER_SIZE, len - 1);
    frame.totalSize = size_t(len) + 4;
    return std::optional<SFrame>(frame);
}

// Returns the version without comparing it to WIRE_VERSION; that is left to the caller.
Result<uint32_t> decodeHello(std::span<const uint8_t> payload) {
    CReader r(payload);
    uint32_t version = 0;
    if (!r.u32(version) || !r.atEnd())
        return Err("bad hello");
    return version;
}

Result<std::vector<SRemoteProtocol>> decodeProtocols(std::span<const uint8_t> payload) {
    CReader r(payload);
    uint32_t wireVersion = 0, count = 0;
    if (!r.u32(wireVersion) || !r.u32(count))
        return Err("truncated handshake");
    // Checked before any entry is read, as another version could lay the entries out differently.
    if (wireVersion != WIRE_VERSION)
        return Err("unsupported wire version");
    if (count > MAX_PROTOCOLS)
        return Err("too many protocols");
    std::vector<SRemoteProtocol> out;
    for (uint32_t i = 0; i < count; ++i) {
        SRemoteProtocol p;
        p.name = std::string(TRY(r.bytes(MAX_NAME)));
        uint32_t nObjects = 0;
        if (!validName(p.name) || !r.u32(p.version) || !r.u32(nObjects))
            return Err("bad protocol entry");
        // At least one object type is required because binding a protocol yields its first one.
        if (nObjects == 0 || nObjects > MAX_OBJECT_TYPES)
            return Err("bad object type count");
        for (uint32_t o = 0; o < nObjects; ++o) {
            SRemoteObject obj;
            obj.name = std::string(TRY(r.bytes(MAX_NAME)));
            if (!validName(obj.name))
                return Err("bad object type name");
            obj.c2s = TRY(readMethods(r));
            obj.s2c = TRY(readMethods(r));
            p.objects.push_back(std::move(obj));
        }
        out.push_back(std::move(p));
    }
    if (!r.atEnd())
        return Err("trailing bytes in handshake");
    return out;
}

Result<SBind> decodeBind(std::span<const uint8_t> payload) {
    CReader r(payload);
    SBind out;
    out.protocol = std::string(TRY(r.bytes(MAX_NAME)));
    if (!r.u32(out.version) || !r.u32(out.newId) || !r.atEnd())
        return Err("bad bind");
    return out;
}

// Has no end check, unlike the other decoders, because the arguments follow these 8 bytes.
Result<SCallHeader> decodeCallHeader(std::span<const uint8_t> payload) {
    CReader r(payload);
    SCallHeader out;
    if (!r.u32(out.objectId) || !r.u32(out.method))
        return Err("truncated call");
    return out;
}

// The method's spec drives the parsing, and each tag on the wire must agree with it. After an
// error, out may be partly filled and its string pointers unset, so it must not be used.
Result<void> decodeCallArgs(std::span<const uint8_t> payload, const SMethod& method, SCallArgs& out) {
    if (payload.size() < 8)
        return Err("truncated call");
    CReader r(payload.subspan(8));
    out.args.clear();
    out.blob.clear();
    out.pointers.clear();
    // Every string needs its NUL in the blob; the payload bounds the total, so this is
    // sized by bytes that arrived, not by anything the peer declared. Arrays kept as views
    // leave only a few short strings for it.
    if (!out.arraysAsViews)
        out.blob.reserve(r.remaining() + r.remaining() / 4 + 1);

    // Offsets into blob first; pointers are made once the blob is complete.
    struct SPending {
        size_t arg;
        size_t firstPointer;
    };
    // Appending to blob can reallocate it, so positions are kept as offsets until the end.
    std::vector<size_t> offsets;
    std::vector<SPending> arrays;
    std::vector<std::pair<size_t, size_t>> strings; // arg index, offset

    auto expectTag = [&](uint8_t want) -> Result<void> {
        uint8_t tag = 0;
        if (!r.u8(tag))
            return Err("truncated argument");
        if (tag != want)
            return Err("argument type mismatch");
        return {};
    };

    // The new id comes before the declared parameters and isn't listed in params; it goes to newId
    // rather than args.
    if (!method.returnsType.empty()) {
        TRY(expectTag(TYPE_NEW_ID));
        if (!r.u32(out.newId))
            return Err("truncated new id");
    }

    for (size_t i = 0; i < method.params.size(); ++i) {
        const uint8_t code = method.params[i];
        SArg arg;
        arg.type = code;
        TRY(expectTag(code));
        if (code == TYPE_UINT) {
            if (!r.u32(arg.u32))
                return Err("truncated argument");
        } else if (code == TYPE_STRING) {
            const std::string_view s = TRY(r.bytes(MAX_STRING));
            // Indexed by args.size(), not i, since an array takes two entries in params but makes
            // one argument: codes 0x21 0x20 0x10 give two arguments.
            strings.emplace_back(out.args.size(), out.blob.size());
            out.blob.append(s);
            out.blob.push_back('\0');
        } else if (code == TYPE_ARRAY) {
            ++i; // element type, checked by validParams
            TRY(expectTag(TYPE_STRING));
            uint32_t count = 0;
            if (!r.u32(count))
                return Err("truncated array");
            if (count > MAX_ARRAY)
                return Err("array too long");
            // Even an empty string takes a 4-byte length, so 3 elements need at least 12 bytes.
            // This keeps a large count with no data behind it from driving the reserve below.
            if (size_t(count) * 4 > r.remaining())
                return Err("truncated array");
            arg.count = count;
            const char* first = r.here();
            if (!out.arraysAsViews) {
                arrays.push_back({out.args.size(), offsets.size()});
                offsets.reserve(offsets.size() + count);
            }
            for (uint32_t e = 0; e < count; ++e) {
                // Elements are checked in view mode too; only the copying is skipped.
                const std::string_view s = TRY(r.bytes(MAX_STRING));
                if (out.arraysAsViews)
                    continue;
                offsets.push_back(out.blob.size());
                out.blob.append(s);
                out.blob.push_back('\0');
            }
            // Covers the encoded elements, length prefixes included, inside the payload rather
            // than in blob, so it depends on the payload's memory.
            arg.strings = CStringArrayView(std::string_view(first, static_cast<size_t>(r.here() - first)), count);
        } else {
            return Err("unknown parameter type");
        }
        out.args.push_back(arg);
    }
    if (!r.atEnd())
        return Err("trailing bytes in call");

    // From here on blob must not grow or move.
    for (auto [argIdx, off] : strings)
        out.args[argIdx].str = out.blob.data() + off;
    out.pointers.reserve(offsets.size() + 1);
    for (size_t off : offsets)
        out.pointers.push_back(out.blob.data() + off);
    // Keep array pointers valid (non-null) even for empty arrays.
    out.pointers.push_back(nullptr);
    // Two arrays of 2 and 1 strings start at pointers 0 and 2. An empty array after them starts at
    // 3, the closing null.
    for (const SPending& a : arrays)
        out.args[a.arg].array = out.pointers.data() + a.firstPointer;
    return {};
}

Result<SFatal> decodeFatal(std::span<const uint8_t> payload) {
    CReader r(payload);
    SFatal out;
    if (!r.u32(out.objectId))
        return Err("bad fatal error frame");
    out.message = std::string(TRY(r.bytes(MAX_STRING)));
    if (!r.atEnd())
        return Err("bad fatal error frame");
    return out;
}

} // namespace Zarodezi::Wire
