/*
 * Answers every prompt without showing anything and returns the refusing answer: false, No,
 * nothing chosen, Rejected or Close. Each prompt leaves one line on the stream given at
 * construction, made of the kind of box, ": " and the text folded by oneLine, and writeLine writes
 * that line as UTF-8 and flushes it.
 */
#include "ui/QuietPrompter.h"

#include "merge/MailMergeRun.h"
#include "merge/TextCodec.h"
#include "ui/RunSummaryDialog.h"

#include <QDialog>
#include <QRegularExpression>
#include <ostream>

namespace serienmail::ui {

namespace {

// A list of many bad rows or a huge server reply must not become a line nobody can read.
constexpr int kMaxLineLength = 4000;

} // namespace

QuietPrompter::QuietPrompter(std::ostream& out) : out_(out) {}

bool QuietPrompter::confirm(const QString& question) {
    writeLine("Frage, beantwortet mit Nein", question);
    return false;
}

void QuietPrompter::warning(const QString& text) {
    writeLine("Warnung", text);
}

void QuietPrompter::showError(const QString& text) {
    writeLine("Fehler", text);
}

std::optional<QString> QuietPrompter::openFile(const QString&, const QString& title, FileFilter) {
    writeLine("Keine Datei gewählt", title);
    return std::nullopt;
}

std::optional<QString> QuietPrompter::saveFile(const QString&, const QString& title) {
    writeLine("Keine Datei gewählt", title);
    return std::nullopt;
}

std::optional<QString> QuietPrompter::chooseFolder(const QString& title) {
    writeLine("Kein Ordner gewählt", title);
    return std::nullopt;
}

int QuietPrompter::runModal(QDialog& dialog) {
    writeLine("Dialog nicht gezeigt", dialog.windowTitle());
    return QDialog::Rejected;
}

Prompter::Reply QuietPrompter::askYesNoCancel(const QString& question) {
    writeLine("Frage, beantwortet mit Nein", question);
    return Reply::No;
}

RunSummaryChoice QuietPrompter::showRunSummary(const merge::RunSummary& summary) {
    writeLine("Ergebnis", RunSummaryDialog::countsText(summary));
    return RunSummaryChoice::Close;
}

QString QuietPrompter::oneLine(const QString& text) {
    // CR and LF split separately, so "\r\n" leaves an empty piece that the emptiness test drops.
    // For example, "Fehler\r\n Zeile 2\n" becomes "Fehler | Zeile 2".
    static const QRegularExpression lineBreaks(QStringLiteral("[\\r\\n\\x{2028}\\x{2029}]"));
    QStringList lines;
    for (QString line : text.split(lineBreaks)) {
        // Tabs and other control characters turn into blanks before trimming, so one at either end
        // of a piece vanishes.
        for (QChar& c : line)
            if (c.category() == QChar::Other_Control)
                c = u' ';
        line = line.trimmed();
        if (!line.isEmpty())
            lines << line;
    }
    // The joined line is held to kMaxLineLength through merge::shortened.
    return merge::shortened(lines.join(QStringLiteral(" | ")), kMaxLineLength);
}

// The whole line in one write, so that lines of several programs on one stream stay whole.
void QuietPrompter::writeLine(const char* kind, const QString& text) {
    const QByteArray line =
        (QString::fromUtf8(kind) + QStringLiteral(": ") + oneLine(text) + u'\n').toUtf8();
    out_.write(line.constData(), line.size());
    // Flushed at once, so each line reaches the stream as soon as its prompt happens.
    out_.flush();
}

} // namespace serienmail::ui
