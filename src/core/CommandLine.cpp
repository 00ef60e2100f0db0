/*
 * Turns the argument list into start options, and a piped option list into the encoded form in
 * which it is sent. parseCommandLine walks the arguments once from left to right, writing into the
 * caller's options and the log's two flags, and stops at the first argument that ends start-up;
 * whatever earlier arguments set stays set. For --dmenu it only records the wish, and the list
 * itself is read by a separate call to readDmenuOptions. That reader works block by block and
 * carries an unfinished line over to the next block, while splitDmenuInput cuts text that is
 * already in memory by the same line rules.
 */
#include "core/CommandLine.hpp"

#include <cerrno>
#include <fcntl.h>
#include <fmt/format.h>
#include <memory>
#include <unistd.h>

#include "core/Log.hpp"
#include "platform/util/CConstVarList.hpp"
#include "platform/wire/WireFormat.hpp"

const std::string_view HELP_TEXT = "Tessaly usage: tessaly [arg [...]].\n"
                                   "\n"
                                   "Arguments:\n"
                                   " -d | --daemon              | Do not open after initializing\n"
                                   " -o | --options \"a,b,c\"   | Pass an explicit option array\n"
                                   " -m | --dmenu               | Pass an option list in dmenu-style (stdin, "
                                   "newline-separated)\n"
                                   " -f | --finder \"math\"     | Use the specified finder\n"
                                   " -t | --toggle              | When running with this option, toggle instead of "
                                   "opening\n"
                                   " -h | --help                | Print this menu\n"
                                   " -v | --version             | Print version info\n"
                                   "    | --quiet               | Disable all logging\n"
                                   "    | --verbose             | Enable too much logging\n"
                                   " -p | --prompt \"text\"     | Show this prompt before the search text\n"
                                   " -l | --lines \"10\"        | Show at most this many rows (1 to 50)\n"
                                   " -i |                       | Accepted for dmenu-style scripts; matching ignores "
                                   "case already\n"
                                   "    | --index               | Print the position (from 0) of the chosen option "
                                   "instead of its text\n"
                                   "    | --quit                | End the running instance\n"
                                   "    | --check-config        | Print every error of the configuration file and "
                                   "exit\n"
                                   "\n";

const std::string_view VERSION_TEXT = "Tessaly v0.1.7\n";

std::optional<uint32_t> parseLineCount(std::string_view text) {
    // Two digits are enough for MAX_LINES, and the limit also keeps the sum below far from
    // overflowing. It counts characters, not value: "05" passes and gives 5, "050" is refused.
    if (text.empty() || text.size() > 2)
        return std::nullopt;
    uint32_t n = 0;
    for (const char c : text) {
        if (c < '0' || c > '9')
            return std::nullopt;
        // For "42" n goes from 0 to 4 and then to 4 * 10 + 2 = 42.
        n = n * 10 + static_cast<uint32_t>(c - '0');
    }
    // Two digits can still be out of range: "0" and "00" stop here, as do 51 to 99.
    if (n < 1 || n > MAX_LINES)
        return std::nullopt;
    return n;
}

namespace {

// Standard input is read in blocks this large, from a pipe made this large when it is one.
constexpr size_t READ_BLOCK = 1u << 20;
constexpr int PIPE_BUFFER = 1 << 20;

} // namespace

// A repeated --prompt, --lines or --finder replaces the earlier value, while a repeated --options
// adds to the list. An option that needs a value takes the next argument whatever it looks like:
// "-p -t" sets the prompt to "-t" and does not toggle.
std::optional<int> parseCommandLine(const std::vector<std::string_view>& args, SStartOptions& options) {
    for (size_t i = 0; i < args.size(); ++i) {
        const std::string_view arg = args[i];
        if (arg == "-d" || arg == "--daemon") {
            options.openOnStart = false;
        } else if (arg == "-m" || arg == "--dmenu") {
            options.dmenu = true;
        } else if (arg == "-t" || arg == "--toggle") {
            options.toggle = true;
        } else if (arg == "--quiet") {
            // Set at once and not after the loop, so it already holds when a later argument is
            // reported as wrong.
            Log::quiet = true;
        } else if (arg == "--verbose") {
            Log::verbose = true;
        } else if (arg == "-h" || arg == "--help") {
            Log::writeRaw(HELP_TEXT);
            // Arguments after this one are not looked at, so "--help --bogus" still ends with
            // status 0.
            return 0;
        } else if (arg == "-v" || arg == "--version") {
            Log::writeRaw(VERSION_TEXT);
            return 0;
        } else if (arg == "-o" || arg == "--options") {
            // Tested before ++i below, which would otherwise index past the end when the option is
            // the last argument. That ++i also steps over the value, so the loop does not parse it
            // as an argument of its own.
            if (i + 1 >= args.size()) {
                Log::log(Log::ERR, "Missing argument for --options");
                return 1;
            }
            for (const auto piece : Zudorozid::String::CConstVarList(std::string(args[++i]), 0, ',', false))
                options.options.emplace_back(piece);
        } else if (arg == "-p" || arg == "--prompt") {
            if (i + 1 >= args.size()) {
                Log::log(Log::ERR, "Missing argument for --prompt");
                return 1;
            }
            options.prompt = args[++i];
        } else if (arg == "-l" || arg == "--lines") {
            if (i + 1 >= args.size()) {
                Log::log(Log::ERR, "Missing argument for --lines");
                return 1;
            }
            const auto lines = parseLineCount(args[++i]);
            if (!lines) {
                // i already stands on the value here, so args[i] quotes what was typed and not the
                // option's name.
                Log::log(Log::ERR, "Invalid argument for --lines: \"{}\" (a number of rows from 1 to {})", args[i],
                         MAX_LINES);
                return 1;
            }
            options.lines = *lines;
        } else if (arg == "-i") {
            // dmenu's case-insensitive matching, which is the only kind there is here.
        } else if (arg == "--index") {
            options.printIndex = true;
        } else if (arg == "--quit") {
            options.quit = true;
        } else if (arg == "--check-config") {
            options.checkConfig = true;
        } else if (arg == "-f" || arg == "--finder") {
            if (i + 1 >= args.size()) {
                Log::log(Log::ERR, "Missing argument for --finder");
                return 1;
            }
            options.finderName = args[++i];
        } else {
            Log::log(Log::ERR, "Unrecognized argument: {}", arg);
            return 1;
        }
    }
    return std::nullopt;
}

