/*
 * Checks that mails from the composer, from a run and from the preview writer keep to mail
 * standards: UTF-8 labels and bytes under a legacy locale, attachment types and base64, names in
 * To, the List-Unsubscribe headers and their refusals, log lines for a cut subject, and a whole
 * mailing through a strict server. LocaleSetting swaps the locale variables for one scope, and
 * written() composes and writes a single mail into a string, so header and attachment checks need
 * no server. The other tests drive the MergeRunTest fixture's run, listJob, recipients, dir and
 * logLines and judge every result through checkMail.
 */
#include "MailCheck.h"
#include "MergeRunFixture.h"
#include "merge/ListUnsubscribe.h"
#include "merge/MailComposer.h"
#include "merge/PreviewWriter.h"
#include "merge/SendLog.h"
#include "mime/ByteSink.h"
#include "mime/EncodedWord.h"
#include "mime/MessageWriter.h"

#include <QDir>
#include <cstdlib>
#include <optional>
#include <string>
#include <vector>

namespace mergetest {
namespace {

using namespace std::string_literals;
using serienmail::merge::attachmentFor;
using serienmail::merge::FieldLineBreakError;
using serienmail::merge::MailComposer;
using serienmail::merge::PreviewWriter;
using serienmail::merge::SendLog;
using serienmail::merge::UnsubscribeLinkError;

// Sets the locale variables for its lifetime and puts back what was there.
class LocaleSetting {
public:
    // Index i of saved_ belongs to kNames[i], so the destructor can restore each variable by
    // position; nullopt marks a variable that was not set at all.
    explicit LocaleSetting(const char* locale) {
        for (const char* name : kNames) {
            const char* old = std::getenv(name);
            // The old value is copied into a string before setenv, because setenv may replace the
            // environment entry that getenv's pointer refers to.
            saved_.emplace_back(old ? std::optional<std::string>(old) : std::nullopt);
            setenv(name, locale, 1);
        }
    }
    // A variable that was unset before is removed again rather than set to an empty string, so an
    // absent variable and an empty one stay distinct after the test.
    ~LocaleSetting() {
        for (std::size_t i = 0; i < saved_.size(); ++i) {
            if (saved_[i])
                setenv(kNames[i], saved_[i]->c_str(), 1);
            else
                unsetenv(kNames[i]);
        }
    }
    // Copies are refused so that two objects can never both restore the same saved values.
    LocaleSetting(const LocaleSetting&) = delete;
    LocaleSetting& operator=(const LocaleSetting&) = delete;

private:
    // All three are set because LC_ALL, LC_CTYPE and LANG are each consulted when the locale is
    // read, so every lookup order sees the same locale.
    static constexpr const char* kNames[] = {"LC_ALL", "LC_CTYPE", "LANG"};
    std::vector<std::optional<std::string>> saved_;
};

// The mail the composer makes for that address and name, as the writer puts it out.
std::string written(const MailMergeJob& job, const QString& address, const QString& name = {}) {
    // A new composer is built from the job on each call, so a job changed between calls is written
    // with its current attachments and fields.
    const MailComposer composer(job);
    serienmail::mime::StringSink sink;
    serienmail::mime::MessageWriter(MailComposer::writeContext())
        .write(composer.compose(address, kBody, name), sink);
    // The sink holds the complete raw mail, headers and body, as it would be sent.
    return sink.take();
}

// The fixture adds nothing to MergeRunTest; it only gives these tests their own suite name.
class MailStandardsTest : public MergeRunTest {};

// Under a legacy locale, which once labelled the mail with its charset, subject, names, body
// and file names are UTF-8 bytes and labelled UTF-8, sent and previewed alike.
TEST_F(MailStandardsTest, LabelAndBytesAreUtf8UnderALegacyLocale) {
    SmtpTestServer server;
    MailMergeJob job = listJob(server.port());
    job.subject = QStringLiteral("Förderverein: Einladung zum Sommerfest");
    job.senderName = QStringLiteral("Förderverein Köln");
    job.recipients = recipients("Schäfer;Jörg;joerg@example.net;m\r\n");
    const QString folder = QString::fromStdString(dir.file("vorschau"));
    ASSERT_TRUE(QDir().mkpath(folder));
    std::vector<std::string> mails;
    // The same job runs twice; attachments are cleared on each pass, so the second pass carries
    // exactly one file.
    for (const bool withAttachment : {false, true}) {
        SCOPED_TRACE(withAttachment ? "with attachment" : "plain");
        job.attachments.clear();
        if (withAttachment)
            job.attachments << QString::fromStdString(dir.write("Übersicht März.txt", "Grüße\n"));
        {
            // The locale holds only inside this block, and the assert proves the process really
            // reports ISO-8859-1; without it the test could pass under a UTF-8 locale and prove
            // nothing.
            const LocaleSetting latin1("de_DE.ISO-8859-1");
            ASSERT_EQ(
                serienmail::mime::selectHeaderCharset(serienmail::mime::readProcessLocale()).name,
                "ISO-8859-1");
            // Both the send and the preview happen under the legacy locale, so both paths are
            // checked the same way.
            ASSERT_FALSE(run(job).failed);
            ASSERT_EQ(PreviewWriter(job).writeAll(folder), 1);
        }
        // The last mail on the server is the one this pass just sent; the preview file is named
        // from the row number 1 and the address.
        mails = {server.mails().back().raw,
                 TempDir::read(utf8(QDir(folder).filePath("1-joerg@example.net.eml")))};
        for (const std::string& raw : mails) {
            // The legacy charset name must not appear anywhere in the raw mail, not just in the
            // parsed labels.
            EXPECT_EQ(raw.find("ISO-8859-1"), std::string::npos) << raw;
            EXPECT_NE(raw.find("charset=UTF-8"), std::string::npos) << raw;
            const MailSummary parsed = checkMail(raw);
            EXPECT_EQ(parsed.defects, std::vector<std::string>{});
            EXPECT_EQ(parsed.header("Subject"), "Förderverein: Einladung zum Sommerfest");
            EXPECT_EQ(parsed.header("From"), "Förderverein Köln <absender@example.com>");
            EXPECT_EQ(parsed.header("To"), "Jörg Schäfer <joerg@example.net>");
            EXPECT_EQ(parsed.body, "Sehr geehrter Herr Schäfer,\n\n" + utf8(kBody) + "\n");
            if (withAttachment) {
                ASSERT_EQ(parsed.attachments.size(), 1u);
                EXPECT_EQ(parsed.attachments[0].filename, "Übersicht März.txt");
            }
        }
    }
}

// The type comes from the name and, where the name says nothing, from the content; a type that
// would make a reader open the file as a mail of its own goes as plain bytes. Every file goes
// as base64, so a text file needs no charset.
TEST_F(MailStandardsTest, AttachmentsCarryTheTypeOfTheirFile) {
    // Each case is a file name, its content and the expected type; the case without an extension
    // has the PDF case's content, so its type can only come from the content.
    const struct {
        const char* name;
        std::string content;
        const char* type;
    } cases[] = {
        {"Bericht.pdf", "%PDF-1.4\n%\xE2\xE3\xCF\xD3\n1 0 obj\n", "application/pdf"},
        {"Notiz.txt", "Grüße aus Köln\n", "text/plain"},
        {"Foto.jpg", "\xFF\xD8\xFF\xE0\x00\x10JFIF\x00\x01"s, "image/jpeg"},
        {"Bild.png", "\x89PNG\r\n\x1A\n\x00\x00\x00\rIHDR"s, "image/png"},
        {"Tabelle.csv", "Name;Vorname\nMüller;Anna\n", "text/csv"},
        {"ohne Endung", "%PDF-1.4\n%\xE2\xE3\xCF\xD3\n", "application/pdf"},
        {"Daten.bin7q", "\x00\x01\x02\xFF\xFE"s, "application/octet-stream"},
        {"Weitergeleitet.eml", "From: a@example.com\r\nSubject: x\r\n\r\nText\r\n",
         "application/octet-stream"},
    };
    // Port 1 is never contacted, because written() only composes and writes the mail.
    MailMergeJob job = listJob(1);
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const QString path = QString::fromStdString(dir.write(c.name, c.content));
        // The type is checked twice: as attachmentFor reports it and as it appears in the written
        // mail.
        EXPECT_EQ(attachmentFor(path).contentType, c.type);
        job.attachments = {path};
        const MailSummary parsed = checkMail(written(job, QStringLiteral("a@example.com")));
        EXPECT_EQ(parsed.defects, std::vector<std::string>{});
        ASSERT_EQ(parsed.attachments.size(), 1u);
        EXPECT_EQ(parsed.attachments[0].contentType, c.type);
        EXPECT_EQ(parsed.attachments[0].transferEncoding, "base64");
        EXPECT_EQ(parsed.attachments[0].filename, c.name);
        // Comparing the hash of the decoded part with the file content shows the base64 round trip
        // keeps every byte, including zero bytes.
        EXPECT_EQ(parsed.attachments[0].sha256, sha256Hex(c.content));
    }
}

// A list row's name goes into To as the From name does, quoted or encoded as it needs; an
// address that brings its own name, several addresses, or a row without a name stay as they
// are.
TEST_F(MailStandardsTest, ToCarriesTheRecipientsName) {
    // Each case gives a row's first name, surname and address and the To header expected.
    const struct {
        const char* firstName;
        const char* surname;
        const char* address;
        const char* to;
    } cases[] = {
        {"Jörg", "Schäfer", "joerg@example.net", "Jörg Schäfer <joerg@example.net>"},
        {"", "Müller", "anna@example.com", "Müller <anna@example.com>"},
        {"Bob", "Smith", "bob@example.com", "Bob Smith <bob@example.com>"},
        {"Bob", "O\"Neil", "bob@example.com", "\"Bob O\\\"Neil\" <bob@example.com>"},
        {"Anna \"Anni\"", "Müller", "anna@example.com",
         "\"Anna \\\"Anni\\\" Müller\" <anna@example.com>"},
        {"Smith,", "Jörg", "j@example.com", "\"Smith, Jörg\" <j@example.com>"},
        {"", "", "leer@example.com", "leer@example.com"},
        {"Eva", "Zwei", "Eva Z <eva@example.com>", "Eva Z <eva@example.com>"},
        {"Eva", "Zwei", "a@example.com, b@example.com", "a@example.com, b@example.com"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.address + std::string(" ") + c.surname);
        MailMergeJob job = listJob(1);
        // The row is built as surname;first name;address;gender, the same column order the other
        // lists in these tests use.
        job.recipients =
            recipients(std::string(c.surname) + ";" + c.firstName + ";" + c.address + ";w\r\n");
        const MailComposer composer(job);
        // The address comes from the parsed recipient list and the name from rowName(0), which is
        // how a list run pairs them for each row.
        const MailSummary parsed =
            checkMail(written(job, job.recipients.at(0).address, composer.rowName(0)));
        EXPECT_EQ(parsed.defects, std::vector<std::string>{});
        // An empty first name leaves the surname alone, both names empty leave the bare address,
        // and a quote or a comma forces a quoted name with escaped quotes.
        EXPECT_EQ(parsed.header("To"), c.to);
    }
}

// A list run names each row in To; a typed address goes as it was typed.
TEST_F(MailStandardsTest, ARunNamesEachRowAndLeavesATypedAddressBare) {
    // Both runs go to the same server, so its mails add up to the three list rows plus the one
    // typed address.
    SmtpTestServer server;
    ASSERT_FALSE(run(listJob(server.port())).failed);
    ASSERT_FALSE(run(singleJob(server.port(), QStringLiteral("einzel@example.com"))).failed);
    const std::vector<ReceivedMail> mails = server.mails();
    ASSERT_EQ(mails.size(), 4u);
    const std::string expected[] = {kThreeMails[0].to, kThreeMails[1].to, kThreeMails[2].to,
                                    "einzel@example.com"};
    for (std::size_t i = 0; i < mails.size(); ++i) {
        const MailSummary parsed = checkMail(mails[i].raw);
        EXPECT_EQ(parsed.defects, std::vector<std::string>{});
        EXPECT_EQ(parsed.header("To"), expected[i]);
    }
    // The envelope recipients must follow the same order as the To headers: the three rows, then
    // the typed address.
    EXPECT_EQ(firstRecipients(mails),
              (std::vector<std::string>{"anna@example.com", "bernd@example.com",
                                        "dieter@example.com", "einzel@example.com"}));
}

// Without a link no header; a link gives List-Unsubscribe, an https link also the one-click
// header; brackets and blanks around it are the user's and go.
TEST_F(MailStandardsTest, TheUnsubscribeLinkMakesItsHeaders) {
    // Each case gives the typed link, the expected List-Unsubscribe value (empty for none) and
    // whether the one-click header follows.
    const struct {
        const char* typed;
        const char* header;
        bool oneClick;
    } cases[] = {
        {"", "", false},
        {"https://example.com/abmelden?liste=7", "<https://example.com/abmelden?liste=7>", true},
        {"HTTPS://EXAMPLE.COM/a", "<HTTPS://EXAMPLE.COM/a>", true},
        {"mailto:abmelden@example.com?subject=Abmelden",
         "<mailto:abmelden@example.com?subject=Abmelden>", false},
        {"  <mailto:ab@example.com> ", "<mailto:ab@example.com>", false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.typed);
        MailMergeJob job = listJob(1);
        job.listUnsubscribe = QString::fromUtf8(c.typed);
        // Each of these links must pass validation before writing, so a refused link cannot be the
        // reason a header is missing.
        EXPECT_NO_THROW(MailComposer(job).requireValidFields(QStringLiteral("a@example.com")));
        const std::string raw = written(job, QStringLiteral("a@example.com"));
        const MailSummary parsed = checkMail(raw);
        EXPECT_EQ(parsed.defects, std::vector<std::string>{});
        // A non-empty expected header means exactly one List-Unsubscribe header; an empty one
        // means none at all.
        EXPECT_EQ(parsed.headerCount("List-Unsubscribe"), *c.header ? 1 : 0);
        EXPECT_EQ(parsed.header("List-Unsubscribe"), c.header);
        EXPECT_EQ(parsed.header("List-Unsubscribe-Post"),
                  c.oneClick ? "List-Unsubscribe=One-Click" : "");
        if (*c.header) {
            // The raw text is searched as well, so the header must stand on one unfolded
            // CRLF-ended line, not just parse to the right value.
            EXPECT_NE(raw.find("\r\nList-Unsubscribe: " + std::string(c.header) + "\r\n"),
                      std::string::npos);
        }
    }
}

// Anything but a mailto: or https: link is refused before a mail goes out, a line break as the
// other fields' are.
TEST_F(MailStandardsTest, AnUnusableUnsubscribeLinkIsRefused) {
    // Refused are other schemes, a bare address, a scheme with nothing after it, a blank or angle
    // brackets inside the link, and a non-ASCII mailto address.
    const char* const refused[] = {"http://example.com/abmelden",
                                   "ftp://example.com/x",
                                   "abmelden@example.com",
                                   "mailto:",
                                   "https://",
                                   "https://example.com/a b",
                                   "https://example.com/<x>",
                                   "mailto:jörg@example.com"};
    for (const char* link : refused) {
        SCOPED_TRACE(link);
        MailMergeJob job = listJob(1);
        job.listUnsubscribe = QString::fromUtf8(link);
        // ADD_FAILURE runs only when no exception comes; any other exception type escapes the
        // catch and fails the test through the test framework.
        try {
            MailComposer(job).requireValidFields(QStringLiteral("a@example.com"));
            ADD_FAILURE() << "no error";
        } catch (const UnsubscribeLinkError& e) {
            EXPECT_EQ(std::string(e.what()), "Die Abmelde-Adresse \"" + std::string(link) +
                                                 "\" ist keine mailto:- oder https:-Adresse");
        }
    }
    MailMergeJob job = listJob(1);
    // A link carrying CRLF and a further header is reported as a line break in the field, with its
    // own error type and message, rather than as an unusable link.
    job.listUnsubscribe = QStringLiteral("https://example.com/\r\nBcc: x@example.com");
    try {
        MailComposer(job).requireValidFields(QStringLiteral("a@example.com"));
        ADD_FAILURE() << "no error";
    } catch (const FieldLineBreakError& e) {
        EXPECT_EQ(std::string(e.what()), "Das Feld \"Abmelde-Adresse\" enthält einen "
                                         "Zeilenumbruch. Die Mail wird nicht versendet.");
    }
}

// Every mail of a run and every preview carries the link; a refused link ends the run before
// its first mail and its first log line.
TEST_F(MailStandardsTest, EveryMailAndPreviewCarriesTheLink) {
    SmtpTestServer server;
    MailMergeJob job = listJob(server.port());
    job.listUnsubscribe = QStringLiteral("https://example.com/abmelden");
    const QString folder = QString::fromStdString(dir.file("vorschau"));
    ASSERT_TRUE(QDir().mkpath(folder));
    // The previews are written before the run, one file for each of the three list rows.
    ASSERT_EQ(PreviewWriter(job).writeAll(folder), 3);
    ASSERT_FALSE(run(job).failed);
    std::vector<std::string> raws;
    for (const ReceivedMail& mail : server.mails())
        raws.push_back(mail.raw);
    for (const QString& file : QDir(folder).entryList(QDir::Files))
        raws.push_back(TempDir::read(utf8(QDir(folder).filePath(file))));
    // Three sent mails and three preview files make six mails to check.
    ASSERT_EQ(raws.size(), 6u);
    for (const std::string& raw : raws) {
        const MailSummary parsed = checkMail(raw);
        EXPECT_EQ(parsed.defects, std::vector<std::string>{});
        EXPECT_EQ(parsed.header("List-Unsubscribe"), "<https://example.com/abmelden>");
        EXPECT_EQ(parsed.header("List-Unsubscribe-Post"), "List-Unsubscribe=One-Click");
    }

    // The count of log lines before the refused run lets the test prove the refusal adds none.
    const std::size_t logged = logLines().size();
    job.listUnsubscribe = QStringLiteral("http://example.com/abmelden");
    const RunSummary refused = run(job);
    EXPECT_TRUE(refused.failed);
    EXPECT_EQ(utf8(refused.errorText),
              "Die Abmelde-Adresse \"http://example.com/abmelden\" ist keine mailto:- oder "
              "https:-Adresse");
    // The refused run delivered nothing, so the server still holds only the three earlier mails.
    EXPECT_EQ(server.mails().size(), 3u);
    EXPECT_EQ(logLines().size(), logged);
}

// A subject the command line cut is noted after the result of each line of the run; the three
// fields themselves are those of any line.
TEST_F(MailStandardsTest, ACutSubjectIsNotedInEveryLogLineOfTheRun) {
    SmtpTestServer server;
    MailMergeJob job = listJob(server.port());
    // A 100-character subject marked as cut stands for a subject the command line shortened.
    job.subject = QString(100, u'x');
    job.subjectCut = true;
    ASSERT_FALSE(run(job).failed);
    job.subjectCut = false;
    ASSERT_FALSE(run(singleJob(server.port(), QStringLiteral("einzel@example.com"))).failed);
    // A list line holds the timestamp, the address, the subject, the result and, after it, the
    // note about the cut subject, all tab-separated.
    const std::string cut = std::string(100, 'x') + "\tgesendet\tBetreff auf 100 Zeichen gekürzt";
    EXPECT_EQ(logLines(),
              (std::vector<std::string>{"05.03.2007 09:05:00\tanna@example.com\t" + cut,
                                        "05.03.2007 09:05:00\tbernd@example.com\t" + cut,
                                        "05.03.2007 09:05:00\tdieter@example.com\t" + cut,
                                        "05.03.2007 09:05:00\teinzel@example.com\tRundbrief\t"
                                        "gesendet"}));
    // With three fields, SendLog::line joins them by tabs and adds no trailing tab or empty field.
    EXPECT_EQ(utf8(SendLog::line(kMarchFifth, QStringLiteral("a@b.de"), QStringLiteral("S"))),
              "05.03.2007 09:05:00\ta@b.de\tS");
}

} // namespace
// A personalised run with umlauts everywhere, three attachments with umlaut names, CC and BCC,
// through a server that refuses bare greeting names: every mail has MIME-Version, UTF-8 labels
// only, body lines of at most 76 characters, and nothing Python's email finds fault with.
TEST_F(MailStandardsTest, AWholeMailingPassesEveryStandardCheck) {
    // The strict server accepts only a greeting that has a dot or is a bracketed address literal,
    // which the loop below checks for each mail.
    SmtpTestServer::Options strict;
    strict.fqdnGreeting = true;
    SmtpTestServer server(strict);
    MailMergeJob job = listJob(server.port());
    job.subject = QStringLiteral("Einladung zum Sommerfest des Fördervereins an der Düssel");
    job.senderName = QStringLiteral("Förderverein Köln");
    job.cc = QStringLiteral("kopie@example.com");
    job.bcc = QStringLiteral("blind@example.com");
    // The last body line is "Grüße " forty times without its final blank, 239 characters, so the
    // writer must break or encode it to keep every body line at 76 or fewer.
    job.bodyText = kBody + QStringLiteral("\n") + QStringLiteral("Grüße ").repeated(40).trimmed();
    // The third row has no first name and gender x, so its salutation and To are built without
    // them.
    job.recipients = recipients("Schäfer;Jörg;joerg@example.net;m\r\n"
                                "Groß;Änne;aenne@example.net;w\r\n"
                                "Özdemir;;oezdemir@example.net;x\r\n");
    job.attachments << QString::fromStdString(
                           dir.write("Bericht über März.pdf", "%PDF-1.4\n%\xE2\n"))
                    << QString::fromStdString(dir.write("Grüße.txt", "Grüße aus Köln\n"))
                    << QString::fromStdString(
                           dir.write("Füße am Strand.jpg", "\xFF\xD8\xFF\xE0\x00\x10JFIF\x00"s));
    ASSERT_FALSE(run(job).failed);
    const std::vector<ReceivedMail> mails = server.mails();
    ASSERT_EQ(mails.size(), 3u);
    for (const ReceivedMail& mail : mails) {
        SCOPED_TRACE(mail.rcptTos.front());
        // Each mail goes to three envelope recipients: its row, the Cc address and the Bcc
        // address.
        EXPECT_EQ(mail.rcptTos.size(), 3u);
        EXPECT_TRUE(mail.greeting.find('.') != std::string::npos || mail.greeting.front() == '[')
            << mail.greeting;
        EXPECT_EQ(mail.raw.find("ISO-8859-1"), std::string::npos);
        // The body starts after the first empty line; 4 skips the CRLF CRLF that ends the headers.
        const std::size_t bodyStart = mail.raw.find("\r\n\r\n");
        ASSERT_NE(bodyStart, std::string::npos);
        std::size_t longest = 0;
        // Each step measures one line up to its CRLF; a last line with no CRLF ends at the size,
        // and at then moves past the end, which stops the loop. For "abc\r\n" at 0, end is 3, the
        // length is 3 and at becomes 5.
        for (std::size_t at = bodyStart + 4; at < mail.raw.size();) {
            const std::size_t end = std::min(mail.raw.find("\r\n", at), mail.raw.size());
            longest = std::max(longest, end - at);
            at = end + 2;
        }
        EXPECT_LE(longest, 76u);
        const MailSummary parsed = checkMail(mail.raw);
        EXPECT_EQ(parsed.defects, std::vector<std::string>{});
        EXPECT_EQ(parsed.headerDefects, std::vector<std::string>{});
        EXPECT_EQ(parsed.header("MIME-Version"), "1.0");
        EXPECT_EQ(parsed.header("Subject"), utf8(job.subject));
        EXPECT_EQ(parsed.header("Cc"), "kopie@example.com");
        // Bcc reaches its address through the envelope but must not show up as a header.
        EXPECT_EQ(parsed.headerCount("Bcc"), 0);
        ASSERT_EQ(parsed.attachments.size(), 3u);
        EXPECT_EQ(parsed.attachments[0].filename, "Bericht über März.pdf");
        EXPECT_EQ(parsed.attachments[0].contentType, "application/pdf");
        EXPECT_EQ(parsed.attachments[1].filename, "Grüße.txt");
        EXPECT_EQ(parsed.attachments[1].contentType, "text/plain");
        EXPECT_EQ(parsed.attachments[2].filename, "Füße am Strand.jpg");
        EXPECT_EQ(parsed.attachments[2].contentType, "image/jpeg");
    }
    // Only the first two rows' To headers are compared here; the third row's name is not checked.
    EXPECT_EQ(checkMail(mails[0].raw).header("To"), "Jörg Schäfer <joerg@example.net>");
    EXPECT_EQ(checkMail(mails[1].raw).header("To"), "Änne Groß <aenne@example.net>");
}

} // namespace mergetest
