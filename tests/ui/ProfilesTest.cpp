/*
 * Drives the main window's sender-profile drop-down through the fixture, which writes Mail.ini and
 * starts the window. Each test calls start() before touching any widget, and pick() stands in for
 * a user's choice. A loaded profile shows in the address and name edits, in senderEmail() and in
 * the summary label as "name / address". The list ends in a prompt entry until the first pick, and
 * a pick rereads the file while the list itself is not reread.
 */
#include "WindowFixture.h"

#include <QComboBox>
#include <QFocusEvent>
#include <QLabel>
#include <QLineEdit>

namespace {

// Keys are the profile number followed by name, e (address) and r (display name); profile 2 has no
// 2r, which the tests expect to give an empty name.
const std::string kThreeProfiles = "[Email-Profil]\r\n"
                                   "0name=Büro\r\n0e=buero@example.com\r\n0r=Max im Büro\r\n"
                                   "1name=Privat\r\n1e=max@example.org\r\n1r=Max Muster\r\n"
                                   "2name=Verein\r\n2e=verein@example.net\r\n";

} // namespace

class ProfilesTest : public WindowTest {
protected:
    void SetUp() override {
        // The [Email] values are what the sender fields hold before any pick, so the prompt test
        // can see that they survive.
        write("Mail.ini", kThreeProfiles + "[Email]\r\nPersonalEmail=start@example.com\r\n"
                                           "Realname=Start\r\n");
    }

    QComboBox& profiles() { return the<QComboBox>("senderProfileCombo"); }
    QString text(const char* role) { return the<QLineEdit>(role).text(); }
    QString summary() { return the<QLabel>("senderSummary").text(); }

    // What a pick in the drop-down does: the selection moves, then the list reports it.
    void pick(int index) {
        profiles().setCurrentIndex(index);
        // setCurrentIndex alone does not emit activated, which Qt sends only for user interaction,
        // so the signal is emitted by hand after the index has moved.
        emit profiles().activated(index);
    }

    QStringList items() {
        QStringList result;
        for (int i = 0; i < profiles().count(); ++i)
            result << profiles().itemText(i);
        return result;
    }
};

TEST_F(ProfilesTest, PickLoadsTheProfileAndRemovesThePrompt) {
    start();
    pick(1);
    EXPECT_FALSE(window->isProfilePromptPending());
    EXPECT_EQ(items(), (QStringList{QStringLiteral("Büro"), QStringLiteral("Privat"),
                                    QStringLiteral("Verein")}));
    EXPECT_EQ(profiles().currentIndex(), 1);
    EXPECT_EQ(text("senderAddressEdit"), QStringLiteral("max@example.org"));
    EXPECT_EQ(text("senderNameEdit"), QStringLiteral("Max Muster"));
    EXPECT_EQ(window->senderEmail(), QStringLiteral("max@example.org"));
    EXPECT_EQ(summary(), QStringLiteral("Max Muster / max@example.org"));
}

TEST_F(ProfilesTest, LaterPicksKeepEveryProfile) {
    start();
    pick(0);
    pick(2);
    EXPECT_EQ(items().size(), 3);
    EXPECT_EQ(text("senderAddressEdit"), QStringLiteral("verein@example.net"));
    EXPECT_EQ(text("senderNameEdit"), QString()) << "a missing 2r gives an empty name";
    EXPECT_EQ(summary(), QStringLiteral(" / verein@example.net"));
    pick(0);
    EXPECT_EQ(text("senderAddressEdit"), QStringLiteral("buero@example.com"));
    EXPECT_EQ(summary(), QStringLiteral("Max im Büro / buero@example.com"));
}

TEST_F(ProfilesTest, PickingThePromptLeavesTheSenderAsItWas) {
    start();
    // Index 3 is one past the three profiles, where the prompt entry sits before the first pick;
    // choosing it drops the prompt and leaves the combo with no selection.
    pick(3);
    EXPECT_FALSE(window->isProfilePromptPending());
    EXPECT_EQ(items().size(), 3);
    EXPECT_EQ(profiles().currentIndex(), -1);
    EXPECT_EQ(text("senderAddressEdit"), QStringLiteral("start@example.com"));
    EXPECT_EQ(text("senderNameEdit"), QStringLiteral("Start"));
    EXPECT_EQ(window->senderEmail(), QStringLiteral("start@example.com"));
}

