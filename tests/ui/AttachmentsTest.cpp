/*
 * Drives the main window through its widgets to add and remove attachments and to load and save
 * the message body. ScriptedPrompter stands in for every dialog. A test sets the answer before the
 * click that asks, with std::nullopt for a cancelled file dialog, then checks what was asked in
 * openRequests, saveTitles, questions and errors. Attachment checks look both at the list widget
 * and at window->attachments(), so the two must stay in step.
 */
#include "WindowFixture.h"

#include <QAction>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QToolButton>
#include <QTreeWidget>

class AttachmentsTest : public WindowTest {
protected:
    void SetUp() override { start(); }

    QTreeWidget& list() { return the<QTreeWidget>("attachmentList"); }
    // Takes column 0 of each top-level item, top to bottom, which holds the full path as attached.
    QStringList rows() {
        QStringList result;
        for (int i = 0; i < list().topLevelItemCount(); ++i)
            result << list().topLevelItem(i)->text(0);
        return result;
    }
    // The open answer is set first because the button asks for the file during the click.
    void attach(const QString& file) {
        prompter.answerOpen(file);
        the<QPushButton>("addAttachmentButton").click();
    }
    // Removal works on the current item, so this sets it the way a user's click would.
    void selectRow(int row) { list().setCurrentItem(list().topLevelItem(row)); }
    void removeSelected() { the<QPushButton>("removeAttachmentButton").click(); }
};

// Duplicates are not merged: the same path attached twice gives two rows and two entries.
TEST_F(AttachmentsTest, SameFileTwiceGivesTwoAttachments) {
    const QString file = write("plan.pdf", "%PDF");
    attach(file);
    attach(file);
    EXPECT_EQ(rows(), (QStringList{file, file}));
    EXPECT_EQ(window->attachments(), (QStringList{file, file}));
    ASSERT_EQ(prompter.openRequests.size(), 2u);
    EXPECT_EQ(prompter.openRequests[0].title, QStringLiteral("Anhang einfügen"));
    EXPECT_EQ(prompter.openRequests[0].filter, ScriptedPrompter::FileFilter::All);
}

TEST_F(AttachmentsTest, CancelledPickAddsNothing) {
    prompter.answerOpen(std::nullopt);
    the<QPushButton>("addAttachmentButton").click();
    EXPECT_TRUE(rows().isEmpty());
    EXPECT_TRUE(window->attachments().isEmpty());
}

TEST_F(AttachmentsTest, DeletingTheMiddleKeepsTheOthersInOrder) {
    const QString a = write("a.pdf", "A"), b = write("b.pdf", "B"), c = write("c.pdf", "C");
    attach(a);
    attach(b);
    attach(c);
    // Row 1 is b, and the question quotes its full path. Removal only drops it from the list and
    // leaves the file on disk.
    selectRow(1);
    prompter.answerConfirm(true);
    removeSelected();
    EXPECT_EQ(prompter.questions,
              QStringList{QStringLiteral("Wollen Sie die Datei \"%1\" wirklich löschen?").arg(b)});
    EXPECT_EQ(rows(), (QStringList{a, c}));
    EXPECT_EQ(window->attachments(), (QStringList{a, c}));
    EXPECT_EQ(TempDir::read(b.toStdString()), "B") << "the file itself stays";
}

TEST_F(AttachmentsTest, AnsweringNoKeepsEverything) {
    const QString a = write("a.pdf", "A"), b = write("b.pdf", "B");
    attach(a);
    attach(b);
    selectRow(0);
    prompter.answerConfirm(false);
    removeSelected();
    EXPECT_EQ(rows(), (QStringList{a, b}));
    EXPECT_EQ(window->attachments(), (QStringList{a, b}));
}

TEST_F(AttachmentsTest, DeleteWithoutSelectionDoesNothing) {
    attach(write("a.pdf", "A"));
    // With no row selected, the button must neither ask nor remove anything.
    list().clearSelection();
    removeSelected();
    EXPECT_TRUE(prompter.questions.isEmpty());
    EXPECT_EQ(window->attachments().size(), 1);
}

