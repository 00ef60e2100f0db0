/*
 * Checks the wire format from both ends: CFrameWriter turns calls and protocol lists into frames,
 * peekFrame finds a frame in the bytes, and the decoders read its payload back. Some tests compare
 * exact bytes, some go round from writer to decoder, and others hand in lengths, arguments or
 * parameter lists that must be refused. A frame's payload is a view, so the string holding the
 * bytes has to outlive the frame.
 */
#include <gtest/gtest.h>

#include "ipc/TessalyCoreSpec.hpp"
#include "platform/wire/CEncodedStrings.hpp"
#include "platform/wire/CFrameWriter.hpp"
#include "platform/wire/WireDecoder.hpp"

using namespace Zarodezi;
using namespace Zarodezi::Wire;

namespace {

// Borrows the bytes of s, so a temporary such as out.substr(0, len) may be passed only within the
// expression that uses the result.
std::span<const uint8_t> bytesOf(const std::string& s) {
    return {reinterpret_cast<const uint8_t*>(s.data()), s.size()};
}

// The frame at the front of `bytes`, which must be whole.
SFrame wholeFrame(std::span<const uint8_t> bytes) {
    auto peeked = peekFrame(bytes);
    EXPECT_TRUE(peeked.ok() && peeked.value().has_value());
    // EXPECT does not stop the test, so after a failure an empty frame is returned and the missing
    // value is never dereferenced.
    return peeked.ok() && peeked.value() ? *peeked.value() : SFrame{};
}

// peekFrame has three outcomes: a frame, success without a value when more bytes are needed, and
// an error when no further bytes could help. This tests for the second, malformed for the third.
bool incomplete(std::span<const uint8_t> bytes) {
    const auto peeked = peekFrame(bytes);
    return peeked.ok() && !peeked.value();
}

bool malformed(std::span<const uint8_t> bytes) {
    return !peekFrame(bytes).ok();
}

// The four type bytes describe three arguments, as TYPE_ARRAY and the TYPE_STRING after it belong
// together. The method has a returnsType, and the id of the new object travels beside the
// arguments as newId.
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
    const SMethod setFinder = method(2, {TYPE_STRING});
    const CArgument args[] = {std::string_view("ab")};
    const auto out = CFrameWriter::call(7, setFinder, 0, args);
    ASSERT_TRUE(out.ok()) << out.error().message;
    // The length field holds 16: 1 for the kind, 4 each for object and method, 1 for the type, 4
    // for the string's length and 2 for ab. With the field's own 4 bytes that makes 20, which is
    // passed because the text contains zero bytes. ab stands apart, else its letters would be read
    // as hex digits of the escape before it.
    const std::string expected("\x10\x00\x00\x00" // length of what follows
                               "\x04"             // call
                               "\x07\x00\x00\x00" // object 7
                               "\x02\x00\x00\x00" // method 2
                               "\x20"             // string
                               "\x02\x00\x00\x00"
                               "ab",
                               20);
    EXPECT_EQ(out.value(), expected);
}

TEST(WireFormat, CallsRoundTripWithEmptyStringsAndArrays) {
    // An empty array and an array of one empty string must not be confused, and the comma shows
    // that an element's text is not split.
    const std::vector<std::vector<const char*>> arrays = {{}, {""}, {"a,b", "", "c"}};
    for (const auto& array : arrays) {
        const CArgument args[] = {uint32_t{0xdeadbeef}, std::string_view(""), std::span<const char* const>(array)};
        const auto written = CFrameWriter::call(1, ALL_TYPES, 42, args);
        ASSERT_TRUE(written.ok()) << written.error().message;
        const std::string& out = written.value();

        const SFrame frame = wholeFrame(bytesOf(out));
        EXPECT_EQ(frame.totalSize, out.size());
        const auto header = decodeCallHeader(frame.payload);
        ASSERT_TRUE(header.ok());
        EXPECT_EQ(header->objectId, 1u);
        EXPECT_EQ(header->method, 3u);
        SCallArgs decoded;
        const auto result = decodeCallArgs(frame.payload, ALL_TYPES, decoded);
        ASSERT_TRUE(result.ok()) << result.error().message;
        EXPECT_EQ(decoded.newId, 42u);
        ASSERT_EQ(decoded.args.size(), 3u);
        EXPECT_EQ(decoded.args[0].u32, 0xdeadbeef);
        EXPECT_STREQ(decoded.args[1].str, "");
        ASSERT_EQ(decoded.args[2].count, array.size());
        for (size_t i = 0; i < array.size(); ++i)
            EXPECT_STREQ(decoded.args[2].array[i], array[i]);
    }
}

