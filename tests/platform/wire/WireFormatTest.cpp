#include <gtest/gtest.h>

#include "ipc/TessalyCoreSpec.hpp"
#include "platform/wire/WireFormat.hpp"

using namespace Zarodezi;
using namespace Zarodezi::Wire;

namespace {

std::span<const uint8_t> bytesOf(const std::string& s) {
    return {reinterpret_cast<const uint8_t*>(s.data()), s.size()};
}

const SMethod ALL_TYPES{.idx = 3,
                        .params = {TYPE_UINT, TYPE_STRING, TYPE_ARRAY, TYPE_STRING},
                        .returnsType = "thing",
                        .since = 0,
                        .isDestructor = false};

SMethod method(uint32_t idx, std::vector<uint8_t> params) {
    SMethod m;
    m.idx = idx;
    m.params = std::move(params);
    return m;
}

} // namespace

TEST(WireFormat, CallBytesAreLittleEndianAndTagged) {
    std::string out, error;
    const SMethod setFinder = method(2, {TYPE_STRING});
    const CArgument args[] = {std::string_view("ab")};
    ASSERT_TRUE(CFrameWriter::call(7, setFinder, 0, args, out, error)) << error;
    const std::string expected("\x10\x00\x00\x00" // length of what follows
                               "\x04"             // call
                               "\x07\x00\x00\x00" // object 7
                               "\x02\x00\x00\x00" // method 2
                               "\x20"             // string
                               "\x02\x00\x00\x00"
                               "ab",
                               20);
    EXPECT_EQ(out, expected);
}

TEST(WireFormat, CallsRoundTripWithEmptyStringsAndArrays) {
    const std::vector<std::vector<const char*>> arrays = {{}, {""}, {"a,b", "", "c"}};
    for (const auto& array : arrays) {
        std::string out, error;
        const CArgument args[] = {uint32_t{0xdeadbeef}, std::string_view(""), std::span<const char* const>(array)};
        ASSERT_TRUE(CFrameWriter::call(1, ALL_TYPES, 42, args, out, error)) << error;

        SFrame frame;
        ASSERT_EQ(peekFrame(bytesOf(out), frame, error), eFrameStatus::COMPLETE);
        EXPECT_EQ(frame.totalSize, out.size());
        SCallHeader header;
        ASSERT_TRUE(decodeCallHeader(frame.payload, header, error));
        EXPECT_EQ(header.objectId, 1u);
        EXPECT_EQ(header.method, 3u);
        SCallArgs decoded;
        ASSERT_TRUE(decodeCallArgs(frame.payload, ALL_TYPES, decoded, error)) << error;
        EXPECT_EQ(decoded.newId, 42u);
        ASSERT_EQ(decoded.args.size(), 3u);
        EXPECT_EQ(decoded.args[0].u32, 0xdeadbeef);
        EXPECT_STREQ(decoded.args[1].str, "");
        ASSERT_EQ(decoded.args[2].count, array.size());
        for (size_t i = 0; i < array.size(); ++i)
            EXPECT_STREQ(decoded.args[2].array[i], array[i]);
    }
}

TEST(WireFormat, FramesAreAcceptedOnlyWhenWholeAndLengthsJudgedAtOnce) {
    std::string out, error;
    const CArgument args[] = {uint32_t{1}, std::string_view("x"), std::span<const char* const>()};
    ASSERT_TRUE(CFrameWriter::call(1, ALL_TYPES, 2, args, out, error));
    SFrame frame;
    for (size_t len = 0; len < out.size(); ++len)
        EXPECT_EQ(peekFrame(bytesOf(out.substr(0, len)), frame, error), eFrameStatus::INCOMPLETE) << len;
    EXPECT_EQ(peekFrame(bytesOf(out + "next"), frame, error), eFrameStatus::COMPLETE);
    EXPECT_EQ(frame.totalSize, out.size());

    // A claimed size is refused from its four length bytes alone, before any body arrives.
    const std::string huge("\xff\xff\xff\xff", 4);
    EXPECT_EQ(peekFrame(bytesOf(huge), frame, error), eFrameStatus::MALFORMED);
    const std::string justOver = std::string("\x01\x00\x00\x10", 4); // MAX_MESSAGE + 1
    EXPECT_EQ(peekFrame(bytesOf(justOver), frame, error), eFrameStatus::MALFORMED);
    const std::string bigHandshake = std::string("\x00\x00\x20\x00\x02", 5); // 2 MiB protocol list
    EXPECT_EQ(peekFrame(bytesOf(bigHandshake), frame, error), eFrameStatus::MALFORMED);
}

