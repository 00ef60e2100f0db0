#include "ui/RowLabel.hpp"

#include <algorithm>
#include <glib.h>
#include <pango/pango.h>
#include <vector>

namespace {

constexpr std::string_view ELLIPSIS = "\u2026";

// The longest start of `text` that ends on a character boundary, at most `limit` bytes.
size_t characterBoundaryAtMost(std::string_view text, size_t limit) {
    size_t end = std::min(limit, text.size());
    while (end > 0 && end < text.size() && (static_cast<unsigned char>(text[end]) & 0xC0) == 0x80)
        --end;
    return end;
}

// Where the cluster after the first `clusters` ones begins in `text` (valid UTF-8), or
// text.size() when it holds no more.
size_t afterClusters(std::string_view text, size_t clusters) {
    const glong chars = g_utf8_strlen(text.data(), glong(text.size()));
    std::vector<PangoLogAttr> attrs(size_t(chars) + 1);
    pango_get_log_attrs(text.data(), int(text.size()), -1, pango_language_get_default(), attrs.data(),
                        int(attrs.size()));
    size_t seen = 0;
    const char* p = text.data();
    for (glong i = 0; i < chars; ++i, p = g_utf8_next_char(p)) {
        // A cursor position starts a cluster; the first character always does.
        if (i > 0 && attrs[size_t(i)].is_cursor_position && ++seen == clusters)
            return size_t(p - text.data());
    }
    return text.size();
}

} // namespace

SRowLabel rowLabel(std::string_view label) {
    // A cluster takes at least one byte, so a label this short is within both caps; most are, and
    // this skips the cluster scan for them on every refilled row.
    if (label.size() <= std::min(ROW_LABEL_MAX_CLUSTERS, ROW_LABEL_MAX_BYTES))
        return {std::string(label), label.size()};
    size_t kept = characterBoundaryAtMost(label, ROW_LABEL_MAX_BYTES);
    const std::string_view window = label.substr(0, kept);
    // Text that is not UTF-8 is drawn with its bad bytes replaced; the byte cap is enough then.
    if (g_utf8_validate(window.data(), glong(window.size()), nullptr))
        kept = afterClusters(window, ROW_LABEL_MAX_CLUSTERS);
    if (kept >= label.size())
        return {std::string(label), label.size()};
    SRowLabel out;
    out.text.reserve(kept + ELLIPSIS.size());
    out.text.append(label.substr(0, kept));
    out.text.append(ELLIPSIS);
    out.kept = kept;
    return out;
}
