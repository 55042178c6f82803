/*
 * Picks a header charset from the process locale and turns header text into encoded words of the
 * form "=?charset?B?...?=" or "=?charset?Q?...?=". The locale comes from environment variables and
 * the C library's code set. encodeHeaderText scans whitespace-separated words and gathers
 * consecutive words that hold control, non-ASCII or special bytes into one run, together with the
 * whitespace between them. It hands each run to EncodedWordWriter, which cuts the run into words
 * within a length limit, joined by a fold. Shift_JIS text is converted to ISO-2022-JP first. Every
 * cut respects multi-byte characters and the ISO-2022-JP shift state, so each encoded word decodes
 * on its own.
 */
#include "mime/EncodedWord.h"

#include "mime/Ascii.h"
#include "mime/Base64.h"

#include <algorithm>
#include <array>
#include <clocale>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <langinfo.h>
#include <locale.h>
#include <optional>
#include <vector>

namespace serienmail::mime {

const std::string kAddressSpecials = "\"(),.:;<>@[\\]";

namespace {

constexpr char kEsc = '\x1b';
// Three-byte escape sequences that switch ISO-2022-JP text back to ASCII and into JIS X 0208
// two-byte mode. splitIso2022JpRun relies on both being kEscapeLength (3) bytes long.
const std::string kAsciiEscape = std::string(1, kEsc) + "(B";
const std::string kJisX0208Escape = std::string(1, kEsc) + "$B";
// Q encoding escapes these on top of the bytes that force encoding.
const std::string kQAlwaysEscaped = "=?_";
// Goes between two encoded words of one run: the first is closed with "?=", the line is folded by
// CR LF and a tab, and the next word is opened again.
const std::string kEncodedWordBreak = "\r\n\t";
const std::string kEncodedWordWhitespace = "\t\n\r ";

// Upper case without "-" and "_": "utf8" and "UTF-8" name the same code set.
std::string normalizedCodeset(const std::string& codeset) {
    // Example: "iso_8859-1" becomes "ISO88591".
    std::string result;
    for (char c : upperCase(codeset)) {
        if (c != '-' && c != '_') {
            result += c;
        }
    }
    return result;
}

bool isOneOf(const std::string& normalized, std::initializer_list<const char*> names) {
    // This is an exact comparison against already normalized text, so every name in the list must
    // be written upper case and without "-" or "_".
    return std::any_of(names.begin(), names.end(),
                       [&](const char* name) { return normalized == name; });
}

// The mail charset of a language whose locale uses that language's legacy code page;
// nothing for any other code set.
std::optional<HeaderCharset> legacyCharset(const std::string& language,
                                           const std::string& territory,
                                           const std::string& codeset) {
    // The territory is matched as "CN", so callers pass it already upper-cased.
    const std::string cs = normalizedCodeset(codeset);
    if (language == "zh") {
        // Every GB code set name maps to the "GB2312" label. A zh_CN locale with a Big5 code set
        // gets nothing here.
        if (territory == "CN" && isOneOf(cs, {"GB2312", "GBK", "GB18030", "CP936", "EUCCN"})) {
            return HeaderCharset{"GB2312", 'B', HeaderTransfer::Plain};
        }
        // Any territory other than CN qualifies, including an empty one.
        if (territory != "CN" && isOneOf(cs, {"BIG5", "BIG5HKSCS", "CP950"})) {
            return HeaderCharset{"Big5", 'B', HeaderTransfer::Plain};
        }
    } else if (language == "ja") {
        if (isOneOf(cs, {"SHIFTJIS", "SJIS", "CP932", "WINDOWS31J", "MSKANJI"})) {
            // Shift_JIS locales are sent as ISO-2022-JP. The Iso2022Jp transfer makes
            // transferredText convert the bytes before encoding.
            return HeaderCharset{"ISO-2022-JP", 'B', HeaderTransfer::Iso2022Jp};
        }
    } else if (language == "ko") {
        if (isOneOf(cs, {"EUCKR", "CP949", "UHC"})) {
            return HeaderCharset{"EUC-KR", 'B', HeaderTransfer::Plain};
        }
    } else if (isOneOf(cs, {"ISO88591", "LATIN1", "CP1252", "WINDOWS1252"})) {
        return HeaderCharset{"ISO-8859-1", 'Q', HeaderTransfer::Plain};
    }
    return std::nullopt;
}

bool isCjk(const std::string& language) {
    return language == "zh" || language == "ja" || language == "ko";
}

// ASCII-only and unnamed code sets carry what the program hands over as 8-bit text: UTF-8.
bool isUtf8OrAscii(const std::string& codeset) {
    const std::string cs = normalizedCodeset(codeset);
    // An empty name counts as UTF-8, so an unknown code set yields "UTF-8".
    return cs.empty() || isOneOf(cs, {"UTF8", "ANSIX3.41968", "ASCII", "USASCII", "646"});
}

std::string firstLocaleVariable() {
    // The first non-empty variable in this order wins. If none is set, the result is empty.
    for (const char* name : {"LC_ALL", "LC_CTYPE", "LANG"}) {
        const char* value = std::getenv(name);
        if (value != nullptr && *value != '\0') {
            return value;
        }
    }
    return {};
}

// The code set the C library reports for a locale name, without touching the process's
// own locale.
std::string codesetOf(const std::string& localeName) {
    // Only the character-type category is loaded. An unknown locale name makes newlocale fail, and
    // the empty result lets readProcessLocale fall back to the ".codeset" part of the name.
    locale_t loc = newlocale(LC_CTYPE_MASK, localeName.c_str(), static_cast<locale_t>(nullptr));
    if (loc == static_cast<locale_t>(nullptr)) {
        return {};
    }
    // The text is copied into a std::string before freelocale, since the pointer nl_langinfo_l
    // returns belongs to loc.
    std::string codeset = nl_langinfo_l(CODESET, loc);
    freelocale(loc);
    return codeset;
}

// Bytes that make up the character starting with `lead` in a multi-byte charset, so that
// no encoded word ends inside a character.
std::size_t characterLength(const std::string& text, std::size_t pos, const std::string& charset) {
    const auto lead = static_cast<unsigned char>(text[pos]);
    std::size_t length = 1;
    // Only UTF-8 and the three double-byte sets are measured; any other charset counts one byte
    // per character. Example: a UTF-8 lead byte 0xC3 gives 2.
    const std::string cs = normalizedCodeset(charset);
    if (cs == "UTF8") {
        if (lead >= 0xF0) {
            length = 4;
        } else if (lead >= 0xE0) {
            length = 3;
        } else if (lead >= 0xC0) {
            length = 2;
        }
    } else if (isOneOf(cs, {"GB2312", "BIG5", "EUCKR"}) && lead >= 0x81) {
        length = 2;
    }
    // Clamping keeps a character cut short at the end of the text inside the string.
    return std::min(length, text.size() - pos);
}

// Cuts a run into pieces of at most `maxBytes` that end on character boundaries.
std::vector<std::string> splitRun(const std::string& run, std::size_t firstMaxBytes,
                                  std::size_t maxBytes, const std::string& charset) {
    std::vector<std::string> pieces;
    for (std::size_t pos = 0; pos < run.size();) {
        // The first piece may have a different limit, leaving room for what precedes the first
        // word.
        const std::size_t limit = pieces.empty() ? firstMaxBytes : maxBytes;
        std::size_t taken = 0;
        while (pos + taken < run.size()) {
            const std::size_t length = characterLength(run, pos + taken, charset);
            // The taken > 0 check lets a piece always take at least one whole character, even one
            // longer than the limit, so the outer loop always advances. Example: with a limit of
            // 3, two 2-byte UTF-8 characters become pieces of 2 and 2 bytes.
            if (taken > 0 && taken + length > limit) {
                break;
            }
            taken += length;
        }
        pieces.push_back(run.substr(pos, taken));
        pos += taken;
    }
    return pieces;
}

// As splitRun, for ISO-2022-JP text: every piece begins and ends in ASCII, re-opening and
// closing a double-byte stretch that the cut falls into, so that each encoded word decodes
// on its own.
std::vector<std::string> splitIso2022JpRun(const std::string& run, std::size_t firstMaxBytes,
                                           std::size_t maxBytes) {
    constexpr std::size_t kEscapeLength = 3;
    std::vector<std::string> pieces;
    std::string piece;
    bool doubleByte = false;
    bool pieceHasText = false;
    for (std::size_t pos = 0; pos < run.size();) {
        // A unit is one byte in ASCII mode and two bytes in double-byte mode, unless an escape
        // sequence starts here.
        std::size_t length = doubleByte ? 2 : 1;
        bool doubleByteAfter = doubleByte;
        if (run[pos] == kEsc && run.compare(pos, kEscapeLength, kJisX0208Escape) == 0) {
            length = kEscapeLength;
            doubleByteAfter = true;
        } else if (run[pos] == kEsc && run.compare(pos, kEscapeLength, kAsciiEscape) == 0) {
            length = kEscapeLength;
            doubleByteAfter = false;
        }
        length = std::min(length, run.size() - pos);
        // Room for a closing ASCII escape is reserved whenever this unit leaves the text in
        // double-byte mode, so a piece cut right after it still fits.
        const std::size_t needed =
            piece.size() + length + (doubleByteAfter ? kAsciiEscape.size() : 0);
        // A piece holding only escape sequences is never cut. Each piece therefore carries at
        // least one character.
        if (pieceHasText && needed > (pieces.empty() ? firstMaxBytes : maxBytes)) {
            pieces.push_back(doubleByte ? piece + kAsciiEscape : piece);
            // The next piece reopens double-byte mode when the cut fell inside a double-byte
            // stretch.
            piece = doubleByte ? kJisX0208Escape : std::string();
            pieceHasText = false;
        }
        piece.append(run, pos, length);
        // Escape sequences do not count as text.
        pieceHasText = pieceHasText || length != kEscapeLength;
        doubleByte = doubleByteAfter;
        pos += length;
    }
    if (!piece.empty()) {
        pieces.push_back(doubleByte ? piece + kAsciiEscape : piece);
    }
    return pieces;
}

// Writes one run as a chain of encoded words into out_. It holds references to the charset, the
// escape set and the output, so all three must outlive the writer.
class EncodedWordWriter {
public:
    // The first encoded word written is at most firstWordLimit long (when one character fits).
    EncodedWordWriter(const HeaderCharset& charset, const std::string& escapeSet, std::string& out,
                      std::size_t firstWordLimit = kMaxEncodedWordLength)
        : charset_(charset), escapeSet_(escapeSet), out_(out),
          opening_("=?" + charset.name + "?" + charset.encoding + "?"),
          firstWordLimit_(std::min(firstWordLimit, kMaxEncodedWordLength)) {}

