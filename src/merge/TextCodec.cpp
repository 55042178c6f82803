/*
 * Decodes bytes from text files as UTF-8 or, when that fails anywhere, as Windows-1252 through a
 * table. It encodes text back as UTF-8 with CR LF line ends. Other helpers normalise line ends to
 * LF, split lines, trim blanks and controls, and shorten text without splitting a surrogate pair.
 */
#include "merge/TextCodec.h"

#include <QStringDecoder>
#include <array>

namespace serienmail::merge {

namespace {

// Windows-1252 at 0x80..0x9F; the five bytes it leaves undefined keep their own code point, as
// Windows itself decodes them. Every other byte is the Latin-1 code point of the same value.
constexpr std::array<char16_t, 32> kCp1252High = {
    0x20AC, 0x0081, 0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021, 0x02C6, 0x2030, 0x0160,
    0x2039, 0x0152, 0x008D, 0x017D, 0x008F, 0x0090, 0x2018, 0x2019, 0x201C, 0x201D, 0x2022,
    0x2013, 0x2014, 0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0x009D, 0x017E, 0x0178};

constexpr unsigned char kCp1252HighFirst = 0x80;

QString decodeWindows1252(const QByteArray& bytes) {
    QString text;
    text.reserve(bytes.size());
    for (char ch : bytes) {
        auto c = static_cast<unsigned char>(ch);
        // kCp1252HighFirst plus the table's 32 entries ends the range, so only bytes 0x80 to 0x9F
        // go through the table.
        bool high = c >= kCp1252HighFirst && c < kCp1252HighFirst + kCp1252High.size();
        text += QChar(high ? kCp1252High[c - kCp1252HighFirst] : char16_t(c));
    }
    return text;
}

const QByteArray kUtf8Bom("\xEF\xBB\xBF");

// Only code points up to U+0020 count, so trimming keeps DEL and U+0080 to U+009F.
bool isBlankOrControl(QChar c) {
    return c.unicode() <= 0x20;
}

} // namespace

bool isValidUtf8(const QByteArray& bytes) {
    // Stateless keeps no input for a later call, so a sequence cut off at the end counts as an
    // error.
    QStringDecoder decoder(QStringConverter::Utf8, QStringConverter::Flag::Stateless);
    QString ignored = decoder.decode(bytes);
    return !decoder.hasError();
}

QString decodeText(const QByteArray& bytes) {
    // ConvertInitialBom keeps a leading byte-order mark as U+FEFF. On any error the whole input is
    // decoded again as Windows-1252: one stray 0xE4 byte makes every byte one character.
    QStringDecoder decoder(QStringConverter::Utf8, QStringConverter::Flag::Stateless |
                                                       QStringConverter::Flag::ConvertInitialBom);
    QString text = decoder.decode(bytes);
    return decoder.hasError() ? decodeWindows1252(bytes) : text;
}

QString decodeTextDroppingBom(const QByteArray& bytes) {
    return decodeText(bytes.startsWith(kUtf8Bom) ? bytes.mid(kUtf8Bom.size()) : bytes);
}

QString withLineFeeds(const QString& text) {
    QString result = text;
    // CR LF goes first; replacing lone CRs first would turn each CR LF into two line ends.
    result.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
    result.replace(u'\r', u'\n');
    return result;
}

QByteArray encodeWithCrLf(const QString& text) {
    QString crLf = withLineFeeds(text);
    crLf.replace(u'\n', QStringLiteral("\r\n"));
    return crLf.toUtf8();
}

QStringList splitLines(const QString& text) {
    QStringList lines;
    qsizetype start = 0;
    const qsizetype size = text.size();
    for (qsizetype i = 0; i < size; ++i) {
        QChar c = text[i];
        if (c != u'\r' && c != u'\n')
            continue;
        lines.append(text.mid(start, i - start));
        // A CR directly followed by LF ends only one line: a CR LF b gives "a" and "b", while a LF
        // LF b gives "a", "" and "b".
        if (c == u'\r' && i + 1 < size && text[i + 1] == u'\n')
            ++i;
        start = i + 1;
    }
    if (start < size)
        lines.append(text.mid(start));
    return lines;
}

QString trimBlanksAndControls(const QString& text) {
    qsizetype first = 0;
    qsizetype last = text.size();
    while (first < last && isBlankOrControl(text[first]))
        ++first;
    while (last > first && isBlankOrControl(text[last - 1]))
        --last;
    return text.mid(first, last - first);
}

QString shortened(const QString& text, qsizetype maxLength) {
    if (text.size() <= maxLength)
        return text;
    QString kept = text.left(maxLength);
    // maxLength counts UTF-16 units. A cut right after a high surrogate drops it, so the result
    // then keeps maxLength minus one units before the ellipsis.
    if (!kept.isEmpty() && kept.back().isHighSurrogate())
        kept.chop(1);
    return kept + QChar(0x2026);
}

} // namespace serienmail::merge
