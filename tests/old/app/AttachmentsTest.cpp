/*
 * Drives the main window's attachment list and message-body commands through WindowTest, with
 * prompter answering file dialogs and confirmations and recording what was asked and which errors
 * were shown. Answers are queued before a click, and the recorded requests are checked after. Each
 * attachment appears both as a row in lvFiles and as a part of IdMsgSend, and the two must stay in
 * step through adds and deletes. Body files load with any line end as a line break and save with
 * CRLF; failures are reported and the editor text stays.
 */
#include "WindowFixture.h"

#include <QPlainTextEdit>
#include <QPushButton>
#include <QToolButton>
#include <QTreeWidget>

class AttachmentsTest : public WindowTest {
protected:
    QStringList rows() {
        QStringList result;
        // The first column of each top-level item holds the file path.
        for (int i = 0; i < ui().lvFiles->topLevelItemCount(); ++i)
            result << ui().lvFiles->topLevelItem(i)->text(0);
        return result;
    }
    QStringList parts() {
        QStringList result;
        for (std::size_t i = 0; i < window->IdMsgSend.Parts.Count(); ++i)
            result << QString::fromStdString(
                dynamic_cast<TIdAttachment&>(window->IdMsgSend.Parts[i]).FileName);
        return result;
    }
    void attach(const QString& file) {
        // The answer is queued first because the click asks the prompter for a file.
        prompter.answerOpen(file);
        ui().btnAttachment->click();
    }
    void selectRow(int row) { ui().lvFiles->setCurrentItem(ui().lvFiles->topLevelItem(row)); }
};

TEST_F(AttachmentsTest, SameFileTwiceGivesTwoAttachments) {
    start();
    const QString file = write("plan.pdf", "%PDF");
    attach(file);
    attach(file);
    // The same path twice is not merged: it gives two rows and two parts.
    EXPECT_EQ(rows(), (QStringList{file, file}));
    EXPECT_EQ(parts(), (QStringList{file, file}));
    ASSERT_EQ(prompter.openRequests.size(), 2u);
    EXPECT_EQ(prompter.openRequests[0].title, QStringLiteral("Anhang einfügen"));
    EXPECT_EQ(prompter.openRequests[0].filterIndex, 3);
}

TEST_F(AttachmentsTest, CancelledPickAddsNothing) {
    start();
    prompter.answerOpen(std::nullopt);
    // The handler is called directly instead of through the button; both routes are covered.
    window->btnAttachmentClick();
    EXPECT_TRUE(rows().isEmpty());
    EXPECT_EQ(window->IdMsgSend.Parts.Count(), 0u);
}

TEST_F(AttachmentsTest, DeletingTheMiddleKeepsTheOthersInOrder) {
    start();
    const QString a = write("a.pdf", "A"), b = write("b.pdf", "B"), c = write("c.pdf", "C");
    attach(a);
    attach(b);
    attach(c);
    selectRow(1);
    prompter.answerConfirm(true);
    ui().Button1->click();
    // The confirmation names the selected middle file b.
    EXPECT_EQ(prompter.questions,
              QStringList{QStringLiteral("Wollen Sie die Datei \"%1\" wirklich löschen?").arg(b)});
    EXPECT_EQ(rows(), (QStringList{a, c}));
    EXPECT_EQ(parts(), (QStringList{a, c}));
    // Deleting removes only the attachment; the file on disk keeps its content.
    EXPECT_EQ(TempDir::read(b.toStdString()), "B") << "the file itself stays";
}

TEST_F(AttachmentsTest, AnsweringNoKeepsEverything) {
    start();
    const QString a = write("a.pdf", "A"), b = write("b.pdf", "B");
    attach(a);
    attach(b);
    selectRow(0);
    prompter.answerConfirm(false);
    window->Button1Click();
    EXPECT_EQ(rows(), (QStringList{a, b}));
    EXPECT_EQ(parts(), (QStringList{a, b}));
}

