/*
 * Checks that QuietPrompter answers every prompt with the choice that changes nothing and writes
 * exactly one prefixed line per prompt to the stream it is given, and that oneLine flattens and
 * shortens texts for those lines.
 */
#include "ui/QuietPrompter.h"
#include "merge/MailMergeRun.h"
#include "ui/RunSummaryDialog.h"

#include <QDialog>
#include <gtest/gtest.h>
#include <sstream>
#include <stdexcept>
#include <utility>
#include <vector>

using serienmail::ui::Prompter;
using serienmail::ui::QuietPrompter;
using serienmail::ui::RunSummaryChoice;

namespace {

// Every prompt gives the answer that changes nothing and leaves exactly one line behind.
TEST(QuietPrompter, EveryPromptIsOneLineAndTheCautiousAnswer) {
    std::ostringstream out;
    QuietPrompter prompter(out);
    QDialog dialog;
    dialog.setWindowTitle(QStringLiteral("SMTP-Einstellungen"));
    serienmail::merge::RunSummary summary;
    summary.sent = 3;
    summary.total = 5;
    // One failed and one skipped row give the counts 1 and 1 in the result line, beside 3 sent of
    // 5 in total.
    summary.failedRows = {2};
    summary.skippedRows = {4};

    EXPECT_FALSE(prompter.confirm(QStringLiteral("Wollen Sie wirklich keinen Betreff der "
                                                 "E-mail eingeben?")));
    // The CRLF in the warning becomes " | ", and the error line below gains a closing full stop.
    prompter.warning(QStringLiteral("Fehlerhafte Mailadresse in Zeile 1\r\nZeile 4: kein @"));
    prompter.error(QStringLiteral("Verbindung abgelehnt"));
    EXPECT_FALSE(prompter.openFile(QString(), QStringLiteral("Verteiler öffnen"),
                                   Prompter::FileFilter::Csv));
    EXPECT_FALSE(prompter.saveFile(QString(), QStringLiteral("Nachricht speichern")));
    EXPECT_FALSE(prompter.chooseFolder(QStringLiteral("Ordner für die Vorschau")));
    // The dialog is never shown; its window title is what the line names.
    EXPECT_EQ(prompter.runModal(dialog), QDialog::Rejected);
    EXPECT_FALSE(dialog.isVisible());
    EXPECT_EQ(prompter.askYesNoCancel(QStringLiteral("Änderungen speichern?")),
              Prompter::Reply::No);
    EXPECT_EQ(prompter.showRunSummary(summary), RunSummaryChoice::Close);

    EXPECT_EQ(
        QString::fromStdString(out.str()),
        QStringLiteral("Frage, beantwortet mit Nein: Wollen Sie wirklich keinen Betreff der E-mail "
                       "eingeben?\n"
                       "Warnung: Fehlerhafte Mailadresse in Zeile 1 | Zeile 4: kein @\n"
                       "Fehler: Verbindung abgelehnt.\n"
                       "Keine Datei gewählt: Verteiler öffnen\n"
                       "Keine Datei gewählt: Nachricht speichern\n"
                       "Kein Ordner gewählt: Ordner für die Vorschau\n"
                       "Dialog nicht gezeigt: SMTP-Einstellungen\n"
                       "Frage, beantwortet mit Nein: Änderungen speichern?\n"
                       "Ergebnis: 3 von 5 gesendet, 1 fehlgeschlagen, 1 übersprungen\n"));
}

// An error that escapes a command ends up on the stream like every other box.
TEST(QuietPrompter, AnEscapedErrorIsALine) {
    std::ostringstream out;
    QuietPrompter prompter(out);
    // showingErrors returns false when the callable throws, and writes the exception text as an
    // error line.
    EXPECT_FALSE(
        prompter.showingErrors([] { throw std::runtime_error("Datei x nicht gefunden"); }));
    EXPECT_EQ(out.str(), "Fehler: Datei x nicht gefunden.\n");
}

TEST(QuietPrompter, TextsBecomeOneLine) {
    // Each pair is input and expected line: breaks of any kind become " | ", blank or
    // whitespace-only lines and outer spaces vanish, tabs and control characters become spaces,
    // and U+0085 counts as a control character rather than a break. The \x01 and \x7f escapes end
    // their literals because a following c or d would be read as more hex digits.
    const std::vector<std::pair<QString, QString>> cases = {
        {"eine Zeile", "eine Zeile"},
        {"a\r\nb\nc\rd", "a | b | c | d"},
        {"\r\n  a  \r\n\r\n \t \r\nb\r\n", "a | b"},
        {"a\tb\x01"
         "c\x7f"
         "d",
         "a b c d"},
        {QStringLiteral("a\u2028b\u2029c\u0085d"), "a | b | c d"},
        {"", ""},
        {"\r\n\r\n", ""}};
    for (const auto& [text, line] : cases)
        EXPECT_EQ(QuietPrompter::oneLine(text), line) << text.toStdString();
}

// A list of thousands of bad rows or a huge reply stays a line one can read; a character
// outside the basic plane is never cut in half.
TEST(QuietPrompter, AHugeTextIsCut) {
    // 100000 characters come back under 4100 UTF-16 units, ending in an ellipsis.
    const QString line = QuietPrompter::oneLine(QString(100000, u'x'));
    EXPECT_LT(line.size(), 4100);
    EXPECT_TRUE(line.endsWith(QStringLiteral("x…")));
    QString emoji;
    for (int i = 0; i < 3000; ++i)
        emoji += QStringLiteral("\U0001F600");
    const QString cut = QuietPrompter::oneLine(emoji);
    // The cut lands between whole surrogate pairs, so the last emoji stays intact before the
    // ellipsis.
    EXPECT_TRUE(cut.endsWith(QStringLiteral("\U0001F600…")));
    EXPECT_TRUE(cut.isValidUtf16());
}

} // namespace