    void write(const std::string& run) {
        out_ += opening_;
        if (charset_.encoding == 'B') {
            writeB(run);
        } else {
            writeQ(run);
        }
        out_ += kClosing;
    }

private:
    static constexpr const char* kClosing = "?=";
    static constexpr std::size_t kBase64GroupBytes = 3;
    static constexpr std::size_t kBase64GroupChars = 4;

    // The fixed cost of a word: the opening plus 2 for the closing "?=". "=?UTF-8?Q?" has 10
    // characters, so the cost is 12.
    std::size_t startCount() const { return opening_.size() + 2; }

    void lineBreak() {
        out_ += kClosing;
        out_ += kEncodedWordBreak;
        out_ += opening_;
    }

    std::string qPiece(const std::string& character) const {
        std::string piece;
        for (char c : character) {
            // A space becomes "_". This is checked before the escape set, which holds "_" itself,
            // so a literal underscore becomes "=5F".
            if (c == ' ') {
                piece += '_';
            } else if (escapeSet_.find(c) != std::string::npos) {
                char hex[4];
                std::snprintf(hex, sizeof hex, "=%02X", static_cast<unsigned char>(c));
                piece += hex;
            } else {
                piece += c;
            }
        }
        return piece;
    }

    void writeQ(const std::string& run) {
        std::size_t count = startCount();
        std::size_t limit = firstWordLimit_;
        for (std::size_t pos = 0; pos < run.size();) {
            const std::size_t length = characterLength(run, pos, charset_.name);
            const std::string piece = qPiece(run.substr(pos, length));
            // count includes the opening and the closing. A break happens only when the word
            // already holds a character, so one over-long character still goes in. Characters are
            // never split, because a piece covers a whole character.
            if (count + piece.size() > limit && count > startCount()) {
                lineBreak();
                count = startCount();
                // Only the first word uses firstWordLimit_; every later word may use the full
                // length.
                limit = kMaxEncodedWordLength;
            }
            out_ += piece;
            count += piece.size();
            pos += length;
        }
    }