// "a\n\nb" gives "a", "" and "b"; "a\n" gives only "a", and empty input gives no options at all.
std::vector<std::string> splitDmenuInput(std::string_view input) {
    std::vector<std::string> lines;
    size_t start = 0;
    while (start < input.size()) {
        size_t eol = input.find('\n', start);
        if (eol == std::string_view::npos)
            eol = input.size();
        lines.emplace_back(input.substr(start, eol - start));
        // Without a final newline eol is input.size(), so start lands one past the end and the
        // loop stops.
        start = eol + 1;
    }
    return lines;
}

Zudorozid::Result<Zarodezi::Wire::CEncodedStrings> readDmenuOptions(int fd) {
    using Zarodezi::Wire::MAX_ARRAY;
    using Zarodezi::Wire::MAX_MESSAGE;
    using Zarodezi::Wire::MAX_STRING;
    // One message serves each limit below, whether it is the number of lines, the length of one or
    // the size of the whole.
    const auto tooLarge = [] { return Zudorozid::Err("Option list too large for the running instance"); };
    // A writer piping a big list is woken once per pipe buffer; a larger one saves most of those
    // round trips. Not a pipe, or not allowed: it stays as it is.
    ::fcntl(fd, F_SETPIPE_SZ, PIPE_BUFFER);
    Zarodezi::Wire::CEncodedStrings options;
    std::string partial; // the start of a line that continues in a later read
    size_t total = 0;    // bytes read so far
    // The block is left uninitialised, which saves clearing a megabyte; only the first n bytes
    // that a read filled are looked at.
    const auto buffer = std::make_unique_for_overwrite<char[]>(READ_BLOCK);
    while (true) {
        const ssize_t n = ::read(fd, buffer.get(), READ_BLOCK);
        // A signal arrived before any data did. Without the retry this would count as the end of
        // input and cut the list short.
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            break; // end of input, or a read error: what was read so far counts
        // Newlines are counted too, hence 3 and not 4 extra bytes per option in the size check
        // below: "abcde\n" is 6 bytes here and 9 when sent, 4 for the length and 5 of text.
        total += static_cast<size_t>(n);
        std::string_view rest(buffer.get(), static_cast<size_t>(n));
        // Looked for line by line only in a block that holds one.
        const bool nul = rest.find('\0') != std::string_view::npos;
        // If one read ends in "ab\ncd" and the next begins with "e\n", the first yields the option
        // "ab" and leaves "cd" in partial, and the second completes it to "cde".
        while (!rest.empty()) {
            const size_t eol = rest.find('\n');
            // With no newline left eol is npos, and substr then takes the whole remainder, so
            // piece is valid in both cases.
            const std::string_view piece = rest.substr(0, eol);
            if (nul && piece.find('\0') != std::string_view::npos)
                return Zudorozid::Err(fmt::format("Option {} holds a NUL byte; options are text", options.size() + 1));
            if (eol == std::string_view::npos) {
                partial.append(piece);
                break;
            }
            // The line may have begun in an earlier block, so both parts count towards the limit.
            // The check after the loop sees only unfinished lines, so a finished one has to be
            // measured here.
            if (partial.size() + piece.size() > MAX_STRING)
                return tooLarge();
            options.append(partial, piece);
            partial.clear();
            rest.remove_prefix(eol + 1);
        }
        // Each line is sent as its bytes and a 4-byte length instead of its newline.
        if (options.size() > MAX_ARRAY || partial.size() > MAX_STRING || total + 3 * options.size() > MAX_MESSAGE)
            return tooLarge();
    }
    // The last line had no newline. An empty partial adds nothing, so input ending in a newline
    // does not gain an empty option.
    if (!partial.empty()) {
        // The check in the loop lets a list of exactly MAX_ARRAY options through, so this extra
        // one needs its own.
        if (options.size() + 1 > MAX_ARRAY)
            return tooLarge();
        options.append(partial);
    }
    return options;
}
