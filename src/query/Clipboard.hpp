#pragma once

#include <string>

// Puts `text` on the clipboard by starting "wl-copy" without waiting for it. The text goes on
// its standard input, never on its command line: a text beginning with "-" would be read as
// options there, and one over the kernel's argument limit could not be passed at all. A start
// that fails or a copy that ends in failure is logged as ERR with the reason.
void copyToClipboard(const std::string& text);
