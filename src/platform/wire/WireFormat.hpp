#pragma once

// The byte format shared by both ends (docs/wire.md describes it): its bounds, kinds and
// records. WireDecoder.hpp reads frames and CFrameWriter.hpp writes them; neither does I/O, so
// the decoder can be fuzzed on its own.

#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "platform/util/CStringArrayView.hpp"
#include "platform/wire/SMethod.hpp"

namespace Zarodezi::Wire {

using Zudorozid::String::CStringArrayView;

constexpr uint32_t WIRE_VERSION = 1;

// Bounds on everything a peer can declare. A 1,000,000-line option list of ordinary lines
// fits comfortably.
constexpr size_t MAX_MESSAGE = 256u << 20; // bytes in one frame after its length field
constexpr size_t MAX_STRING = 1u << 20;    // bytes in one string
constexpr size_t MAX_ARRAY = 4'000'000;    // strings in one array
constexpr size_t MAX_NAME = 256;           // protocol and object type names
constexpr size_t MAX_PROTOCOLS = 64;       // protocols in a handshake
constexpr size_t MAX_OBJECT_TYPES = 64;    // object types in one protocol
constexpr size_t MAX_METHODS = 256;        // methods per direction of one object type
constexpr size_t MAX_PARAMS = 32;          // type codes of one method
constexpr size_t MAX_HANDSHAKE = 1u << 20; // bytes of a whole handshake frame

constexpr size_t HEADER_SIZE = 5; // u32 length, u8 kind

// Ids 1..CLIENT_ID_MAX are chosen by the client, the rest (except 0) by the server.
constexpr uint32_t CLIENT_ID_MAX = 0x7fffffff;
constexpr uint8_t TYPE_NEW_ID = 0x30;

enum eKind : uint8_t {
    KIND_HELLO = 1,     // client -> server: u32 wire version
    KIND_PROTOCOLS = 2, // server -> client: the handshake
    KIND_BIND = 3,      // client -> server: string protocol, u32 version, u32 new id
    KIND_CALL = 4,      // either way: u32 object, u32 method, tagged arguments
    KIND_FATAL = 5,     // server -> client: u32 object, string message; then the server closes
};

struct SFrame {
    eKind kind = KIND_HELLO;
    std::span<const uint8_t> payload; // bytes after the kind
    size_t totalSize = 0;             // header included
};

// A method spec as read from a handshake.
struct SRemoteObject {
    std::string name;
    std::vector<SMethod> c2s;
    std::vector<SMethod> s2c;
};

struct SRemoteProtocol {
    std::string name;
    uint32_t version = 0;
    std::vector<SRemoteObject> objects;
};

struct SBind {
    std::string protocol;
    uint32_t version = 0;
    uint32_t newId = 0;
};

// One decoded argument. Strings are NUL-terminated and point into the owning SCallArgs.
struct SArg {
    uint8_t type = 0;
    uint32_t u32 = 0;
    const char* str = nullptr;
    const char* const* array = nullptr; // null when the call's arrays are kept as views
    uint32_t count = 0;
    // An array as it arrived, checked; it points into the frame being handled.
    CStringArrayView strings;
};

struct SCallArgs {
    uint32_t newId = 0; // for methods that create an object
    std::vector<SArg> args;
    // Set before decoding to leave arrays in their wire form only (SArg::strings): a big list
    // is then not copied string by string before its receiver copies it again.
    bool arraysAsViews = false;

    // Storage the argument pointers refer to; kept stable by building it in one pass.
    std::string blob;
    std::vector<const char*> pointers;
};

struct SCallHeader {
    uint32_t objectId = 0;
    uint32_t method = 0;
};

struct SFatal {
    uint32_t objectId = 0;
    std::string message;
};

// True when `params` is a sequence of u32, string and array-of-string codes.
bool validParams(std::span<const uint8_t> params);

// A protocol or object type name: not empty, at most MAX_NAME bytes, no NUL byte.
bool validName(std::string_view name);

// An argument handed to a call. A string array is given as C strings or in its wire form.
using CArgument = std::variant<uint32_t, std::string_view, std::span<const char* const>, CStringArrayView>;

} // namespace Zarodezi::Wire
