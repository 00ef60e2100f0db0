#include "query/DiacriticFolding.hpp"

#include <algorithm>
#include <array>
#include <unicode/uchar.h>
#include <unicode/unorm2.h>
#include <unicode/ustring.h>
#include <unicode/utf16.h>
#include <unicode/utf8.h>

#include "platform/util/StringUtils.hpp"

namespace DiacriticFolding {

namespace {

// Letters whose stroke, bar or dot is part of the letter (no decomposition takes it off),
// after case folding; each becomes the plain Latin letter a reader would type for it.
struct SPlainLetter {
    UChar32 letter;
    const char16_t* plain;
};
constexpr SPlainLetter PLAIN_LETTERS[] = {
    {0x00E6, u"ae"}, // æ
    {0x00F0, u"d"},  // ð
    {0x00F8, u"o"},  // ø
    {0x0111, u"d"},  // đ
    {0x0127, u"h"},  // ħ
    {0x0131, u"i"},  // ı
    {0x0142, u"l"},  // ł
    {0x0153, u"oe"}, // œ
    {0x0167, u"t"},  // ŧ
    {0x0180, u"b"},  // ƀ
    {0x01B6, u"z"},  // ƶ
    {0x01E5, u"g"},  // ǥ
    {0x0268, u"i"},  // ɨ
    {0x0289, u"u"},  // ʉ
};

const char16_t* plainLetter(UChar32 c) {
    const auto* end = std::end(PLAIN_LETTERS);
    const auto* it = std::lower_bound(std::begin(PLAIN_LETTERS), end, c,
                                      [](const SPlainLetter& p, UChar32 v) { return p.letter < v; });
    return it != end && it->letter == c ? it->plain : nullptr;
}

bool isCombiningMark(UChar32 c) {
    const int8_t type = u_charType(c);
    return type == U_NON_SPACING_MARK || type == U_ENCLOSING_MARK || type == U_COMBINING_SPACING_MARK;
}

std::u16string toUtf16(std::string_view text) {
    std::u16string out(text.size(), u'\0'); // UTF-16 never needs more units than UTF-8 bytes
    int32_t length = 0;
    UErrorCode error = U_ZERO_ERROR;
    u_strFromUTF8WithSub(out.data(), static_cast<int32_t>(out.size()), &length, text.data(),
                         static_cast<int32_t>(text.size()), 0xFFFD, nullptr, &error);
    out.resize(U_SUCCESS(error) ? static_cast<size_t>(length) : 0);
    return out;
}

std::string toUtf8(const std::u16string& text) {
    std::string out(text.size() * 3, '\0');
    int32_t length = 0;
    UErrorCode error = U_ZERO_ERROR;
    u_strToUTF8(out.data(), static_cast<int32_t>(out.size()), &length, text.data(), static_cast<int32_t>(text.size()),
                &error);
    out.resize(U_SUCCESS(error) ? static_cast<size_t>(length) : 0);
    return out;
}

// Runs one of ICU's "preflight, then fill" UTF-16 transforms.
template <typename Fn>
std::u16string transformed(const std::u16string& in, Fn fn) {
    std::u16string out(in.size() + 8, u'\0');
    for (int attempt = 0; attempt < 2; ++attempt) {
        UErrorCode error = U_ZERO_ERROR;
        const int32_t length =
            fn(out.data(), static_cast<int32_t>(out.size()), in.data(), static_cast<int32_t>(in.size()), &error);
        if (error == U_BUFFER_OVERFLOW_ERROR) {
            out.assign(static_cast<size_t>(length), u'\0');
            continue;
        }
        if (U_FAILURE(error))
            return in;
        out.resize(static_cast<size_t>(length));
        return out;
    }
    return in;
}

std::string foldWithIcu(std::string_view text) {
    // Case first: folding can itself produce marks ("İ" -> "i" and a combining dot above).
    const std::u16string folded = transformed(
        toUtf16(text), [](UChar* dest, int32_t capacity, const UChar* src, int32_t length, UErrorCode* error) {
            return u_strFoldCase(dest, capacity, src, length, U_FOLD_CASE_DEFAULT, error);
        });
    UErrorCode error = U_ZERO_ERROR;
    const UNormalizer2* nfkd = unorm2_getNFKDInstance(&error);
    const std::u16string decomposed = U_FAILURE(error)
                                          ? folded
                                          : transformed(folded, [nfkd](UChar* dest, int32_t capacity, const UChar* src,
                                                                       int32_t length, UErrorCode* e) {
                                                return unorm2_normalize(nfkd, src, length, dest, capacity, e);
                                            });

    std::u16string plain;
    plain.reserve(decomposed.size());
    for (int32_t i = 0; i < static_cast<int32_t>(decomposed.size());) {
        UChar32 c;
        U16_NEXT(decomposed.data(), i, static_cast<int32_t>(decomposed.size()), c);
        if (isCombiningMark(c))
            continue;
        if (const char16_t* p = plainLetter(c)) {
            plain += p;
            continue;
        }
        UChar units[2];
        int32_t n = 0;
        UBool failed = false;
        U16_APPEND(units, n, 2, c, failed);
        if (!failed)
            plain.append(units, static_cast<size_t>(n));
    }
    return toUtf8(plain);
}

// Below this code point (the Latin blocks up to IPA) every character folds on its own: case
// folding and decomposition are per character there, and the marks that decomposition would
// reorder are dropped anyway. Such text, nearly all accented text in practice, is folded by a
// table made once with ICU instead of by three ICU passes per string.
constexpr char32_t LATIN_END = 0x250;

const std::array<std::string, LATIN_END>& latinTable() {
    static const auto table = [] {
        std::array<std::string, LATIN_END> t;
        for (char32_t c = 0; c < LATIN_END; ++c) {
            char utf8[4];
            int32_t n = 0;
            UBool failed = false;
            U8_APPEND(utf8, n, 4, static_cast<UChar32>(c), failed);
            t[c] = failed ? std::string() : foldWithIcu(std::string_view(utf8, static_cast<size_t>(n)));
        }
        return t;
    }();
    return table;
}

} // namespace

bool isAscii(std::string_view text) {
    return std::all_of(text.begin(), text.end(), [](char c) { return static_cast<unsigned char>(c) < 0x80; });
}

std::string fold(std::string_view text) {
    if (isAscii(text))
        return Zudorozid::String::toLowerAscii(text);
    const auto& table = latinTable();
    std::string out;
    out.reserve(text.size());
    const auto* bytes = reinterpret_cast<const uint8_t*>(text.data());
    const auto length = static_cast<int32_t>(text.size());
    for (int32_t i = 0; i < length;) {
        UChar32 c;
        U8_NEXT(bytes, i, length, c);
        if (c < 0 || static_cast<char32_t>(c) >= LATIN_END)
            return foldWithIcu(text);
        out += table[static_cast<char32_t>(c)];
    }
    return out;
}

std::vector<std::string> foldedForms(std::span<const std::string_view> strings) {
    std::vector<std::string> out;
    for (std::string_view s : strings) {
        if (isAscii(s))
            continue;
        std::string folded = fold(s);
        if (folded != s)
            out.push_back(std::move(folded));
    }
    return out;
}

} // namespace DiacriticFolding