TEST(WireFormat, AnArrayInItsWireFormIsSentAsItIsAndCanBeReceivedAsItIs) {
    const SMethod list = method(1, {TYPE_ARRAY, TYPE_STRING});
    const std::vector<const char*> strings = {"one", "", "three, four"};
    CEncodedStrings encoded;
    for (const char* s : strings)
        encoded.append(s);
    const CArgument asPointers[] = {std::span<const char* const>(strings)};
    const CArgument asView[] = {encoded.view()};
    const auto expected = CFrameWriter::call(9, list, 0, asPointers);
    ASSERT_TRUE(expected.ok());

    // The same bytes, the array's own left where it is as the frame's tail.
    const auto parts = CFrameWriter::callParts(9, list, 0, asView);
    ASSERT_TRUE(parts.ok()) << parts.error().message;
    // Compares addresses: the tail is the view's own memory, not a copy, so encoded must outlive
    // parts.
    EXPECT_EQ(parts->tail.data(), encoded.view().bytes().data());
    EXPECT_EQ(parts->head + std::string(parts->tail), expected.value());
    EXPECT_EQ(CFrameWriter::call(9, list, 0, asView).value(), expected.value());

    // With arraysAsViews set, array stays null and the elements are reached through strings, which
    // works in both modes.
    for (const bool views : {false, true}) {
        SCallArgs decoded;
        decoded.arraysAsViews = views;
        ASSERT_TRUE(decodeCallArgs(wholeFrame(bytesOf(expected.value())).payload, list, decoded).ok());
        const SArg& arg = decoded.args[0];
        EXPECT_EQ(arg.count, strings.size());
        EXPECT_EQ(std::vector<std::string>(arg.strings.begin(), arg.strings.end()),
                  std::vector<std::string>(strings.begin(), strings.end()));
        EXPECT_EQ(arg.array == nullptr, views);
    }

    // A view that is not what it claims is refused, never sent.
    const std::string bad[] = {std::string("\x05\x00\x00\x00"
                                           "abc",
                                           7),
                               std::string("\x01\x00\x00\x00\0", 5),
                               std::string("\x01\x00\x00\x00"
                                           "ab",
                                           6)};
    // Each view claims one string. The first gives a length of 5 with 3 bytes after it, the second
    // holds a zero byte, the third has one byte left over after its string of length 1.
    for (const std::string& bytes : bad) {
        const CArgument arg[] = {CStringArrayView(bytes, 1)};
        EXPECT_FALSE(CFrameWriter::callParts(9, list, 0, arg).ok()) << bytes.size();
    }
}

TEST(WireFormat, FramesAreAcceptedOnlyWhenWholeAndLengthsJudgedAtOnce) {
    const CArgument args[] = {uint32_t{1}, std::string_view("x"), std::span<const char* const>()};
    const auto written = CFrameWriter::call(1, ALL_TYPES, 2, args);
    ASSERT_TRUE(written.ok());
    const std::string& out = written.value();
    // A cut at any point, even before the first byte or inside the length field, means waiting for
    // more and is no error.
    for (size_t len = 0; len < out.size(); ++len)
        EXPECT_TRUE(incomplete(bytesOf(out.substr(0, len)))) << len;
    const std::string withNext = out + "next";
    EXPECT_EQ(wholeFrame(bytesOf(withNext)).totalSize, out.size());

    // A claimed size is refused from its four length bytes alone, before any body arrives.
    const std::string huge("\xff\xff\xff\xff", 4);
    EXPECT_TRUE(malformed(bytesOf(huge)));
    // Read as little-endian this is 0x10000001, one more than 256 MiB.
    const std::string justOver = std::string("\x01\x00\x00\x10", 4); // MAX_MESSAGE + 1
    EXPECT_TRUE(malformed(bytesOf(justOver)));
    // 0x200000 is far below MAX_MESSAGE, so it is the kind in the fifth byte that brings a smaller
    // limit into play.
    const std::string bigHandshake = std::string("\x00\x00\x20\x00\x02", 5); // 2 MiB protocol list
    EXPECT_TRUE(malformed(bytesOf(bigHandshake)));
}

