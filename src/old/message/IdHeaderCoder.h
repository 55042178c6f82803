#pragma once

#include <optional>
#include <string>
#include <string_view>

// Header text is encoded as it is, or converted from Shift_JIS to ISO-2022-JP first.
constexpr int kTransferPlain = 1;
constexpr int kTransferIso2022Jp = 2;

// How header text outside ASCII is labelled and encoded.
struct THeaderCharset {
    std::string headerCharset = "UTF-8";
    // 'Q' or 'B'
    char headerEncoding = 'Q';
    int transferMode = kTransferPlain;
};

// The parts of a locale that decide the header charset: "de", "DE", "UTF-8".
struct TLocaleInfo {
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
THeaderCharset SelectHeaderCharset(const TLocaleInfo& locale);
// The charset for the locale of this process as read once at start.
THeaderCharset SelectHeaderCharset();

// Reads LC_ALL, LC_CTYPE and LANG and asks the C library for the locale's code set.
TLocaleInfo ReadProcessLocale();
// Tests fix the locale SelectHeaderCharset() uses; std::nullopt restores the process's.
void SetProcessLocaleForTesting(const std::optional<TLocaleInfo>& locale);

// Whether `text` holds a byte outside printable ASCII or one of `extraSpecials`: what
// EncodeHeaderText puts into encoded words.
bool NeedsEncodedWord(std::string_view text, const std::string& extraSpecials = {});

// Replaces the words of `text` that hold bytes outside printable ASCII (or one of
// `extraSpecials`) by encoded words; runs of such words become one encoded word, split
// into several (CR LF and a tab between) when longer than kMaxEncodedWordLength.
std::string EncodeHeaderText(const std::string& text, const std::string& extraSpecials,
                             const THeaderCharset& charset);

// Shift_JIS to ISO-2022-JP; half-width katakana become their full-width forms.
std::string ShiftJisToIso2022Jp(const std::string& text);
