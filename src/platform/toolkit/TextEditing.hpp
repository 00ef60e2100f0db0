#pragma once

#include <cstddef>
#include <string_view>

// Caret movement over UTF-8 text, by byte offsets that always land on character boundaries.
namespace Vazarovizid::TextEditing {

size_t previousCharacter(std::string_view text, size_t pos);
size_t nextCharacter(std::string_view text, size_t pos);
// Word boundaries as a shell's line editor has them: spaces before a word go with it.
size_t previousWord(std::string_view text, size_t pos);
size_t nextWord(std::string_view text, size_t pos);

} // namespace Vazarovizid::TextEditing