TEST(WireFormat, WriterRefusesCallsTheMethodDoesNotAllow) {
    const SMethod setVisibility = method(0, {TYPE_UINT});
    const struct {
        const char* what;
        std::vector<CArgument> args;
    } cases[] = {
        {"too few arguments", {}},
        {"too many arguments", {uint32_t{1}, uint32_t{2}}},
        {"argument type mismatch", {std::string_view("1")}},
    };
    // The messages are compared word for word, so rewording one in the writer fails this test.
    for (const auto& c : cases) {
        const auto out = CFrameWriter::call(1, setVisibility, 0, c.args);
        ASSERT_FALSE(out.ok()) << c.what;
        EXPECT_EQ(out.error().message, c.what);
    }
    const SMethod setFinder = method(2, {TYPE_STRING});
    // The length is given as 3 because a plain literal would end at the zero byte. A receiver
    // reading the text as a C string would see just the a.
    const CArgument nul[] = {std::string_view("a\0b", 3)};
    EXPECT_FALSE(CFrameWriter::call(1, setFinder, 0, nul).ok());
    // One byte over the limit, so a check that is off by one shows.
    const std::string longest(MAX_STRING + 1, 'a');
    const CArgument tooLong[] = {std::string_view(longest)};
    EXPECT_FALSE(CFrameWriter::call(1, setFinder, 0, tooLong).ok());
}

TEST(WireFormat, HandshakeCarriesTheProtocolSpecs) {
    const auto spec = tessalyCoreSpec();
    SRemoteProtocol p{spec->specName(), spec->specVer(), {}};
    for (const auto& o : spec->objects())
        p.objects.push_back({o->objectName(), o->c2s(), o->s2c()});
    const auto out = CFrameWriter::protocols({p});
    ASSERT_TRUE(out.ok()) << out.error().message;

    const SFrame frame = wholeFrame(bytesOf(out.value()));
    const auto result = decodeProtocols(frame.payload);
    ASSERT_TRUE(result.ok()) << result.error().message;
    const std::vector<SRemoteProtocol>& decoded = result.value();
    ASSERT_EQ(decoded.size(), 1u);
    EXPECT_EQ(decoded[0].name, "tessaly_core");
    EXPECT_EQ(decoded[0].version, 2u);
    ASSERT_EQ(decoded[0].objects.size(), 2u);
    const SRemoteObject& manager = decoded[0].objects[0];
    EXPECT_EQ(manager.name, "tessaly_core_manager");
    ASSERT_EQ(manager.c2s.size(), 7u);
    EXPECT_EQ(manager.c2s[1].params, (std::vector<uint8_t>{TYPE_ARRAY, TYPE_STRING}));
    EXPECT_EQ(manager.c2s[3].returnsType, "tessaly_core_info");
    EXPECT_TRUE(manager.c2s[4].isDestructor);
    // Version 2's additions come after version 1's methods, which keep their numbers.
    EXPECT_EQ(manager.c2s[5].params, (std::vector<uint8_t>{TYPE_STRING, TYPE_UINT, TYPE_UINT}));
    EXPECT_EQ(manager.c2s[5].since, 2u);
    EXPECT_TRUE(manager.c2s[6].params.empty());
    ASSERT_EQ(decoded[0].objects[1].s2c.size(), 3u);
    EXPECT_EQ(decoded[0].objects[1].s2c[2].params, (std::vector<uint8_t>{TYPE_UINT}));
    EXPECT_TRUE(manager.s2c.empty());
    EXPECT_EQ(decoded[0].objects[1].s2c[1].params, (std::vector<uint8_t>{TYPE_STRING}));

    // Every truncation of the handshake is refused, never read past its end.
    for (size_t len = 0; len < frame.payload.size(); ++len)
        EXPECT_FALSE(decodeProtocols(frame.payload.subspan(0, len)).ok()) << len;
}

TEST(WireFormat, ParameterListsMustBeKnownTypes) {
    // TYPE_ARRAY needs its element type right after it: it passes before TYPE_STRING and fails at
    // the end of a list or before TYPE_UINT. TYPE_NEW_ID has a name of its own yet is no
    // parameter; a method states the object it makes through returnsType.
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