    // Each encoded word takes as many whole groups of three bytes as fit.
    void writeB(const std::string& run) {
        const std::size_t firstMaxBytes = bytesFitting(firstWordLimit_);
        const std::size_t maxBytes = bytesFitting(kMaxEncodedWordLength);
        // The charset name is compared in normalized form, so "iso-2022-jp" also takes the
        // escape-aware split.
        const std::vector<std::string> pieces =
            normalizedCodeset(charset_.name) == "ISO2022JP"
                ? splitIso2022JpRun(run, firstMaxBytes, maxBytes)
                : splitRun(run, firstMaxBytes, maxBytes, charset_.name);
        for (std::size_t i = 0; i < pieces.size(); ++i) {
            if (i > 0) {
                lineBreak();
            }
            // Each piece is encoded and padded on its own, so every word decodes alone.
            out_ += encodeBase64Line(pieces[i]);
        }
    }

    // Whole groups of three bytes whose Base64 fits in a word of `wordLength`; one at least.
    std::size_t bytesFitting(std::size_t wordLength) const {
        // Example: for a 40-character word, a cost of 12 leaves 28 characters, which is 7 groups
        // of 21 bytes. A word shorter than its cost still gets one group of 3 bytes.
        const std::size_t room = wordLength > startCount() ? wordLength - startCount() : 0;
        return std::max<std::size_t>(1, room / kBase64GroupChars) * kBase64GroupBytes;
    }

