#include "platform/wire/WireFormat.hpp"

#include <cstring>

namespace Zarodezi::Wire {

namespace {

class CReader {
public:
    explicit CReader(std::span<const uint8_t> data) : m_data(data) {}

    size_t remaining() const { return m_data.size() - m_pos; }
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
        out = uint32_t(m_data[m_pos]) | uint32_t(m_data[m_pos + 1]) << 8 | uint32_t(m_data[m_pos + 2]) << 16 |
              uint32_t(m_data[m_pos + 3]) << 24;
        m_pos += 4;
        return true;
    }

    // A length-prefixed string without NUL bytes, at most `limit` bytes.
    bool bytes(std::string_view& out, size_t limit, std::string& error) {
        uint32_t len = 0;
        if (!u32(len)) {
            error = "truncated string length";
            return false;
        }
        if (len > limit) {
            error = "string too long";
            return false;
        }
        if (remaining() < len) {
            error = "truncated string";
            return false;
        }
        out = std::string_view(reinterpret_cast<const char*>(m_data.data() + m_pos), len);
        if (out.find('\0') != std::string_view::npos) {
            error = "string holds a NUL byte";
            return false;
        }
        m_pos += len;
        return true;
    }

private:
    std::span<const uint8_t> m_data;
    size_t m_pos = 0;
};

void putU8(std::string& out, uint8_t v) {
    out.push_back(static_cast<char>(v));
}

void putU32(std::string& out, uint32_t v) {
    const char b[4] = {char(v & 0xff), char(v >> 8 & 0xff), char(v >> 16 & 0xff), char(v >> 24 & 0xff)};
    out.append(b, 4);
}

void putString(std::string& out, std::string_view s) {
    putU32(out, static_cast<uint32_t>(s.size()));
    out.append(s);
}

// Starts a frame; finishFrame fills in the length.
size_t beginFrame(std::string& out, eKind kind) {
    const size_t start = out.size();
    putU32(out, 0);
    putU8(out, kind);
    return start;
}

bool finishFrame(std::string& out, size_t start, std::string& error) {
    const size_t len = out.size() - start - 4;
    if (len > MAX_MESSAGE) {
        out.resize(start);
        error = "message too large";
        return false;
    }
    for (int i = 0; i < 4; ++i)
        out[start + i] = char(len >> (8 * i) & 0xff);
    return true;
}

bool validName(std::string_view name) {
    return !name.empty() && name.size() <= MAX_NAME && name.find('\0') == std::string_view::npos;
}

bool readMethods(CReader& r, std::vector<SMethod>& out, std::string& error) {
    uint32_t count = 0;
    if (!r.u32(count)) {
        error = "truncated method count";
        return false;
    }
    if (count > MAX_METHODS) {
        error = "too many methods";
        return false;
    }
    for (uint32_t i = 0; i < count; ++i) {
        SMethod m;
        uint32_t nParams = 0;
        if (!r.u32(m.idx) || !r.u32(nParams)) {
            error = "truncated method";
            return false;
        }
        if (m.idx != i) {
            error = "method index out of order";
            return false;
        }
        if (nParams > MAX_PARAMS) {
            error = "too many parameters";
            return false;
        }
        for (uint32_t p = 0; p < nParams; ++p) {
            uint8_t code = 0;
            if (!r.u8(code)) {
                error = "truncated parameter list";
                return false;
            }
            m.params.push_back(code);
        }
        if (!validParams(m.params)) {
            error = "unknown parameter type";
            return false;
        }
        std::string_view returns;
        if (!r.bytes(returns, MAX_NAME, error))
            return false;
        m.returnsType = std::string(returns);
        uint8_t destructor = 0;
        if (!r.u32(m.since) || !r.u8(destructor)) {
            error = "truncated method";
            return false;
        }
        if (destructor > 1) {
            error = "bad destructor flag";
            return false;
        }
        m.isDestructor = destructor == 1;
        out.push_back(std::move(m));
    }
    return true;
}

bool writeMethods(std::string& out, const std::vector<SMethod>& methods, std::string& error) {
    if (methods.size() > MAX_METHODS) {
        error = "too many methods";
        return false;
    }
    putU32(out, static_cast<uint32_t>(methods.size()));
    for (size_t i = 0; i < methods.size(); ++i) {
        const SMethod& m = methods[i];
        if (m.idx != i || m.params.size() > MAX_PARAMS || !validParams(m.params) || m.returnsType.size() > MAX_NAME) {
            error = "invalid method spec";
            return false;
        }
        putU32(out, m.idx);
        putU32(out, static_cast<uint32_t>(m.params.size()));
        for (uint8_t code : m.params)
            putU8(out, code);
        putString(out, m.returnsType);
        putU32(out, m.since);
        putU8(out, m.isDestructor ? 1 : 0);
    }
    return true;
}

} // namespace

