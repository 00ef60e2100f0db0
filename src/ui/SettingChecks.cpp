/*
 * Builds the validators for the look settings and registers one under each key. A validator
 * returns nothing for an acceptable value, otherwise an error text that quotes the rejected one.
 * Colours and non-empty fonts are judged by the toolkit's own parsers, the same ones the theme
 * reader calls, so what passes here also parses there.
 */
#include "ui/SettingChecks.hpp"

#include <fmt/format.h>

#include "core/CConfigManager.hpp"

#include "platform/toolkit/CZelkColor.hpp"
#include "platform/toolkit/TextRendering.hpp"

namespace SettingChecks {

Zelklang::CValueCheck colour() {
    return [](const Zelklang::CConfigValue& value) -> std::optional<std::string> {
        // std::get throws when the value holds another type, so this check fits only keys declared
        // as strings.
        const auto& text = std::get<Zelklang::STRING>(value);
        if (Vazarovizid::CZelkColor::fromHex(text))
            return std::nullopt;
        return fmt::format("needs a colour as RRGGBB or RRGGBBAA (hex), got \"{}\"", text);
    };
}

Zelklang::CValueCheck font() {
    return [](const Zelklang::CConfigValue& value) -> std::optional<std::string> {
        const auto& text = std::get<Zelklang::STRING>(value);
        if (text.empty())
            return std::nullopt;
        auto parsed = Vazarovizid::TextRendering::parseFontSetting(text);
        if (parsed)
            return std::nullopt;
        return fmt::format("{}, got \"{}\"", parsed.error().message, text);
    };
}

Zelklang::CValueCheck pixels() {
    return [](const Zelklang::CConfigValue& value) -> std::optional<std::string> {
        const auto n = std::get<Zelklang::INT>(value);
        // Both ends are allowed: 0 and 100 pass, -1 and 101 are reported.
        if (n >= 0 && n <= MAX_PIXELS)
            return std::nullopt;
        return fmt::format("needs a number of pixels from 0 to {}, got {}", MAX_PIXELS, n);
    };
}

void install() {
    CConfigManager::setCheck("ui:font", font());
    for (const char* key : {"ui:background", "ui:search_background", "ui:text", "ui:placeholder", "ui:border",
                            "ui:selection", "ui:prompt"})
        CConfigManager::setCheck(key, colour());
    for (const char* key : {"ui:rounding", "ui:border_width", "ui:padding"})
        CConfigManager::setCheck(key, pixels());
}

} // namespace SettingChecks