class BodyCommandsTest : public WindowTest {
protected:
    void SetUp() override { start(); }
    QPlainTextEdit& body() { return the<QPlainTextEdit>("bodyEdit"); }
    void openBody() { the<QAction>("openBodyAction").trigger(); }
    void saveBody() { the<QAction>("saveBodyAction").trigger(); }
};

// LF, a lone CR and CR LF each end one line on load. Save joins the lines with CR LF and adds none
// after the last, as the file had none.
TEST_F(BodyCommandsTest, LoadTurnsEveryLineEndIntoALineAndSaveWritesCrLf) {
    prompter.answerOpen(write("in.txt", "eins\nzwei\rdrei\r\nvier"));
    openBody();
    ASSERT_EQ(prompter.openRequests.size(), 1u);
    EXPECT_EQ(prompter.openRequests[0].title, QStringLiteral("Nachricht öffnen"));
    EXPECT_EQ(prompter.openRequests[0].filter, ScriptedPrompter::FileFilter::Text);
    EXPECT_EQ(body().toPlainText(), QStringLiteral("eins\nzwei\ndrei\nvier"));

    prompter.answerSave(path("out.txt"));
    // The tool button is clicked here and the action elsewhere, and both must reach the same save
    // dialog and title.
    the<QToolButton>("saveBodyButton").click();
    EXPECT_EQ(prompter.saveTitles, QStringList{QStringLiteral("Nachricht speichern")});
    EXPECT_EQ(read("out.txt"), "eins\r\nzwei\r\ndrei\r\nvier");
}

TEST_F(BodyCommandsTest, SavedTextLoadsBackUnchanged) {
    // A 300-character line, umlauts and a final line break must survive save and load with no
    // wrapping or trimming.
    const QString text = QStringLiteral("Liebe Grüße,\n\nein sehr langer Satz ") +
                         QString(300, QLatin1Char('x')) + QStringLiteral("\nEnde\n");
    body().setPlainText(text);
    prompter.answerSave(path("rund.txt"));
    saveBody();
    body().clear();
    prompter.answerOpen(path("rund.txt"));
    openBody();
    EXPECT_EQ(body().toPlainText(), text);
}

TEST_F(BodyCommandsTest, EmptyEditorSavesAnEmptyFile) {
    prompter.answerSave(path("leer.txt"));
    saveBody();
    // Empty text writes zero bytes, not a lone CR LF.
    EXPECT_EQ(read("leer.txt"), "");
}

TEST_F(BodyCommandsTest, FileErrorsAreReportedAndTheEditorKeepsItsText) {
    body().setPlainText(QStringLiteral("bleibt"));
    const QString missing = path("fehlt.txt");
    // Each failed click adds one error, in click order: the missing file for open and a path under
    // unwritableDir for save.
    const QString uncreatable = unwritableDir() + QStringLiteral("/x.txt");
    prompter.answerOpen(missing).answerSave(uncreatable);
    the<QToolButton>("openBodyButton").click();
    the<QToolButton>("saveBodyButton").click();
    EXPECT_EQ(
        prompter.errors,
        (QStringList{QStringLiteral("Datei %1 kann nicht geöffnet werden.").arg(missing),
                     QStringLiteral("Datei %1 kann nicht erstellt werden.").arg(uncreatable)}));
    EXPECT_EQ(body().toPlainText(), QStringLiteral("bleibt"));
}

TEST_F(BodyCommandsTest, CancelledDialogsChangeNothing) {
    body().setPlainText(QStringLiteral("bleibt"));
    // Both dialogs are cancelled, so neither load nor save may touch the editor.
    prompter.answerOpen(std::nullopt).answerSave(std::nullopt);
    openBody();
    saveBody();
    EXPECT_EQ(body().toPlainText(), QStringLiteral("bleibt"));
}