bool validParams(std::span<const uint8_t> params) {
    for (size_t i = 0; i < params.size(); ++i) {
        if (params[i] == TYPE_UINT || params[i] == TYPE_STRING)
            continue;
        if (params[i] == TYPE_ARRAY && i + 1 < params.size() && params[i + 1] == TYPE_STRING) {
            ++i;
            continue;
        }
        return false;
    }
    return true;
}

eFrameStatus peekFrame(std::span<const uint8_t> buffer, SFrame& frame, std::string& error) {
    CReader r(buffer);
    uint32_t len = 0;
    if (!r.u32(len))
        return eFrameStatus::INCOMPLETE;
    // Judge the declared length before waiting for its bytes, so a frame claiming gigabytes
    // is refused at once instead of being buffered.
    if (len == 0 || len > MAX_MESSAGE) {
        error = len == 0 ? "empty frame" : "frame too large";
        return eFrameStatus::MALFORMED;
    }
    uint8_t kind = 0;
    if (!r.u8(kind))
        return eFrameStatus::INCOMPLETE;
    if (kind < KIND_HELLO || kind > KIND_FATAL) {
        error = "unknown frame kind";
        return eFrameStatus::MALFORMED;
    }
    if ((kind == KIND_PROTOCOLS || kind == KIND_HELLO || kind == KIND_BIND || kind == KIND_FATAL) &&
        len > MAX_HANDSHAKE) {
        error = "control frame too large";
        return eFrameStatus::MALFORMED;
    }
    if (buffer.size() - 4 < len)
        return eFrameStatus::INCOMPLETE;
    frame.kind = static_cast<eKind>(kind);
    frame.payload = buffer.subspan(HEADER_SIZE, len - 1);
    frame.totalSize = size_t(len) + 4;
    return eFrameStatus::COMPLETE;
}

bool decodeHello(std::span<const uint8_t> payload, uint32_t& version, std::string& error) {
    CReader r(payload);
    if (!r.u32(version) || !r.atEnd()) {
        error = "bad hello";
        return false;
    }
    return true;
}

bool decodeProtocols(std::span<const uint8_t> payload, std::vector<SRemoteProtocol>& out, std::string& error) {
    CReader r(payload);
    uint32_t wireVersion = 0, count = 0;
    if (!r.u32(wireVersion) || !r.u32(count)) {
        error = "truncated handshake";
        return false;
    }
    if (wireVersion != WIRE_VERSION) {
        error = "unsupported wire version";
        return false;
    }
    if (count > MAX_PROTOCOLS) {
        error = "too many protocols";
        return false;
    }
    for (uint32_t i = 0; i < count; ++i) {
        SRemoteProtocol p;
        std::string_view name;
        if (!r.bytes(name, MAX_NAME, error))
            return false;
        p.name = std::string(name);
        uint32_t nObjects = 0;
        if (!validName(p.name) || !r.u32(p.version) || !r.u32(nObjects)) {
            error = "bad protocol entry";
            return false;
        }
        if (nObjects == 0 || nObjects > MAX_OBJECT_TYPES) {
            error = "bad object type count";
            return false;
        }
        for (uint32_t o = 0; o < nObjects; ++o) {
            SRemoteObject obj;
            std::string_view objName;
            if (!r.bytes(objName, MAX_NAME, error))
                return false;
            obj.name = std::string(objName);
            if (!validName(obj.name)) {
                error = "bad object type name";
                return false;
            }
            if (!readMethods(r, obj.c2s, error) || !readMethods(r, obj.s2c, error))
                return false;
            p.objects.push_back(std::move(obj));
        }
        out.push_back(std::move(p));
    }
    if (!r.atEnd()) {
        error = "trailing bytes in handshake";
        return false;
    }
    return true;
}

bool decodeBind(std::span<const uint8_t> payload, SBind& out, std::string& error) {
    CReader r(payload);
    std::string_view name;
    if (!r.bytes(name, MAX_NAME, error))
        return false;
    out.protocol = std::string(name);
    if (!r.u32(out.version) || !r.u32(out.newId) || !r.atEnd()) {
        error = "bad bind";
        return false;
    }
    return true;
}