// Profiles belong to Mail.ini beside the program, whatever configuration the command line names.
TEST_F(ProfilesTest, OtherConfigurationDoesNotChangeWhereProfilesComeFrom) {
    write("other.ini", "[Email-Profil]\r\n0name=Fremd\r\n0e=fremd@example.com\r\n");
    // Mail.ini beside the program still holds the SetUp profiles, so seeing Büro rather than Fremd
    // shows that /INI: did not change where profiles come from.
    start({QStringLiteral("/INI:") + path("other.ini")});
    EXPECT_EQ(profiles().itemText(0), QStringLiteral("Büro"));
    pick(0);
    EXPECT_EQ(text("senderAddressEdit"), QStringLiteral("buero@example.com"));
}

TEST_F(ProfilesTest, LeavingASenderFieldSetsSenderAndCaption) {
    start();
    the<QLineEdit>("senderAddressEdit").setText(QStringLiteral("neu@example.com"));
    the<QLineEdit>("senderNameEdit").setText(QStringLiteral("Neu"));
    // Focus lost to another window does not count as leaving the field, so the sender stays at its
    // start value.
    QFocusEvent toOtherWindow(QEvent::FocusOut, Qt::ActiveWindowFocusReason);
    QCoreApplication::sendEvent(&the<QLineEdit>("senderAddressEdit"), &toOtherWindow);
    EXPECT_EQ(window->senderEmail(), QStringLiteral("start@example.com"));

    // A tab away from the reply-to field is enough to commit both sender edits made above.
    QFocusEvent leave(QEvent::FocusOut, Qt::TabFocusReason);
    QCoreApplication::sendEvent(&the<QLineEdit>("replyToEdit"), &leave);
    EXPECT_EQ(window->senderEmail(), QStringLiteral("neu@example.com"));
    EXPECT_EQ(summary(), QStringLiteral("Neu / neu@example.com"));
}

// A pick is a command of its own: it reads the profile as the file holds it at that moment.
TEST_F(ProfilesTest, APickReadsTheProfileAsTheFileHoldsItThen) {
    start();
    // Rewritten after start: profile 0 now has other values and only two profiles remain.
    write("Mail.ini", "[Email-Profil]\r\n0name=Büro\r\n0e=neu@example.com\r\n0r=Neu im Büro\r\n"
                      "1name=Privat\r\n");
    pick(0);
    EXPECT_EQ(text("senderAddressEdit"), QStringLiteral("neu@example.com"));
    EXPECT_EQ(text("senderNameEdit"), QStringLiteral("Neu im Büro"));
    EXPECT_EQ(items().size(), 3) << "the list stays as read at start-up";
}

// An office with thousands of profiles gets all of them, and the last one picks as the first.
TEST_F(ProfilesTest, ThousandsOfProfilesAreOffered) {
    constexpr int kProfiles = 10000;
    std::string section = "[Email-Profil]\r\n";
    for (int n = 0; n < kProfiles; ++n) {
        const std::string number = std::to_string(n);
        section += number + "name=Abteilung " + number + "\r\n" + number + "e=abteilung" + number +
                   "@example.org\r\n" + number + "r=Abteilung " + number + "\r\n";
    }
    write("Mail.ini", section + "[Email]\r\nPersonalEmail=start@example.com\r\n");
    start();
    // Before any pick the list holds the 10000 profiles plus the current prompt entry; after
    // picking index 9999 the prompt is gone, leaving 10000.
    ASSERT_EQ(profiles().count(), kProfiles + 1);
    EXPECT_EQ(profiles().currentText(), QStringLiteral("(Email auswählen)"));
    pick(kProfiles - 1);
    EXPECT_EQ(profiles().count(), kProfiles);
    EXPECT_EQ(text("senderAddressEdit"), QStringLiteral("abteilung9999@example.org"));
    EXPECT_EQ(summary(), QStringLiteral("Abteilung 9999 / abteilung9999@example.org"));
}
