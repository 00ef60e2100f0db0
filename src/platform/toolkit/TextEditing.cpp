/*
 * Computes caret stops by scanning bytes from a position clamped to the text, with no state kept:
 * character steps skip UTF-8 continuation bytes, word steps pass blanks first and then the word.
 */
#include "platform/toolkit/TextEditing.hpp"

#include <algorithm>

namespace Vazarovizid::TextEditing {

namespace {
bool isContinuation(char c) {
    return (static_cast<unsigned char>(c) & 0xC0) == 0x80;
}
bool isWordSpace(char c) {
    return c == ' ' || c == '\t';
}
} // namespace

size_t previousCharacter(std::string_view text, size_t pos) {
    pos = std::min(pos, text.size());
    if (pos == 0)
        return 0;
    --pos;
    while (pos > 0 && isContinuation(text[pos]))
        --pos;
    return pos;
}

size_t nextCharacter(std::string_view text, size_t pos) {
    if (pos >= text.size())
        return text.size();
    ++pos;
    while (pos < text.size() && isContinuation(text[pos]))
        ++pos;
    return pos;
}

// In "foo bar  " a start at 9 passes the spaces back to 7, then the word back to 4; the next call
// goes from 4 to 0.
size_t previousWord(std::string_view text, size_t pos) {
    pos = std::min(pos, text.size());
    while (pos > 0 && isWordSpace(text[pos - 1]))
        --pos;
    while (pos > 0 && !isWordSpace(text[pos - 1]))
        --pos;
    return pos;
}

size_t nextWord(std::string_view text, size_t pos) {
    pos = std::min(pos, text.size());
    while (pos < text.size() && isWordSpace(text[pos]))
        ++pos;
    while (pos < text.size() && !isWordSpace(text[pos]))
        ++pos;
    return pos;
}

} // namespace Vazarovizid::TextEditing