bool decodeCallHeader(std::span<const uint8_t> payload, SCallHeader& out, std::string& error) {
    CReader r(payload);
    if (!r.u32(out.objectId) || !r.u32(out.method)) {
        error = "truncated call";
        return false;
    }
    return true;
}

bool decodeCallArgs(std::span<const uint8_t> payload, const SMethod& method, SCallArgs& out, std::string& error) {
    if (payload.size() < 8) {
        error = "truncated call";
        return false;
    }
    CReader r(payload.subspan(8));
    out.args.clear();
    out.blob.clear();
    out.pointers.clear();
    // Every string needs its NUL in the blob; the payload bounds the total, so this is
    // sized by bytes that arrived, not by anything the peer declared.
    out.blob.reserve(r.remaining() + r.remaining() / 4 + 1);

    // Offsets into blob first; pointers are made once the blob is complete.
    struct SPending {
        size_t arg;
        size_t firstPointer;
    };
    std::vector<size_t> offsets;
    std::vector<SPending> arrays;
    std::vector<std::pair<size_t, size_t>> strings; // arg index, offset

    auto expectTag = [&](uint8_t want) {
        uint8_t tag = 0;
        if (!r.u8(tag)) {
            error = "truncated argument";
            return false;
        }
        if (tag != want) {
            error = "argument type mismatch";
            return false;
        }
        return true;
    };

    if (!method.returnsType.empty()) {
        if (!expectTag(TYPE_NEW_ID) || !r.u32(out.newId)) {
            if (error.empty())
                error = "truncated new id";
            return false;
        }
    }

    for (size_t i = 0; i < method.params.size(); ++i) {
        const uint8_t code = method.params[i];
        SArg arg;
        arg.type = code;
        if (!expectTag(code))
            return false;
        if (code == TYPE_UINT) {
            if (!r.u32(arg.u32)) {
                error = "truncated argument";
                return false;
            }
        } else if (code == TYPE_STRING) {
            std::string_view s;
            if (!r.bytes(s, MAX_STRING, error))
                return false;
            strings.emplace_back(out.args.size(), out.blob.size());
            out.blob.append(s);
            out.blob.push_back('\0');
        } else if (code == TYPE_ARRAY) {
            ++i; // element type, checked by validParams
            if (!expectTag(TYPE_STRING))
                return false;
            uint32_t count = 0;
            if (!r.u32(count)) {
                error = "truncated array";
                return false;
            }
            if (count > MAX_ARRAY) {
                error = "array too long";
                return false;
            }
            if (size_t(count) * 4 > r.remaining()) {
                error = "truncated array";
                return false;
            }
            arg.count = count;
            arrays.push_back({out.args.size(), offsets.size()});
            offsets.reserve(offsets.size() + count);
            for (uint32_t e = 0; e < count; ++e) {
                std::string_view s;
                if (!r.bytes(s, MAX_STRING, error))
                    return false;
                offsets.push_back(out.blob.size());
                out.blob.append(s);
                out.blob.push_back('\0');
            }
        } else {
            error = "unknown parameter type";
            return false;
        }
        out.args.push_back(arg);
    }
    if (!r.atEnd()) {
        error = "trailing bytes in call";
        return false;
    }

    for (auto [argIdx, off] : strings)
        out.args[argIdx].str = out.blob.data() + off;
    out.pointers.reserve(offsets.size() + 1);
    for (size_t off : offsets)
        out.pointers.push_back(out.blob.data() + off);
    // Keep array pointers valid (non-null) even for empty arrays.
    out.pointers.push_back(nullptr);
    for (const SPending& a : arrays)
        out.args[a.arg].array = out.pointers.data() + a.firstPointer;
    return true;
}

bool decodeFatal(std::span<const uint8_t> payload, uint32_t& objectId, std::string& message, std::string& error) {
    CReader r(payload);
    std::string_view msg;
    if (!r.u32(objectId) || !r.bytes(msg, MAX_STRING, error) || !r.atEnd()) {
        if (error.empty())
            error = "bad fatal error frame";
        return false;
    }
    message = std::string(msg);
    return true;
}

std::string CFrameWriter::hello() {
    std::string out, error;
    const size_t start = beginFrame(out, KIND_HELLO);
    putU32(out, WIRE_VERSION);
    finishFrame(out, start, error);
    return out;
}