TEST(WireFormat, WriterRefusesCallsTheMethodDoesNotAllow) {
    const SMethod setVisibility = method(0, {TYPE_UINT});
    const struct {
        const char* what;
        std::vector<CArgument> args;
    } cases[] = {
        {"too few", {}},
        {"too many", {uint32_t{1}, uint32_t{2}}},
        {"wrong type", {std::string_view("1")}},
    };
    for (const auto& c : cases) {
        std::string out = "kept", error;
        EXPECT_FALSE(CFrameWriter::call(1, setVisibility, 0, c.args, out, error)) << c.what;
        EXPECT_EQ(out, "kept") << c.what; // nothing half-written
    }
    const SMethod setFinder = method(2, {TYPE_STRING});
    std::string out, error;
    const CArgument nul[] = {std::string_view("a\0b", 3)};
    EXPECT_FALSE(CFrameWriter::call(1, setFinder, 0, nul, out, error));
    const std::string longest(MAX_STRING + 1, 'a');
    const CArgument tooLong[] = {std::string_view(longest)};
    EXPECT_FALSE(CFrameWriter::call(1, setFinder, 0, tooLong, out, error));
}

TEST(WireFormat, HandshakeCarriesTheProtocolSpecs) {
    const auto spec = tessalyCoreSpec();
    SRemoteProtocol p{spec->specName(), spec->specVer(), {}};
    for (const auto& o : spec->objects())
        p.objects.push_back({o->objectName(), o->c2s(), o->s2c()});
    std::string out, error;
    ASSERT_TRUE(CFrameWriter::protocols({p}, out, error)) << error;

    SFrame frame;
    ASSERT_EQ(peekFrame(bytesOf(out), frame, error), eFrameStatus::COMPLETE);
    std::vector<SRemoteProtocol> decoded;
    ASSERT_TRUE(decodeProtocols(frame.payload, decoded, error)) << error;
    ASSERT_EQ(decoded.size(), 1u);
    EXPECT_EQ(decoded[0].name, "tessaly_core");
    EXPECT_EQ(decoded[0].version, 1u);
    ASSERT_EQ(decoded[0].objects.size(), 2u);
    const SRemoteObject& manager = decoded[0].objects[0];
    EXPECT_EQ(manager.name, "tessaly_core_manager");
    ASSERT_EQ(manager.c2s.size(), 5u);
    EXPECT_EQ(manager.c2s[1].params, (std::vector<uint8_t>{TYPE_ARRAY, TYPE_STRING}));
    EXPECT_EQ(manager.c2s[3].returnsType, "tessaly_core_info");
    EXPECT_TRUE(manager.c2s[4].isDestructor);
    EXPECT_TRUE(manager.s2c.empty());
    EXPECT_EQ(decoded[0].objects[1].s2c[1].params, (std::vector<uint8_t>{TYPE_STRING}));

    // Every truncation of the handshake is refused, never read past its end.
    for (size_t len = 0; len < frame.payload.size(); ++len) {
        std::vector<SRemoteProtocol> partial;
        EXPECT_FALSE(decodeProtocols(frame.payload.subspan(0, len), partial, error)) << len;
    }
}

TEST(WireFormat, ParameterListsMustBeKnownTypes) {
    const struct {
        std::vector<uint8_t> params;
        bool valid;
    } cases[] = {
        {{}, true},
        {{TYPE_UINT, TYPE_STRING}, true},
        {{TYPE_ARRAY, TYPE_STRING, TYPE_UINT}, true},
        {{TYPE_ARRAY}, false},
        {{TYPE_ARRAY, TYPE_UINT}, false},
        {{TYPE_NEW_ID}, false},
        {{0x00}, false},
    };
    for (const auto& c : cases)
        EXPECT_EQ(validParams(c.params), c.valid) << ::testing::PrintToString(c.params);
}
