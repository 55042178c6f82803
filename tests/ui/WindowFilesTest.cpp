/*
 * Checks two parts of the window's file handling: each dialog kind starts in the folder last used
 * for that kind, even after a restart, and closing with an unsaved body asks whether to save it.
 * The scripted prompter answers dialogs and the three-way question, and each reply must be queued
 * before the action that uses it. A last test shows that the automatic /sofort send closes the
 * window by itself with exit code 0, without asking about typed text.
 */
#include "WindowFixture.h"

#include <QAction>
#include <QDir>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QToolButton>

namespace {

// The exact question text the close tests expect in threeWayQuestions.
const QString kSaveQuestion =
    QStringLiteral("Der Nachrichtentext wurde geändert. Wollen Sie ihn vor dem Beenden speichern?");

} // namespace

// Each kind of file dialog opens in the folder last used for that kind, also after a restart.
class FileFolderTest : public WindowTest {
protected:
    // Creates the folder, and any missing parents, under the program folder and returns its path;
    // a folder that already exists is accepted.
    QString folder(const char* name) {
        const QString made = programDir() + QLatin1Char('/') + QLatin1String(name);
        QDir().mkpath(made);
        return made;
    }
    // The folder handed to the latest open dialog; it needs at least one recorded open request.
    QString lastOpenFolder() const { return prompter.openRequests.back().folder; }
};

TEST_F(FileFolderTest, DialogsOpenWhereTheirKindWasLastUsed) {
    const QString lists = folder("Listen");
    const QString texts = folder("Texte");
    const QString files = folder("Anhaenge");
    write("Listen/liste.csv", "A;;a@example.com;w\r\n");
    write("Texte/brief.txt", "Hallo");
    write("Anhaenge/plan.pdf", "P");
    start();

    prompter.answerOpen(lists + QStringLiteral("/liste.csv"));
    the<QAction>("openListAction").trigger();
    // The first open of any kind: nothing is remembered yet, so the dialog gets an empty folder.
    EXPECT_EQ(lastOpenFolder(), QString()) << "nothing used yet";
    prompter.answerOpen(texts + QStringLiteral("/brief.txt"));
    the<QAction>("openBodyAction").trigger();
    prompter.answerOpen(files + QStringLiteral("/plan.pdf"));
    the<QPushButton>("addAttachmentButton").click();

    // Cancelled dialogs are enough to read the folder each kind would start in.
    prompter.answerOpen(std::nullopt);
    the<QAction>("openListAction").trigger();
    EXPECT_EQ(lastOpenFolder(), lists);
    prompter.answerOpen(std::nullopt);
    the<QToolButton>("openBodyButton").click();
    EXPECT_EQ(lastOpenFolder(), texts);
    prompter.answerSave(std::nullopt);
    the<QAction>("saveBodyAction").trigger();
    // Saving the body uses the same folder as opening a text.
    EXPECT_EQ(prompter.saveFolders.back(), texts);
    prompter.answerOpen(std::nullopt);
    the<QPushButton>("addAttachmentButton").click();
    EXPECT_EQ(lastOpenFolder(), files);
    prompter.answerOpen(std::nullopt);
    the<QAction>("openConfigAction").trigger();
    // Configurations keep their own folder, still empty because only lists, texts and attachments
    // were used.
    EXPECT_EQ(lastOpenFolder(), QString()) << "no configuration was opened yet";

    ASSERT_TRUE(window->close());
    // A new window on the same program folder, so the remembered folders must come from what the
    // first window stored there.
    restart();
    prompter.answerOpen(std::nullopt);
    the<QAction>("openListAction").trigger();
    EXPECT_EQ(lastOpenFolder(), lists);
    prompter.answerOpen(std::nullopt);
    the<QAction>("openBodyAction").trigger();
    EXPECT_EQ(lastOpenFolder(), texts);
}

// Closing with a changed body asks whether to save it: "Ja" saves and closes, "Nein" closes,
// "Abbrechen" (or a save dialog that is cancelled) keeps the window. An unchanged or saved
// body closes without a question.
class CloseWithChangedBodyTest : public WindowTest {
protected:
    void SetUp() override {
        start();
        window->show();
        // Typing marks the document as modified; the ASSERT makes sure every close test starts
        // from a changed body.
        body().insertPlainText(QStringLiteral("Neuer Text"));
        ASSERT_TRUE(body().document()->isModified());
    }
    QPlainTextEdit& body() { return the<QPlainTextEdit>("bodyEdit"); }
};

TEST_F(CloseWithChangedBodyTest, AbbrechenKeepsTheWindow) {
    prompter.answerYesNoCancel(ScriptedPrompter::Reply::Cancel);
    EXPECT_FALSE(window->close());
    EXPECT_EQ(prompter.threeWayQuestions, QStringList{kSaveQuestion});
    EXPECT_TRUE(window->isVisible());
}

TEST_F(CloseWithChangedBodyTest, NeinClosesWithoutSaving) {
    prompter.answerYesNoCancel(ScriptedPrompter::Reply::No);
    EXPECT_TRUE(window->close());
    EXPECT_TRUE(prompter.saveTitles.isEmpty());
}

TEST_F(CloseWithChangedBodyTest, JaSavesAndCloses) {
    // Yes, then a save dialog answered with brief.txt; the file must then hold exactly the typed
    // text.
    prompter.answerYesNoCancel(ScriptedPrompter::Reply::Yes).answerSave(path("brief.txt"));
    EXPECT_TRUE(window->close());
    // The close goes through because the save succeeded.
    EXPECT_EQ(read("brief.txt"), "Neuer Text");
}

TEST_F(CloseWithChangedBodyTest, JaWithACancelledSaveKeepsTheWindow) {
    prompter.answerYesNoCancel(ScriptedPrompter::Reply::Yes).answerSave(std::nullopt);
    EXPECT_FALSE(window->close());
    EXPECT_TRUE(window->isVisible());
}

TEST_F(CloseWithChangedBodyTest, ASavedBodyClosesWithoutAQuestion) {
    // A successful save clears the modified state, so the later close has nothing to ask.
    prompter.answerSave(path("brief.txt"));
    the<QAction>("saveBodyAction").trigger();
    EXPECT_TRUE(window->close());
    EXPECT_TRUE(prompter.threeWayQuestions.isEmpty());
}

// The automatic send closes the window by itself; nobody is asked about the text.
TEST_F(WindowTest, TheAutomaticSendClosesWithoutAskingAboutTheBody) {
    // A minimal Mail.ini with only a server and a subject, used for the automatic send.
    write("Mail.ini", "[Smtp]\r\nServerName=127.0.0.1\r\n[Email]\r\nSubject=Rundbrief\r\n");
    start({QStringLiteral("/sofort")});
    the<QPlainTextEdit>("bodyEdit").insertPlainText(QStringLiteral("getippt"));
    window->show();
    // Waits up to the default 30 seconds for the window to hide itself after the run.
    ASSERT_TRUE(waitFor([this] { return !window->isVisible(); }));
    EXPECT_TRUE(prompter.threeWayQuestions.isEmpty());
    // Exit code 0 here, compared with 2 after a start-up error.
    EXPECT_EQ(window->exitCode(), 0);
}
