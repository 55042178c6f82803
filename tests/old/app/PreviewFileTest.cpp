/*
 * These tests cover previewFileName and savePreviewFile. The name is the row, a hyphen, the
 * trimmed address with unsafe characters turned into underscores and cut to 100 characters, then
 * ".eml". The second test saves a message into a temporary folder, reads the file back by that
 * name and parses it with CheckMail. It then passes the path of a plain file as the folder, which
 * must raise EFCreateError.
 */
#include "PreviewFile.h"
#include "AppErrors.h"
#include "IdMessage.h"
#include "MailCheck.h"
#include "TempDir.h"

#include <QDir>
#include <gtest/gtest.h>

namespace {

TEST(PreviewFile, NamesHoldRowAndAddressAndStayInTheFolder) {
    struct Case {
        int row;
        QString address;
        QString name;
    };
    const Case cases[] = {
        {1, QStringLiteral("anna@example.com"), QStringLiteral("1-anna@example.com.eml")},
        {12, QStringLiteral("  bernd@example.com "), QStringLiteral("12-bernd@example.com.eml")},
        {3, QStringLiteral("../../etc/passwd"), QStringLiteral("3-.._.._etc_passwd.eml")},
        {4, QStringLiteral("a\\b:c*d?e\"f<g>h|i"), QStringLiteral("4-a_b_c_d_e_f_g_h_i.eml")},
        {5, QStringLiteral("x\ty\x01z"), QStringLiteral("5-x_y_z.eml")},
        {6, QStringLiteral("jürgen@müller.de"), QStringLiteral("6-jürgen@müller.de.eml")},
        {7, QString(300, QLatin1Char('a')),
         QStringLiteral("7-") + QString(100, QLatin1Char('a')) + QStringLiteral(".eml")},
    };
    for (const Case& c : cases) {
        const QString name = previewFileName(c.row, c.address);
        EXPECT_EQ(name, c.name) << c.row;
        // This holds for every case, whatever the expected name says, so no input can reach a
        // subfolder or a parent folder.
        EXPECT_FALSE(name.contains(QLatin1Char('/')));
    }
}

TEST(PreviewFile, TheFileIsTheMessageAndAFailedWriteIsReported) {
    TempDir dir;
    TIdMessage message;
    message.From.SetText("Anna <anna@example.org>");
    message.Recipients.SetText("bert@example.org");
    message.Subject = "Vorschau";
    // The lone "." line must come back unchanged in the parsed body below.
    message.Body = {"Hallo Bert,", ".", "Ende"};
    const QString folder = QString::fromStdString(dir.path());
    savePreviewFile(folder, 2, QStringLiteral("bert@example.org"), message);
    const std::string text = TempDir::read(dir.file("2-bert@example.org.eml"));
    const MailSummary mail = CheckMail(text);
    EXPECT_EQ(mail.body, "Hallo Bert,\n.\nEnde\n");
    EXPECT_EQ(mail.header("To"), "bert@example.org");
    // Exactly one Message-ID header must be in the saved file.
    EXPECT_EQ(mail.headerCount("Message-ID"), 1);

    // dir.write makes a regular file called "datei", so using its path as the folder makes the
    // save fail.
    const QString notAFolder = QString::fromStdString(dir.write("datei", "x"));
    EXPECT_THROW(savePreviewFile(notAFolder, 1, QStringLiteral("a@b.de"), message), EFCreateError);
}

} // namespace
