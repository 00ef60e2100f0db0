#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/SStartOptions.hpp"
#include "platform/util/Result.hpp"
#include "platform/wire/CEncodedStrings.hpp"

// The exact texts of --help and --version.
extern const std::string_view HELP_TEXT;
extern const std::string_view VERSION_TEXT;

// The most rows --lines may ask for: the list never has more.
inline constexpr uint32_t MAX_LINES = 50;

// The value of --lines: a decimal number from 1 to MAX_LINES, nothing else.
std::optional<uint32_t> parseLineCount(std::string_view text);

// Parses the arguments after the program name into `options` and sets Log::quiet and
// Log::verbose. Returns the exit status when start-up ends here: 0 after --help or --version
// (their text is already written), 1 after an error (already logged). Returns nothing when
// start-up goes on.
std::optional<int> parseCommandLine(const std::vector<std::string_view>& args, SStartOptions& options);

// Splits dmenu input into options: one per newline-terminated line, plus a last line without
// a newline. Lines are kept as they are (empty lines, carriage returns, white space).
std::vector<std::string> splitDmenuInput(std::string_view input);

// Reads `fd` to its end (or a read error) and returns its lines as splitDmenuInput does, in the
// form they are sent in.
// Refuses, and stops reading at once, a list the running instance could not take (too many
// lines, a line or the whole too long) or one holding a NUL byte (options are text); the error
// is the message to log.
Zudorozid::Result<Zarodezi::Wire::CEncodedStrings> readDmenuOptions(int fd);
