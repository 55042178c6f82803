/*
 * These tests cover the main window's sender-profile drop-down through the WindowTest fixture.
 * Each test gets a Mail.ini with three profiles under [Email-Profil], with keys prefixed by the
 * profile index (name, e, r), and a starting sender under [Email]. The test picks an entry through
 * pick, then checks the listed items, the edtfrom and edtreal fields, window->senderEmail and the
 * sAbsender caption, which reads "realname / email". Further tests check that profiles always come
 * from Mail.ini even when /INI: names another file, and which focus-outs commit edited sender
 * fields.
 */
#include "WindowFixture.h"

#include <QComboBox>
#include <QCoreApplication>
#include <QFocusEvent>
#include <QLabel>
#include <QLineEdit>

namespace {

// Profile 2 has no "2r" key, so LaterPicksKeepEveryProfile can check that a missing real name
// gives an empty field.
const std::string ThreeProfiles = "[Email-Profil]\r\n"
                                  "0name=Büro\r\n0e=buero@example.com\r\n0r=Max im Büro\r\n"
                                  "1name=Privat\r\n1e=max@example.org\r\n1r=Max Muster\r\n"
                                  "2name=Verein\r\n2e=verein@example.net\r\n";

} // namespace

class ProfilesTest : public WindowTest {
protected:
    // Only the files are written here. Each test calls start() itself, so it can add files or
    // command-line arguments first.
    void SetUp() override {
        write("Mail.ini", ThreeProfiles + "[Email]\r\nPersonalEmail=start@example.com\r\n"
                                          "Realname=Start\r\n");
    }

    // What a pick in the drop-down does: the selection moves, then the list reports it.
    void pick(int index) {
        // activated is emitted by hand because setCurrentIndex alone emits only
        // currentIndexChanged. In Qt, activated is sent only for user interaction.
        ui().selEmailProfil->setCurrentIndex(index);
        emit ui().selEmailProfil->activated(index);
    }

    // This collects the visible entries, so a test can check that the prompt entry is gone and
    // every profile is still listed.
    QStringList items() {
        QStringList result;
        for (int i = 0; i < ui().selEmailProfil->count(); ++i)
            result << ui().selEmailProfil->itemText(i);
        return result;
    }
};

// After picking index 1, the pending-prompt flag is cleared and exactly the three profile names
// remain. The fields and sender come from 1e and 1r.
TEST_F(ProfilesTest, PickLoadsTheProfileAndRemovesThePrompt) {
    start();
    pick(1);
    EXPECT_FALSE(window->profilPlaceholderPending);
    EXPECT_EQ(items(), (QStringList{QStringLiteral("Büro"), QStringLiteral("Privat"),
                                    QStringLiteral("Verein")}));
    EXPECT_EQ(ui().selEmailProfil->currentIndex(), 1);
    EXPECT_EQ(ui().edtfrom->text(), QStringLiteral("max@example.org"));
    EXPECT_EQ(ui().edtreal->text(), QStringLiteral("Max Muster"));
    EXPECT_EQ(window->senderEmail, "max@example.org");
    EXPECT_EQ(ui().sAbsender->text(), QStringLiteral("Max Muster / max@example.org"));
}

TEST_F(ProfilesTest, LaterPicksKeepEveryProfile) {
    start();
    pick(0);
    pick(2);
    EXPECT_EQ(items().size(), 3);
    EXPECT_EQ(ui().edtfrom->text(), QStringLiteral("verein@example.net"));
    EXPECT_EQ(ui().edtreal->text(), QString()) << "a missing 2r gives an empty name";
    // The caption is the real name, " / ", then the address, even when the name is empty.
    EXPECT_EQ(ui().sAbsender->text(), QStringLiteral(" / verein@example.net"));
    pick(0);
    EXPECT_EQ(ui().edtfrom->text(), QStringLiteral("buero@example.com"));
    EXPECT_EQ(ui().sAbsender->text(), QStringLiteral("Max im Büro / buero@example.com"));
}

TEST_F(ProfilesTest, PickingThePromptLeavesTheSenderAsItWas) {
    start();
    // Index 3 lies beyond the three profiles, where the prompt sits. Picking it removes the
    // prompt, leaves no current index (-1) and keeps the [Email] sender.
    pick(3);
    EXPECT_FALSE(window->profilPlaceholderPending);
    EXPECT_EQ(items().size(), 3);
    EXPECT_EQ(ui().selEmailProfil->currentIndex(), -1);
    EXPECT_EQ(ui().edtfrom->text(), QStringLiteral("start@example.com"));
    EXPECT_EQ(ui().edtreal->text(), QStringLiteral("Start"));
    EXPECT_EQ(window->senderEmail, "start@example.com");
}

// Profiles belong to Mail.ini beside the program, whatever configuration the command line names.
TEST_F(ProfilesTest, OtherConfigurationDoesNotChangeWhereProfilesComeFrom) {
    // This file holds a different profile, "Fremd", so the first entry shows which file was read.
    write("other.ini", "[Email-Profil]\r\n0name=Fremd\r\n0e=fremd@example.com\r\n");
    start({QStringLiteral("/INI:") + path("other.ini")});
    EXPECT_EQ(ui().selEmailProfil->itemText(0), QStringLiteral("Büro"));
    pick(0);
    EXPECT_EQ(ui().edtfrom->text(), QStringLiteral("buero@example.com"));
}

TEST_F(ProfilesTest, LeavingASenderFieldSetsSenderAndCaption) {
    start();
    ui().edtfrom->setText(QStringLiteral("neu@example.com"));
    ui().edtreal->setText(QStringLiteral("Neu"));
    // A focus-out caused by switching to another window does not commit the edits, so senderEmail
    // keeps the start value.
    QFocusEvent toOtherWindow(QEvent::FocusOut, Qt::ActiveWindowFocusReason);
    QCoreApplication::sendEvent(ui().edtfrom, &toOtherWindow);
    EXPECT_EQ(window->senderEmail, "start@example.com");

    // This tab focus-out is sent to edtReply, not to the edited fields, yet both edits are
    // committed. Leaving any sender field therefore reads all of them.
    QFocusEvent leave(QEvent::FocusOut, Qt::TabFocusReason);
    QCoreApplication::sendEvent(ui().edtReply, &leave);
    EXPECT_EQ(window->senderEmail, "neu@example.com");
    EXPECT_EQ(ui().sAbsender->text(), QStringLiteral("Neu / neu@example.com"));
}
