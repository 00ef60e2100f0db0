/*
 * Serialises hello, protocol list, bind, call and fatal messages into length-prefixed binary
 * frames. Each builder starts with beginFrame, which reserves four bytes for the length and writes
 * the kind, appends its fields through the put helpers, and has putLength overwrite the reserved
 * bytes at the end. Input beyond a limit gives an error instead of a partial frame. No state is
 * kept between calls, but the tail view that callParts hands back still points at the caller's
 * memory.
 */
#include "platform/wire/CFrameWriter.hpp"

#include <cstring>

namespace Zarodezi::Wire {

using Zudorozid::Err;
using Zudorozid::Result;

namespace {

void putU8(std::string& out, uint8_t v) {
    out.push_back(static_cast<char>(v));
}

// Least significant byte first, whatever the host's byte order: 300 (0x12c) goes out as 2c 01 00
// 00. wellFormed reads its lengths back in the same order.
void putU32(std::string& out, uint32_t v) {
    const char b[4] = {char(v & 0xff), char(v >> 8 & 0xff), char(v >> 16 & 0xff), char(v >> 24 & 0xff)};
    out.append(b, 4);
}

void putString(std::string& out, std::string_view s) {
    putU32(out, static_cast<uint32_t>(s.size()));
    out.append(s);
}

// Starts a frame; finishFrame fills in the length.
std::string beginFrame(eKind kind) {
    std::string out;
    putU32(out, 0);
    putU8(out, kind);
    return out;
}

// Fills in the length of a frame begun by beginFrame; `tailSize` more bytes follow it from elsewhere.
Result<void> putLength(std::string& out, size_t tailSize = 0) {
    // The length counts what follows its own four bytes, kind byte included. A hello is 4 + 1 + 4
    // = 9 bytes, so 5 is stored. `out` must come from beginFrame, or the subtraction could wrap.
    const size_t len = out.size() + tailSize - 4;
    if (len > MAX_MESSAGE)
        return Err("message too large");
    for (int i = 0; i < 4; ++i)
        out[i] = char(len >> (8 * i) & 0xff);
    return {};
}

Result<std::string> finishFrame(std::string out) {
    TRY(putLength(out));
    return out;
}

Result<void> writeMethods(std::string& out, const std::vector<SMethod>& methods) {
    if (methods.size() > MAX_METHODS)
        return Err("too many methods");
    putU32(out, static_cast<uint32_t>(methods.size()));
    for (size_t i = 0; i < methods.size(); ++i) {
        const SMethod& m = methods[i];
        // The server looks a method up by its position in the list while callParts sends `idx`, so
        // the two must agree for a call to reach the right method.
        if (m.idx != i || m.params.size() > MAX_PARAMS || !validParams(m.params) || m.returnsType.size() > MAX_NAME)
            return Err("invalid method spec");
        putU32(out, m.idx);
        putU32(out, static_cast<uint32_t>(m.params.size()));
        for (uint8_t code : m.params)
            putU8(out, code);
        putString(out, m.returnsType);
        putU32(out, m.since);
        putU8(out, m.isDestructor ? 1 : 0);
    }
    return {};
}

// Whether `strings` is what it claims: exactly its count of strings, each within MAX_STRING and
// without a NUL byte, and nothing after them.
bool wellFormed(const CStringArrayView& strings) {
    const std::string_view bytes = strings.bytes();
    // `at` stays within bytes.size(), so the room left can be tested by subtraction without
    // wrapping. For the two strings "ab" and "" it goes 0, 6, 10, and 10 must then be the whole
    // size.
    size_t at = 0;
    for (size_t i = 0; i < strings.size(); ++i) {
        if (bytes.size() - at < 4)
            return false;
        const auto* b = reinterpret_cast<const unsigned char*>(bytes.data() + at);
        const size_t len = uint32_t(b[0]) | uint32_t(b[1]) << 8 | uint32_t(b[2]) << 16 | uint32_t(b[3]) << 24;
        at += 4;
        if (len > MAX_STRING || bytes.size() - at < len || std::memchr(bytes.data() + at, '\0', len) != nullptr)
            return false;
        at += len;
    }
    return at == bytes.size();
}

} // namespace

std::string CFrameWriter::hello() {
    std::string out = beginFrame(KIND_HELLO);
    putU32(out, WIRE_VERSION);
    return std::move(finishFrame(std::move(out))).value();
}

Result<std::string> CFrameWriter::protocols(const std::vector<SRemoteProtocol>& protocols) {
    if (protocols.size() > MAX_PROTOCOLS)
        return Err("too many protocols");
    std::string out = beginFrame(KIND_PROTOCOLS);
    putU32(out, WIRE_VERSION);
    putU32(out, static_cast<uint32_t>(protocols.size()));
    for (const SRemoteProtocol& p : protocols) {
        // At least one object type is needed, because a bind creates the first one in the list.
        if (!validName(p.name) || p.objects.empty() || p.objects.size() > MAX_OBJECT_TYPES)
            return Err("invalid protocol spec");
        putString(out, p.name);
        putU32(out, p.version);
        putU32(out, static_cast<uint32_t>(p.objects.size()));
        for (const SRemoteObject& o : p.objects) {
            if (!validName(o.name))
                return Err("invalid object type name");
            putString(out, o.name);
            TRY(writeMethods(out, o.c2s));
            TRY(writeMethods(out, o.s2c));
        }
    }
    if (out.size() - 4 > MAX_HANDSHAKE)
        return Err("handshake too large");
    return finishFrame(std::move(out));
}

Result<std::string> CFrameWriter::bind(const SBind& bind) {
    if (!validName(bind.protocol))
        return Err("invalid protocol name");
    std::string out = beginFrame(KIND_BIND);
    putString(out, bind.protocol);
    putU32(out, bind.version);
    putU32(out, bind.newId);
    return finishFrame(std::move(out));
}

Result<std::string> CFrameWriter::call(uint32_t objectId, const SMethod& method, uint32_t newId,
                                       std::span<const CArgument> args) {
    SCallFrame frame = TRY(callParts(objectId, method, newId, args));
    frame.head.append(frame.tail);
    return std::move(frame.head);
}

// Walks the parameter codes and the arguments side by side, writing a type code before each value.
// The two indexes drift apart because an array takes two codes but one argument: with params
// {TYPE_ARRAY, TYPE_STRING, TYPE_UINT} the integer is code 2 but argument 1. A returned tail
// points into memory behind `args`, which must stay alive until the tail is sent.
Result<CFrameWriter::SCallFrame> CFrameWriter::callParts(uint32_t objectId, const SMethod& method, uint32_t newId,
                                                         std::span<const CArgument> args) {
    std::string_view tail;
    std::string out = beginFrame(KIND_CALL);
    putU32(out, objectId);
    putU32(out, method.idx);
    auto checkString = [](std::string_view s) {
        return s.size() <= MAX_STRING && s.find('\0') == std::string_view::npos;
    };
    if (!method.returnsType.empty()) {
        // The new object's id goes ahead of the declared parameters and takes no entry of `args`.
        putU8(out, TYPE_NEW_ID);
        putU32(out, newId);
    }
    size_t argIdx = 0;
    for (size_t i = 0; i < method.params.size(); ++i, ++argIdx) {
        if (argIdx >= args.size())
            return Err("too few arguments");
        const uint8_t code = method.params[i];
        const CArgument& arg = args[argIdx];
        putU8(out, code);
        if (code == TYPE_UINT) {
            const uint32_t* v = std::get_if<uint32_t>(&arg);
            if (!v)
                return Err("argument type mismatch");
            putU32(out, *v);
        } else if (code == TYPE_STRING) {
            const std::string_view* v = std::get_if<std::string_view>(&arg);
            if (!v || !checkString(*v))
                return Err(v ? "string too long" : "argument type mismatch");
            putString(out, *v);
        } else if (code == TYPE_ARRAY) {
            // Steps over the element code that follows TYPE_ARRAY in params; elements are written
            // as strings.
            ++i;
            putU8(out, TYPE_STRING);
            if (const CStringArrayView* encoded = std::get_if<CStringArrayView>(&arg)) {
                if (encoded->size() > MAX_ARRAY)
                    return Err("array too long");
                // These bytes go out as they are, so count and contents must match first;
                // otherwise the receiver would read the fields behind them at wrong offsets.
                if (encoded->bytes().size() > MAX_MESSAGE || !wellFormed(*encoded))
                    return Err("malformed string array");
                putU32(out, static_cast<uint32_t>(encoded->size()));
                // The last argument is sent from where it is; any other is copied in.
                if (argIdx + 1 == args.size() && i + 1 == method.params.size())
                    tail = encoded->bytes();
                else
                    out.append(encoded->bytes());
                if (out.size() + tail.size() > MAX_MESSAGE + 4)
                    return Err("message too large");
                continue;
            }
            const std::span<const char* const>* v = std::get_if<std::span<const char* const>>(&arg);
            if (!v)
                return Err("argument type mismatch");
            if (v->size() > MAX_ARRAY)
                return Err("array too long");
            putU32(out, static_cast<uint32_t>(v->size()));
            for (const char* s : *v) {
                // A null entry is sent as an empty string. A C string ends at its first NUL, so
                // the NUL test of checkString is not needed here.
                const std::string_view sv = s ? std::string_view(s) : std::string_view();
                if (sv.size() > MAX_STRING)
                    return Err("string too long");
                putString(out, sv);
                // Tested after each string, so a long list stops growing the buffer soon after it
                // passes the limit.
                if (out.size() > MAX_MESSAGE + 4)
                    return Err("message too large");
            }
        } else {
            return Err("unknown parameter type");
        }
    }
    if (argIdx != args.size())
        return Err("too many arguments");
    TRY(putLength(out, tail.size()));
    return SCallFrame{std::move(out), tail};
}

std::string CFrameWriter::fatal(uint32_t objectId, std::string_view message) {
    std::string out = beginFrame(KIND_FATAL);
    putU32(out, objectId);
    putString(out, message.substr(0, 1024));
    // At most 1 + 4 + 4 + 1024 = 1033 counted bytes; taking value() without a check relies on
    // MAX_MESSAGE not being lower.
    return std::move(finishFrame(std::move(out))).value();
}

} // namespace Zarodezi::Wire
