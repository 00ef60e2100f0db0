// Any text must parse without crashing, with an error text exactly when there is an error,
// and leave every value of its declared type.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "platform/config/CConfig.hpp"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    using namespace Zelklang;
    SConfigOptions options;
    options.allowMissingFile = true;
    options.magic = CONFIG_OPTIONS_MAGIC;
    CConfig config("", options);
    config.addConfigValue("general:grab_focus", INT{1});
    config.addConfigValue("finders:math_prefix", STRING{"="});
    config.addConfigValue("ui:window_size", VEC2{400, 260});
    config.addConfigValue("a:b", INT{0});
    config.commence();

    const auto result = config.parseText(std::string_view(reinterpret_cast<const char*>(data), size));
    if (result.error == result.errorText.empty())
        std::abort();
    if (!std::holds_alternative<INT>(config.valueAt(0)) || !std::holds_alternative<STRING>(config.valueAt(1)) ||
        !std::holds_alternative<VEC2>(config.valueAt(2)))
        std::abort();
    return 0;
}
