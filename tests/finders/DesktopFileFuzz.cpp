// Any desktop file must be read without crashing: the value reader never returns a line feed
// or a leading blank and only returns text of the file, a cached entry always has a name and
// an exec line, and any byte string is safe to walk as inotify records. The freedesktop reader
// either rejects the text or gives an entry whose Exec lines split into arguments.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <string_view>

#include "finders/CDesktopEntry.hpp"
#include "finders/CDesktopFinder.hpp"
#include "finders/DesktopScanning.hpp"
#include "finders/FreedesktopEntry.hpp"
#include "platform/util/InotifyRecords.hpp"
#include "platform/util/StringUtils.hpp"

namespace {

// One finder over one file in a scratch directory, kept for the whole run.
struct SScratch {
    std::filesystem::path root;
    std::filesystem::path file;
    CDesktopFinder* finder = nullptr;

    SScratch() {
        std::string pattern = (std::filesystem::temp_directory_path() / "tessaly-desktop-fuzz-XXXXXX").string();
        if (!mkdtemp(pattern.data()))
            std::abort();
        root = pattern;
        setenv("HOME", (root / "home").c_str(), 1);
        setenv("XDG_DATA_HOME", root.c_str(), 1);
        setenv("XDG_DATA_DIRS", (root / "none").c_str(), 1);
        std::filesystem::create_directories(root / "applications");
        file = root / "applications/fuzz.desktop";
        finder = new CDesktopFinder();
    }
    ~SScratch() {
        delete finder;
        std::error_code ec;
        std::filesystem::remove_all(root, ec);
    }
};

void checkValue(std::string_view text, std::string_view key) {
    const std::string value = DesktopScanning::findValue(text, key);
    if (value.find('\n') != std::string::npos)
        std::abort();
    if (!value.empty() && (Zudorozid::String::isSpace(value.front()) || text.find(value) == std::string_view::npos))
        std::abort();
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static SScratch scratch;
    const std::string_view text(reinterpret_cast<const char*>(data), size);

    for (const char* key : {"Name", "GenericName", "Icon", "Exec", "NoDisplay", "Terminal", "Keywords"})
        checkValue(text, key);

    Zudorozid::OS::forEachInotifyRecord(
        std::span<const char>(text.data(), text.size()), [&](int, uint32_t, std::string_view name) {
            if (name.data() < text.data() || name.data() + name.size() > text.data() + text.size())
                std::abort();
        });

    static const auto surroundings = FreedesktopEntry::currentSurroundings("de_DE.UTF-8");
    if (const auto read = FreedesktopEntry::read(text, surroundings); read.ok()) {
        if (read->name.empty() || !FreedesktopEntry::execArguments(read->exec, {"i", "n", "k"}).ok())
            std::abort();
        for (const auto& action : read->actions)
            if (!FreedesktopEntry::execArguments(action.exec, {}).ok())
                std::abort();
    }

    // A new file each time: truncating a file in place can make the file system flush it.
    std::filesystem::remove(scratch.file);
    std::ofstream(scratch.file, std::ios::binary).write(text.data(), static_cast<std::streamsize>(size));
    scratch.finder->recache();
    const auto entries = scratch.finder->entries();
    if (entries->size() > 1)
        std::abort();
    for (const auto& result : *entries) {
        const auto& entry = static_cast<const CDesktopEntry&>(*result);
        if (entry.name().empty() || entry.exec().empty() || entry.fuzzables().size() < 2)
            std::abort();
    }
    return 0;
}
