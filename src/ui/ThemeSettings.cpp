/*
 * Turns the current look settings into a theme. It starts from the theme's built-in values and
 * overwrites a colour or font field only when its setting yields something usable, so a value that
 * does not parse leaves the default standing. The setting handles are made once and kept, while
 * the values behind them are fetched again at each call.
 */
#include "ui/ThemeSettings.hpp"

#include <algorithm>

#include "core/CSimpleConfigValue.hpp"
#include "platform/toolkit/TextRendering.hpp"
#include "ui/SettingChecks.hpp"

using Vazarovizid::CZelkColor;

namespace {

struct SThemeHandles {
    CSimpleConfigValue<Zelklang::STRING> font{"ui:font"};
    CSimpleConfigValue<Zelklang::STRING> background{"ui:background"};
    CSimpleConfigValue<Zelklang::STRING> searchBackground{"ui:search_background"};
    CSimpleConfigValue<Zelklang::STRING> text{"ui:text"};
    CSimpleConfigValue<Zelklang::STRING> placeholder{"ui:placeholder"};
    CSimpleConfigValue<Zelklang::STRING> border{"ui:border"};
    CSimpleConfigValue<Zelklang::STRING> selection{"ui:selection"};
    CSimpleConfigValue<Zelklang::STRING> prompt{"ui:prompt"};
    CSimpleConfigValue<Zelklang::INT> rounding{"ui:rounding"};
    CSimpleConfigValue<Zelklang::INT> borderWidth{"ui:border_width"};
    CSimpleConfigValue<Zelklang::INT> padding{"ui:padding"};
    CSimpleConfigValue<Zelklang::VEC2> windowSize{"ui:window_size"};
};

// A setting left at its default keeps the built-in colour: two of those are not whole 8-bit
// values, and the default look must stay the same to the pixel.
void readColour(const CSimpleConfigValue<Zelklang::STRING>& setting, CZelkColor& into) {
    const std::string value = setting.get();
    // The comparison is on the text, not the colour: only the exact default string keeps the
    // unrounded built-in value, and any other spelling goes on to the parser.
    if (value == setting.defaultValue())
        return;
    if (auto colour = CZelkColor::fromHex(value))
        into = *colour;
}

} // namespace

namespace ThemeSettings {

STheme read() {
    // Made on the first call and not at program start. Each handle names its key and type, and one
    // that does not match a declared key aborts the program.
    static const SThemeHandles handles;
    STheme theme;
    if (const std::string font = handles.font.get(); !font.empty())
        if (auto parsed = Vazarovizid::TextRendering::parseFontSetting(font)) {
            // Family and size are taken separately, so a description that gives only one of them
            // keeps the built-in other. A size of 0 or less counts as not given.
            if (!parsed->family.empty())
                theme.fontFamily = parsed->family;
            if (parsed->pt > 0)
                theme.fontPt = parsed->pt;
        }
    readColour(handles.background, theme.background);
    readColour(handles.searchBackground, theme.searchBackground);
    readColour(handles.text, theme.text);
    readColour(handles.placeholder, theme.placeholder);
    readColour(handles.border, theme.border);
    readColour(handles.selection, theme.selection);
    readColour(handles.prompt, theme.prompt);
    // Checked when read, unless no check was installed (a manager made by a test).
    auto pixels = [](const CSimpleConfigValue<Zelklang::INT>& setting) {
        // With no check installed, 250 becomes 100 and -3 becomes 0; the bounds also mean the
        // narrowing to int cannot lose anything.
        return static_cast<int>(std::clamp<Zelklang::INT>(setting.get(), 0, SettingChecks::MAX_PIXELS));
    };
    theme.rounding = pixels(handles.rounding);
    theme.borderWidth = pixels(handles.borderWidth);
    theme.padding = pixels(handles.padding);
    const auto size = handles.windowSize.get();
    theme.windowSize = {static_cast<double>(size.x), static_cast<double>(size.y)};
    return theme;
}

} // namespace ThemeSettings
