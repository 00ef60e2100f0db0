// Runs a fuzz target without libFuzzer: every file of the given folders (or files) once, then
// mutations of them drawn from a seeded generator for a fixed time (--seconds) or number of
// inputs (--runs), whichever ends first, so every run checks the same inputs in the same order.
// A crash or abort in the target fails the test.
#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

// Defined by the fuzz target this driver is linked with; its return value is dropped, so a target
// reports a failure by crashing or aborting.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size);

namespace {

// The whole generator is this one number. It grows by an odd constant modulo 2^64, so it passes
// through all 64-bit values before repeating, and only the returned copy is scrambled.
struct SRandom {
    uint64_t state;
    uint64_t next() {
        uint64_t z = (state += 0x9e3779b97f4a7c15ULL);
        z = (z ^ (z >> 30)) * 0xbf58476d1ce4e5b9ULL;
        z = (z ^ (z >> 27)) * 0x94d049bb133111ebULL;
        return z ^ (z >> 31);
    }
    // Gives 0 to n - 1. Zero is let through to avoid a division by zero, so a caller that needs a
    // valid index must rule out empty input first.
    size_t below(size_t n) { return n == 0 ? 0 : static_cast<size_t>(next() % n); }
};

void runOne(const std::string& input) {
    LLVMFuzzerTestOneInput(reinterpret_cast<const uint8_t*>(input.data()), input.size());
}

// Works on its own copy, leaving the seed as it was. The one to four steps build on each other, so
// a later step may find the input empty.
std::string mutate(std::string input, const std::vector<std::string>& seeds, SRandom& rng) {
    static const char* TOKENS[] = {"\n", "=", "{",  "}", "#", ",", ":", ";",    "\\",       "\r\n",
                                   "\0", " ", "0x", "-", "%", "[", "]", "\xff", "\xc3\xa9", "99999999999999999999"};
    const size_t steps = 1 + rng.below(4);
    for (size_t s = 0; s < steps; ++s) {
        switch (rng.below(6)) {
            case 0: // flip a byte
                if (!input.empty())
                    input[rng.below(input.size())] = static_cast<char>(rng.next());
                break;
            case 1: { // insert a token
                const char* token = TOKENS[rng.below(std::size(TOKENS))];
                // The "\0" token has strlen 0, so it is given length 1 to insert the NUL byte
                // itself.
                const size_t len = *token ? std::strlen(token) : 1;
                input.insert(rng.below(input.size() + 1), token, len);
                break;
            }
            case 2: // erase a range
                if (!input.empty()) {
                    const size_t at = rng.below(input.size());
                    // Stays inside the input: with 10 bytes and at = 7, min(16, 3) allows 1 to 3
                    // bytes.
                    input.erase(at, 1 + rng.below(std::min<size_t>(16, input.size() - at)));
                }
                break;
            case 3: // duplicate a range
                if (!input.empty()) {
                    const size_t at = rng.below(input.size());
                    // substr cuts the count off at the end of the input, so no limit is needed
                    // here.
                    const std::string piece = input.substr(at, 1 + rng.below(32));
                    input.insert(rng.below(input.size() + 1), piece);
                }
                break;
            case 4: // splice with another seed
                if (!seeds.empty()) {
                    const std::string& other = seeds[rng.below(seeds.size())];
                    input = input.substr(0, rng.below(input.size() + 1)) + other.substr(rng.below(other.size() + 1));
                }
                break;
            default: // truncate
                input.resize(rng.below(input.size() + 1));
                break;
        }
    }
    return input;
}

} // namespace

int main(int argc, char** argv) {
    size_t runs = SIZE_MAX;
    double seconds = 10;
    std::vector<std::string> seeds;
    for (int i = 1; i < argc; ++i) {
        const std::string arg = argv[i];
        if (arg == "--runs" && i + 1 < argc) {
            runs = std::strtoull(argv[++i], nullptr, 10);
            continue;
        }
        if (arg == "--seconds" && i + 1 < argc) {
            seconds = std::strtod(argv[++i], nullptr);
            continue;
        }
        // With an error code a missing path gives false instead of throwing; it is then tried as a
        // file and becomes an empty seed.
        std::error_code ec;
        std::vector<std::filesystem::path> files;
        if (std::filesystem::is_directory(arg, ec)) {
            for (const auto& entry : std::filesystem::recursive_directory_iterator(arg, ec))
                if (entry.is_regular_file())
                    files.push_back(entry.path());
        } else {
            files.emplace_back(arg);
        }
        // Folder iteration has no set order, and the generator picks seeds by index.
        std::sort(files.begin(), files.end());
        for (const auto& file : files) {
            std::ifstream in(file, std::ios::binary);
            seeds.emplace_back(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
        }
    }
    // The mutation loop indexes seeds, so there must be at least one.
    if (seeds.empty())
        seeds.emplace_back();

    for (const auto& seed : seeds)
        runOne(seed);
    SRandom rng{0x7e55a1ULL};
    const auto end = std::chrono::steady_clock::now() + std::chrono::duration<double>(seconds);
    size_t done = 0;
    // The clock is read only when done is a multiple of 64: a deadline passed at 70 ends the loop
    // at 128. With --seconds 0 no mutation runs.
    for (; done < runs && (done % 64 != 0 || std::chrono::steady_clock::now() < end); ++done)
        runOne(mutate(seeds[rng.below(seeds.size())], seeds, rng));
    std::printf("%zu seeds, %zu mutations: no failure\n", seeds.size(), done);
    return 0;
}