    const HeaderCharset& charset_;
    const std::string& escapeSet_;
    std::string& out_;
    const std::string opening_;
    const std::size_t firstWordLimit_;
};

bool forcesEncoding(char c, std::string_view extraSpecials) {
    const auto byte = static_cast<unsigned char>(c);
    // Control bytes, byte 127 and every byte above it force encoding, as do the caller's specials.
    return byte < 32 || byte >= 127 || extraSpecials.find(c) != std::string_view::npos;
}

bool isEncodedWordWhitespace(char c) {
    return kEncodedWordWhitespace.find(c) != std::string::npos;
}

// The bytes Q encoding escapes: the extra specials, "=?_" and those that force encoding. The
// part without the specials is the same for every header and is built once.
std::string qEscapeSet(std::string_view extraSpecials) {
    // Built once on first use, from the bytes that force encoding with no extra specials, plus
    // "=?_".
    static const std::string always = [] {
        std::string set = kQAlwaysEscaped;
        for (int b = 0; b < 256; ++b) {
            if (forcesEncoding(static_cast<char>(b), {})) {
                set += static_cast<char>(b);
            }
        }
        return set;
    }();
    // The extra specials may repeat bytes already in the set. This is harmless, since the set is
    // only searched with find.
    return std::string(extraSpecials) + always;
}

// JIS X 0208 codes of the half-width katakana 0xA1 to 0xDF.
constexpr std::array<std::uint16_t, 63> kHalfWidthKatakana = {
    0x2123, 0x2156, 0x2157, 0x2122, 0x2126, 0x2572, 0x2521, 0x2523, 0x2525, 0x2527, 0x2529,
    0x2563, 0x2565, 0x2567, 0x2543, 0x213C, 0x2522, 0x2524, 0x2526, 0x2528, 0x252A, 0x252B,
    0x252D, 0x252F, 0x2531, 0x2533, 0x2535, 0x2537, 0x2539, 0x253B, 0x253D, 0x253F, 0x2541,
    0x2544, 0x2546, 0x2548, 0x254A, 0x254B, 0x254C, 0x254D, 0x254E, 0x254F, 0x2552, 0x2555,
    0x2558, 0x255B, 0x255E, 0x255F, 0x2560, 0x2561, 0x2562, 0x2564, 0x2566, 0x2568, 0x2569,
    0x256A, 0x256B, 0x256C, 0x256D, 0x256F, 0x2573, 0x212B, 0x212C};
constexpr unsigned char kFirstHalfWidth = 0xA1;
constexpr unsigned char kLastHalfWidth = 0xDF;
constexpr unsigned char kVoicedMark = 0xDE;
constexpr unsigned char kSemiVoicedMark = 0xDF;
constexpr unsigned char kHalfWidthU = 0xB3;
constexpr std::uint16_t kFullWidthVu = 0x2574;

// The full-width code of the half-width katakana at `pos`; `used` is 2 when a following
// sound mark was combined with it.
std::uint16_t fullWidthKatakana(std::string_view text, std::size_t pos, std::size_t& used) {
    // The caller passes only bytes from 0xA1 to 0xDF, so the index from 0 to 62 stays within the
    // 63 entries.
    const auto kana = static_cast<unsigned char>(text[pos]);
    const std::uint16_t code = kHalfWidthKatakana[kana - kFirstHalfWidth];
    used = 1;
    // At the end of the text there is no following mark to combine.
    if (pos + 1 >= text.size()) {
        return code;
    }
    const auto mark = static_cast<unsigned char>(text[pos + 1]);
    // After a kana in the kaToTo or haToHo range, a voiced mark adds 1 to the code. After haToHo,
    // a semi-voiced mark adds 2. After kHalfWidthU, a voiced mark gives kFullWidthVu.
    const bool kaToTo = kana >= 0xB6 && kana <= 0xC4;
    const bool haToHo = kana >= 0xCA && kana <= 0xCE;
    if (mark == kVoicedMark && (kaToTo || haToHo)) {
        used = 2;
        return static_cast<std::uint16_t>(code + 1);
    }
    if (mark == kVoicedMark && kana == kHalfWidthU) {
        used = 2;
        return kFullWidthVu;
    }
    if (mark == kSemiVoicedMark && haToHo) {
        used = 2;
        return static_cast<std::uint16_t>(code + 2);
    }
    return code;
}

bool isShiftJisLead(unsigned char b) {
    return (b >= 0x81 && b <= 0x9F) || (b >= 0xE0 && b <= 0xEF);
}

// Lead bytes including the user-defined rows, which have no JIS X 0208 code.
bool isShiftJisPairLead(unsigned char b) {
    // Wider than isShiftJisLead, so that a user-defined pair is dropped as a whole in
    // shiftJisToIso2022Jp.
    return (b >= 0x81 && b <= 0x9F) || (b >= 0xE0 && b <= 0xFC);
}

bool isShiftJisTrail(unsigned char b) {
    // 0x7F is excluded, which is why shiftJisToJis subtracts 0x20 instead of 0x1F from trail bytes
    // of 0x80 and above.
    return b >= 0x40 && b <= 0xFC && b != 0x7F;
}

std::uint16_t shiftJisToJis(unsigned char lead, unsigned char trail) {
    // Two rows share each lead byte; the trail decides which. Example: lead 0x81 and trail 0x40
    // give row 0x22, lowered to 0x21, and cell 0x21, so 0x2121. Lead 0x82 and trail 0xA0 give row
    // 0x24 and cell 0x22, so 0x2422.
    unsigned row = (lead - (lead <= 0x9F ? 0x70u : 0xB0u)) << 1;
    unsigned cell = 0;
    if (trail < 0x9F) {
        --row;
        cell = trail - (trail >= 0x80 ? 0x20u : 0x1Fu);
    } else {
        cell = trail - 0x7Eu;
    }
    return static_cast<std::uint16_t>(row << 8 | cell);
}

// The text in the bytes the charset carries: Shift_JIS becomes ISO-2022-JP first.
std::string transferredText(const std::string& text, const HeaderCharset& charset) {
    // Only the Iso2022Jp transfer changes the bytes; other charsets pass the text unchanged.
    return charset.transfer == HeaderTransfer::Iso2022Jp ? shiftJisToIso2022Jp(text) : text;
}

} // namespace

HeaderCharset selectHeaderCharset(const LocaleInfo& locale) {
    // Only ASCII letters are lowered. The territory is upper-cased below, as legacyCharset
    // expects.
    const std::string language = [&] {
        std::string lower;
        for (char c : locale.language) {
            lower += static_cast<char>(c >= 'A' && c <= 'Z' ? c - 'A' + 'a' : c);
        }
        return lower;
    }();
    const std::string territory = upperCase(locale.territory);
    // CJK languages get B encoding, and every other language gets Q.
    const char cjkEncoding = isCjk(language) ? 'B' : 'Q';
    // UTF-8, ASCII and unknown code sets are checked before the legacy table, so they always give
    // "UTF-8".
    if (isUtf8OrAscii(locale.codeset)) {
        return {"UTF-8", cjkEncoding, HeaderTransfer::Plain};
    }
    if (auto legacy = legacyCharset(language, territory, locale.codeset)) {
        return *legacy;
    }
    // Any other code set is used unchanged as the charset name.
    return {locale.codeset, cjkEncoding, HeaderTransfer::Plain};
}

LocaleInfo readProcessLocale() {
    const std::string name = firstLocaleVariable();
    LocaleInfo info;
    // language[_territory][.codeset][@modifier]
    const std::string base = name.substr(0, name.find('@'));
    const std::size_t dot = base.find('.');
    const std::string languageTerritory = base.substr(0, dot);
    const std::size_t underscore = languageTerritory.find('_');
    info.language = languageTerritory.substr(0, underscore);
    if (underscore != std::string::npos) {
        info.territory = languageTerritory.substr(underscore + 1);
    }
    // No locale, "C" and "POSIX" all count as English. A territory given with them is still kept.
    if (info.language.empty() || info.language == "C" || info.language == "POSIX") {
        info.language = "en";
    }
    // The C library's code set wins. The text after the dot is used only when the library reports
    // none.
    info.codeset = name.empty() ? std::string() : codesetOf(name);
    if (info.codeset.empty() && dot != std::string::npos) {
        info.codeset = base.substr(dot + 1);
    }
    return info;
}

bool needsEncodedWord(std::string_view text, std::string_view extraSpecials) {
    return std::any_of(text.begin(), text.end(),
                       [&](char c) { return forcesEncoding(c, extraSpecials); });
}

std::string encodeHeaderText(const std::string& text, std::string_view extraSpecials,
                             const HeaderCharset& charset) {
    // The conversion comes before scanning, so words are judged by the bytes actually sent. The
    // escape bytes of ISO-2022-JP are below 32, so Japanese words always force encoding.
    const std::string source = transferredText(text, charset);
    const std::string escapeSet = qEscapeSet(extraSpecials);
    std::string result;
    EncodedWordWriter writer(charset, escapeSet, result);
    const std::size_t none = std::string::npos;
    // npos means no run is open.
    std::size_t runStart = none;
    std::size_t pos = 0;
    while (pos < source.size()) {
        // Each pass takes one stretch of whitespace and the word after it.
        const std::size_t spaceStart = pos;
        while (pos < source.size() && isEncodedWordWhitespace(source[pos])) {
            ++pos;
        }
        const std::size_t wordStart = pos;
        while (pos < source.size() && !isEncodedWordWhitespace(source[pos])) {
            ++pos;
        }
        const std::string_view word = std::string_view(source).substr(wordStart, pos - wordStart);
        // When a run starts, the whitespace before it is copied literally. Inside a run,
        // whitespace stays in the run, so neighbouring words that need encoding become one encoded
        // run with their spaces inside. Example: "Grüße Jörg" becomes one run, and "Grüße an Jörg"
        // becomes two runs around " an ".
        if (needsEncodedWord(word, extraSpecials)) {
            if (runStart == none) {
                result.append(source, spaceStart, wordStart - spaceStart);
                runStart = wordStart;
            }
            continue;
        }
        // A plain word closes the run before its leading whitespace. That whitespace and the word
        // are then copied literally.
        if (runStart != none) {
            writer.write(source.substr(runStart, spaceStart - runStart));
            runStart = none;
        }
        result.append(source, spaceStart, pos - spaceStart);
    }
    if (runStart != none) {
        // A run reaching the end of the text also takes any trailing whitespace. Empty text gives
        // an empty result.
        writer.write(source.substr(runStart));
    }
    return result;
}

std::string encodeWholeHeaderText(const std::string& text, const HeaderCharset& charset,
                                  std::size_t firstWordLimit) {
    std::string result;
    // A plain double quote would make the fold take the words for a quoted string.
    const std::string escapeSet = qEscapeSet("\"");
    // The whole text becomes one run, even when it is plain ASCII. firstWordLimit leaves room on
    // the first line for what the caller puts before it.
    EncodedWordWriter(charset, escapeSet, result, firstWordLimit)
        .write(transferredText(text, charset));
    return result;
}

std::string shiftJisToIso2022Jp(std::string_view text) {
    std::string result;
    bool doubleByte = false;
    // The JIS escape is written only when leaving ASCII mode, so each double-byte stretch opens
    // once.
    const auto putJis = [&](std::uint16_t code) {
        if (!doubleByte) {
            result += kJisX0208Escape;
            doubleByte = true;
        }
        result += static_cast<char>(code >> 8);
        result += static_cast<char>(code & 0xFF);
    };
    for (std::size_t pos = 0; pos < text.size();) {
        const auto b = static_cast<unsigned char>(text[pos]);
        if (b < 0x80) {
            // An ASCII byte closes an open double-byte stretch first.
            if (doubleByte) {
                result += kAsciiEscape;
                doubleByte = false;
            }
            result += static_cast<char>(b);
            ++pos;
        } else if (b >= kFirstHalfWidth && b <= kLastHalfWidth) {
            // Half-width katakana are written as full-width JIS codes. A following sound mark may
            // be absorbed, which makes used 2.
            std::size_t used = 1;
            putJis(fullWidthKatakana(text, pos, used));
            pos += used;
        } else if (isShiftJisLead(b) && pos + 1 < text.size() &&
                   isShiftJisTrail(static_cast<unsigned char>(text[pos + 1]))) {
            putJis(shiftJisToJis(b, static_cast<unsigned char>(text[pos + 1])));
            pos += 2;
        } else {
            // Not a character of JIS X 0208: a lead byte is dropped with its trail byte, a
            // stray byte alone, so that no ASCII character after it is lost.
            const bool pair = isShiftJisPairLead(b) && pos + 1 < text.size() &&
                              isShiftJisTrail(static_cast<unsigned char>(text[pos + 1]));
            pos += pair ? 2 : 1;
        }
    }
    // The output always ends in ASCII mode, so the text after it starts from a known state.
    if (doubleByte) {
        result += kAsciiEscape;
    }
    return result;
}

} // namespace serienmail::mime
