#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace serienmail::mime {

// Header text is encoded as it is, or converted from Shift_JIS to ISO-2022-JP first.
enum class HeaderTransfer { Plain, Iso2022Jp };

// How header text outside ASCII is labelled and encoded.
struct HeaderCharset {
    std::string name = "UTF-8";
    // 'Q' or 'B'
    char encoding = 'Q';
    HeaderTransfer transfer = HeaderTransfer::Plain;
};

// The parts of a locale that decide the header charset: "de", "DE", "UTF-8".
struct LocaleInfo {
    std::string language;
    std::string territory;
    std::string codeset;
};

// The thirteen characters that have a meaning in an address: "(),.:;<>@[\]
extern const std::string kAddressSpecials;

// An encoded word, including "=?charset?X?" and "?=", is never longer than this.
constexpr std::size_t kMaxEncodedWordLength = 75;

// The charset for the given locale. A UTF-8 code page gives "UTF-8"; the legacy code page of
// Chinese, Japanese, Korean or a Western language gives that language's mail charset; any
// other code page is named as it is.
HeaderCharset selectHeaderCharset(const LocaleInfo& locale);

// Reads LC_ALL, LC_CTYPE and LANG (the first one set) and asks the C library for the
// locale's code set, without touching the process's own locale.
LocaleInfo readProcessLocale();

// Whether `text` holds a byte outside printable ASCII or one of `extraSpecials`: what
// encodeHeaderText puts into encoded words.
bool needsEncodedWord(std::string_view text, std::string_view extraSpecials = {});

// Replaces the words of `text` that hold bytes outside printable ASCII (or one of
// `extraSpecials`) by encoded words; runs of such words become one encoded word, split
// into several (CR LF and a tab between) when longer than kMaxEncodedWordLength.
std::string encodeHeaderText(const std::string& text, std::string_view extraSpecials,
                             const HeaderCharset& charset);

// All of `text`, blanks included, as encoded words (CR LF and a tab between them): for text
// whose plain words cannot be folded into lines a server takes. The first word is at most
// firstWordLimit long, so that it fits on the line after the header name, where one character
// fits; the others at most kMaxEncodedWordLength.
std::string encodeWholeHeaderText(const std::string& text, const HeaderCharset& charset,
                                  std::size_t firstWordLimit);

// Shift_JIS to ISO-2022-JP; half-width katakana become their full-width forms.
std::string shiftJisToIso2022Jp(std::string_view text);

} // namespace serienmail::mime
