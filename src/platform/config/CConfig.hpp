#pragma once

#include <cstdint>
#include <functional>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

// A small configuration language: "key = value" lines, "#" comments, nestable sections
// "name { ... }" and the flat form "section:key = value". Values are typed by the declared
// default: INT, STRING or VEC2. See docs/configuration.md.
namespace Zelklang {

using INT = int64_t;
using STRING = std::string;
struct VEC2 {
    float x = 0;
    float y = 0;
    bool operator==(const VEC2&) const = default;
};

using CConfigValue = std::variant<INT, STRING, VEC2>;

// What is wrong with a value of the right type ("needs a colour ..."), or nothing when it is
// good.
using CValueCheck = std::function<std::optional<std::string>(const CConfigValue&)>;

constexpr uint32_t CONFIG_OPTIONS_MAGIC = 0x1337beef;

// Options of a CConfig. The record is honoured only when `magic` holds CONFIG_OPTIONS_MAGIC;
// otherwise every field counts as zero.
struct SConfigOptions {
    uint64_t reserved = 0;
    // A missing file, or an empty path, leaves every value at its default without an error.
    bool allowMissingFile = false;
    uint32_t magic = 0;
};

struct SParseResult {
    bool error = false;
    // The first error with its line number, plus "(and N more)" when there were several.
    std::string errorText;
    // Line of the first error (1-based); 0 without an error or when it concerns no line.
    size_t errorLine = 0;
    // Every error, in line order, each as "line N: ..." (or the reason the file could not be
    // read at all).
    std::vector<std::string> errors;
};

class CConfig {
public:
    CConfig(std::string path, const SConfigOptions& options);

    // Declares a key with its default; only before commence(). A key with a `check` keeps the
    // value it had before the parse when its line is wrong (of the wrong type or failing the
    // check), reported as an error of that line.
    void addConfigValue(const std::string& name, CConfigValue defaultValue, CValueCheck check = {});
    void commence();

    // Parses the file. Every parse starts from the declared defaults, so a line removed
    // from the file restores its default; every well-formed line takes effect even when
    // others are wrong.
    SParseResult parse();
    // The same for text that does not come from a file.
    SParseResult parseText(std::string_view text);

    std::optional<size_t> indexOf(std::string_view name) const;
    // A copy of the current value; safe to call from any thread while another parses.
    CConfigValue valueAt(size_t index) const;
    // Changes the file the next parse reads (a file that appeared after start-up).
    void setPath(std::string path) { m_path = std::move(path); }

private:
    struct SDeclared {
        std::string name;
        CConfigValue defaultValue;
        CValueCheck check;
    };

    std::string m_path;
    SConfigOptions m_options;
    std::vector<SDeclared> m_declared;
    bool m_committed = false;

    mutable std::mutex m_valuesMutex;
    std::vector<CConfigValue> m_values;
};

} // namespace Zelklang