TEST_F(AttachmentsTest, DeleteWithoutSelectionDoesNothing) {
    start();
    attach(write("a.pdf", "A"));
    ui().lvFiles->clearSelection();
    window->Button1Click();
    // Without a selection nothing is asked and nothing removed.
    EXPECT_TRUE(prompter.questions.isEmpty());
    EXPECT_EQ(parts().size(), 1);
}

using BodyCommandsTest = WindowTest;

TEST_F(BodyCommandsTest, LoadTurnsEveryLineEndIntoALineAndSaveWritesCrLf) {
    start();
    prompter.answerOpen(write("in.txt", "eins\nzwei\rdrei\r\nvier"));
    ui().Nachrichtffnen1->trigger();
    ASSERT_EQ(prompter.openRequests.size(), 1u);
    EXPECT_EQ(prompter.openRequests[0].title, QStringLiteral("Nachricht öffnen"));
    EXPECT_EQ(prompter.openRequests[0].filterIndex, 1);
    // LF, CR and CRLF each end a line; the last line without an end is kept.
    EXPECT_EQ(ui().Memo->toPlainText(), QStringLiteral("eins\nzwei\ndrei\nvier"));

    prompter.answerSave(path("out.txt"));
    ui().btnbodysave->click();
    EXPECT_EQ(prompter.saveTitles, QStringList{QStringLiteral("Nachricht speichern")});
    // Saving joins lines with CRLF and adds none after the last line.
    EXPECT_EQ(read("out.txt"), "eins\r\nzwei\r\ndrei\r\nvier");
}

TEST_F(BodyCommandsTest, SavedTextLoadsBackUnchanged) {
    start();
    // The body has an empty line, a 300-character run and a final line break, all of which must
    // survive save and load.
    const QString body = QStringLiteral("Liebe Grüße,\n\nein sehr langer Satz ") +
                         QString(300, QLatin1Char('x')) + QStringLiteral("\nEnde\n");
    ui().Memo->setPlainText(body);
    prompter.answerSave(path("rund.txt"));
    window->Speichern1Click();
    ui().Memo->clear();
    prompter.answerOpen(path("rund.txt"));
    window->Nachrichtffnen1Click();
    EXPECT_EQ(ui().Memo->toPlainText(), body);
}

TEST_F(BodyCommandsTest, EmptyEditorSavesAnEmptyFile) {
    start();
    prompter.answerSave(path("leer.txt"));
    window->Speichern1Click();
    // An empty editor still writes a file, which reads back empty.
    EXPECT_EQ(read("leer.txt"), "");
}

TEST_F(BodyCommandsTest, FileErrorsAreReportedAndTheEditorKeepsItsText) {
    start();
    ui().Memo->setPlainText(QStringLiteral("bleibt"));
    const QString missing = path("fehlt.txt");
    const QString uncreatable = unwritableDir() + QStringLiteral("/x.txt");
    // The prompter's answers chain; the open answer is used by the first dialog and the save
    // answer by the second.
    prompter.answerOpen(missing).answerSave(uncreatable);
    ui().btnBodyopen->click();
    ui().btnbodysave->click();
    EXPECT_EQ(
        prompter.errors,
        (QStringList{QStringLiteral("Datei %1 kann nicht geöffnet werden.").arg(missing),
                     QStringLiteral("Datei %1 kann nicht erstellt werden.").arg(uncreatable)}));
    EXPECT_EQ(ui().Memo->toPlainText(), QStringLiteral("bleibt"));
}

TEST_F(BodyCommandsTest, CancelledDialogsChangeNothing) {
    start();
    ui().Memo->setPlainText(QStringLiteral("bleibt"));
    // nullopt answers a dialog as cancelled.
    prompter.answerOpen(std::nullopt).answerSave(std::nullopt);
    window->Nachrichtffnen1Click();
    window->Speichern1Click();
    EXPECT_EQ(ui().Memo->toPlainText(), QStringLiteral("bleibt"));
}
