#pragma once

#include <string>

// Puts `text` on the clipboard by starting "wl-copy" without waiting for it. With
// `endOfOptions`, "--" goes first so a text beginning with "-" is not read as an option.
void copyToClipboard(const std::string& text, bool endOfOptions);
