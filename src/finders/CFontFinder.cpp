/*
 * Lists the installed faces through fontconfig and answers queries from that list. Both readers,
 * entries() and getResultsForQuery(), wait on m_build before they touch m_entries, which
 * buildFontList() fills. When fontconfig fails to start, the list stays empty.
 */
#include "finders/CFontFinder.hpp"

#include <algorithm>
#include <fmt/format.h>
#include <fontconfig/fontconfig.h>

#include "core/Log.hpp"
#include "query/FuzzyMatcher.hpp"

using Zudorozid::Memory::CSharedPointer;

namespace {

constexpr size_t MAX_RESULTS = 50;

// Returns the first value of the property, or null when there is none. The pattern owns the
// string, so it must be copied before the pattern is destroyed.
const char* firstString(FcPattern* pattern, const char* object) {
    FcChar8* value = nullptr;
    if (FcPatternGetString(pattern, object, 0, &value) != FcResultMatch || !value)
        return nullptr;
    return reinterpret_cast<const char*>(value);
}

} // namespace

CFontFinder::CFontFinder() : m_build([this] { buildFontList(); }) {
    m_fontsAvailable = FcInit() != FcFalse;
    if (!m_fontsAvailable)
        Log::log(Log::ERR, "font: FcInit failed, fonts unavailable");
}

const std::vector<CSharedPointer<IFinderResult>>& CFontFinder::entries() const {
    m_build.wait();
    return m_entries;
}

void CFontFinder::buildFontList() {
    if (!m_fontsAvailable)
        return;
    m_entries.clear();

    // An empty pattern matches every font; the object set names the properties each returned
    // pattern carries.
    FcPattern* pattern = FcPatternCreate();
    // With "file" listed, the same face installed in two files gives two patterns.
    FcObjectSet* objects = FcObjectSetBuild(FC_FAMILY, FC_STYLE, FC_FILE, nullptr);
    FcFontSet* fonts = (pattern && objects) ? FcFontList(nullptr, pattern, objects) : nullptr;

    if (fonts) {
        m_entries.reserve(static_cast<size_t>(std::max(fonts->nfont, 0)));
        for (int i = 0; i < fonts->nfont; ++i) {
            const char* family = firstString(fonts->fonts[i], FC_FAMILY);
            const char* style = firstString(fonts->fonts[i], FC_STYLE);
            if (!family || !style)
                continue;
            // Formatting copies both strings, which go away with the font set below; "Sans" and
            // "Bold" give "Sans Bold".
            m_entries.push_back(Zudorozid::Memory::makeShared<CFontEntry>(fmt::format("{} {}", family, style)));
        }
        FcFontSetDestroy(fonts);
    }
    if (objects)
        FcObjectSetDestroy(objects);
    if (pattern)
        FcPatternDestroy(pattern);
}

std::vector<SFinderResult> CFontFinder::getResultsForQuery(const std::string& query) {
    m_build.wait();
    auto chosen = headOrFuzzySearch(m_entries, query, MAX_RESULTS);

    std::vector<SFinderResult> results;
    results.reserve(chosen.size());
    for (auto& found : chosen) {
        SFinderResult record;
        record.label = std::string(found->value());
        record.fontFamily = record.label;
        // Moved only after the label was read through it.
        record.result = std::move(found);
        record.hasIcon = false;
        results.push_back(std::move(record));
    }
    return results;
}