bool CFrameWriter::protocols(const std::vector<SRemoteProtocol>& protocols, std::string& out, std::string& error) {
    if (protocols.size() > MAX_PROTOCOLS) {
        error = "too many protocols";
        return false;
    }
    const size_t start = beginFrame(out, KIND_PROTOCOLS);
    putU32(out, WIRE_VERSION);
    putU32(out, static_cast<uint32_t>(protocols.size()));
    for (const SRemoteProtocol& p : protocols) {
        if (!validName(p.name) || p.objects.empty() || p.objects.size() > MAX_OBJECT_TYPES) {
            out.resize(start);
            error = "invalid protocol spec";
            return false;
        }
        putString(out, p.name);
        putU32(out, p.version);
        putU32(out, static_cast<uint32_t>(p.objects.size()));
        for (const SRemoteObject& o : p.objects) {
            if (!validName(o.name)) {
                out.resize(start);
                error = "invalid object type name";
                return false;
            }
            putString(out, o.name);
            if (!writeMethods(out, o.c2s, error) || !writeMethods(out, o.s2c, error)) {
                out.resize(start);
                return false;
            }
        }
    }
    if (out.size() - start - 4 > MAX_HANDSHAKE) {
        out.resize(start);
        error = "handshake too large";
        return false;
    }
    return finishFrame(out, start, error);
}

bool CFrameWriter::bind(const SBind& bind, std::string& out, std::string& error) {
    if (!validName(bind.protocol)) {
        error = "invalid protocol name";
        return false;
    }
    const size_t start = beginFrame(out, KIND_BIND);
    putString(out, bind.protocol);
    putU32(out, bind.version);
    putU32(out, bind.newId);
    return finishFrame(out, start, error);
}

bool CFrameWriter::call(uint32_t objectId, const SMethod& method, uint32_t newId, std::span<const CArgument> args,
                        std::string& out, std::string& error) {
    const size_t start = beginFrame(out, KIND_CALL);
    putU32(out, objectId);
    putU32(out, method.idx);
    auto fail = [&](const char* why) {
        out.resize(start);
        error = why;
        return false;
    };
    auto checkString = [](std::string_view s) {
        return s.size() <= MAX_STRING && s.find('\0') == std::string_view::npos;
    };
    if (!method.returnsType.empty()) {
        putU8(out, TYPE_NEW_ID);
        putU32(out, newId);
    }
    size_t argIdx = 0;
    for (size_t i = 0; i < method.params.size(); ++i, ++argIdx) {
        if (argIdx >= args.size())
            return fail("too few arguments");
        const uint8_t code = method.params[i];
        const CArgument& arg = args[argIdx];
        putU8(out, code);
        if (code == TYPE_UINT) {
            const uint32_t* v = std::get_if<uint32_t>(&arg);
            if (!v)
                return fail("argument type mismatch");
            putU32(out, *v);
        } else if (code == TYPE_STRING) {
            const std::string_view* v = std::get_if<std::string_view>(&arg);
            if (!v || !checkString(*v))
                return fail(v ? "string too long" : "argument type mismatch");
            putString(out, *v);
        } else if (code == TYPE_ARRAY) {
            ++i;
            putU8(out, TYPE_STRING);
            const std::span<const char* const>* v = std::get_if<std::span<const char* const>>(&arg);
            if (!v)
                return fail("argument type mismatch");
            if (v->size() > MAX_ARRAY)
                return fail("array too long");
            putU32(out, static_cast<uint32_t>(v->size()));
            for (const char* s : *v) {
                const std::string_view sv = s ? std::string_view(s) : std::string_view();
                if (sv.size() > MAX_STRING)
                    return fail("string too long");
                putString(out, sv);
                if (out.size() - start > MAX_MESSAGE + 4)
                    return fail("message too large");
            }
        } else {
            return fail("unknown parameter type");
        }
    }
    if (argIdx != args.size())
        return fail("too many arguments");
    return finishFrame(out, start, error);
}

std::string CFrameWriter::fatal(uint32_t objectId, std::string_view message) {
    std::string out, error;
    const size_t start = beginFrame(out, KIND_FATAL);
    putU32(out, objectId);
    putString(out, message.substr(0, 1024));
    finishFrame(out, start, error);
    return out;
}

} // namespace Zarodezi::Wire
