/*
 * Fills a byte buffer by appends and by writes into a reserved tail, then erases from the front,
 * comparing the bytes with a std::string built in step. A second test follows the address of the
 * block through two moves, so a move that copied the bytes would be noticed.
 */
#include <gtest/gtest.h>

#include <string>

#include "platform/util/CByteBuffer.hpp"

using Zudorozid::Memory::CByteBuffer;

namespace {

std::string text(const CByteBuffer& b) {
    return {reinterpret_cast<const char*>(b.data()), b.size()};
}

} // namespace

TEST(CByteBuffer, GrowsGeometricallyKeepsItsBytesAndErasesFromTheFront) {
    CByteBuffer b;
    EXPECT_TRUE(b.empty());
    std::string expected;
    for (int i = 0; i < 5000; ++i) {
        const std::string piece = std::to_string(i) + ",";
        ASSERT_TRUE(b.append(piece.data(), piece.size()));
        expected += piece;
        // Spare room is bounded even for tiny contents: after "0," and "1," the size is 4, so the
        // capacity may be at most 10.
        EXPECT_LE(b.capacity(), 2 * b.size() + piece.size());
    }
    EXPECT_EQ(text(b), expected);

    uint8_t* tail = b.reserveTail(3);
    ASSERT_NE(tail, nullptr);
    tail[0] = 'x', tail[1] = 'y', tail[2] = 'z';
    EXPECT_EQ(b.size(), expected.size()); // reserved bytes count only once committed
    b.commit(3);
    expected += "xyz";

    b.eraseFront(5);
    EXPECT_EQ(text(b), expected.substr(5));
    // Erasing more than is stored must empty the buffer rather than wrap its size.
    b.eraseFront(b.size() + 10);
    EXPECT_TRUE(b.empty());
    b.shrinkToFit();
    EXPECT_EQ(b.capacity(), 0u);
}

TEST(CByteBuffer, AMovedBufferTakesItsBlockWithIt) {
    CByteBuffer a;
    ASSERT_TRUE(a.append("abc", 3));
    const uint8_t* where = a.data();
    CByteBuffer b(std::move(a));
    EXPECT_EQ(b.data(), where); // pointers into the bytes stay valid
    EXPECT_EQ(text(b), "abc");
    EXPECT_TRUE(a.empty());
    EXPECT_EQ(a.data(), nullptr);
    a = std::move(b);
    EXPECT_EQ(text(a), "abc");
}
