/*
 * Tests how SMTP replies are read and parsed. Each reading case has a ScriptedServer on loopback
 * send raw bytes to a LineConnection, reads one SmtpReply from it, and checks the reply's code,
 * its collected lines and its last line. Further tables check codeOf on single lines, and how
 * SmtpCapabilities::fromEhloReply finds AUTH mechanisms and STARTTLS in EHLO reply lines. The last
 * test pins the exact message texts of the SMTP error types. readReplyFrom starts and finishes its
 * own server on every call, so no case sees bytes left over from another.
 */
#include "smtp/SmtpReply.h"
#include "ScriptedServer.h"
#include "net/ConnectionError.h"
#include "net/LineConnection.h"
#include "smtp/SmtpCapabilities.h"
#include "smtp/SmtpError.h"

#include <gtest/gtest.h>
#include <string>
#include <vector>

namespace {

using serienmail::net::LineConnection;
using serienmail::smtp::SmtpCapabilities;
using serienmail::smtp::SmtpReply;
using Lines = std::vector<std::string>;

// Reads one reply from a server that sends raw at once.
SmtpReply readReplyFrom(const std::string& raw) {
    // One connection script: the server sends raw as its greeting and has no further steps, so it
    // waits for no client line.
    ScriptedServer server({{raw, {}}});
    LineConnection connection;
    // Five seconds bound each wait, so a reply that never ends fails the case instead of blocking
    // the run.
    connection.setTimeout(std::chrono::seconds(5));
    connection.connect("127.0.0.1", static_cast<std::uint16_t>(server.port()));
    const SmtpReply reply = SmtpReply::read(connection);
    connection.close();
    // An empty result from finish means the server saw its script through as written.
    EXPECT_EQ(server.finish(), "");
    return reply;
}

// Concatenates count copies of line; a count of zero or less gives an empty string.
std::string repeated(const std::string& line, int count) {
    std::string text;
    for (int i = 0; i < count; ++i)
        text += line;
    return text;
}

// The cases fix where a reply ends. Empty lines are dropped and spaces and tabs are trimmed at
// both ends. A line ends the reply only if it does not continue with '-' after the first line's
// three characters, compared without case ("abc-x" then "ABC y"). A line shorter than four
// characters ends it at once ("550" after "250-a", code 550), so the code comes from the final
// line. Bytes after the end stay unread, and 999 continuation lines plus one end line, 1000 in
// all, are still accepted.
TEST(SmtpReplyRead, CollectsTheLinesOfOneReply) {
    struct Case {
        const char* name;
        std::string raw;
        int code;
        Lines lines;
    };
    const Case cases[] = {
        {"one line", "220 test.example ESMTP\r\n", 220, {"220 test.example ESMTP"}},
        {"multi-line",
         "250-test.example\r\n250-AUTH LOGIN PLAIN\r\n250 SIZE 1000\r\n",
         250,
         {"250-test.example", "250-AUTH LOGIN PLAIN", "250 SIZE 1000"}},
        {"blank lines skipped, blanks trimmed",
         "\r\n  250-a \t\r\n\r\n250 b  \r\n",
         250,
         {"250-a", "250 b"}},
        {"bare LF ends a line", "250-a\n250 b\n", 250, {"250-a", "250 b"}},
        {"another code does not end it",
         "250-a\r\n251 b\r\n250 c\r\n",
         250,
         {"250-a", "251 b", "250 c"}},
        {"a short line ends it", "250-a\r\n550\r\n", 550, {"250-a", "550"}},
        {"end marker in any case", "abc-x\r\nABC y\r\n", SmtpReply::kNoCode, {"abc-x", "ABC y"}},
        {"garbage", GarbageReply, SmtpReply::kNoCode, {"\xFF\xFEnonsense without a code"}},
        {"only what belongs to the reply", "250 one\r\n250 two\r\n", 250, {"250 one"}},
        {"a thousand lines", repeated("250-x\r\n", 999) + "250 end\r\n", 250,
         [] {
             // 999 copies of "250-x" followed by "250 end": the 1000 lines the raw text above
             // produces.
             Lines lines(999, "250-x");
             lines.push_back("250 end");
             return lines;
         }()},
    };
    // Each case gets a fresh server through readReplyFrom; SCOPED_TRACE labels any failure with
    // the case name.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const SmtpReply reply = readReplyFrom(c.raw);
        EXPECT_EQ(reply.code, c.code);
        EXPECT_EQ(reply.lines, c.lines);
        // Every case expects at least one line, so back() is always valid here.
        EXPECT_EQ(reply.lastLine(), c.lines.back());
    }
}

// 1000 continuation lines plus the end line make 1001 lines, one more than the last case above
// accepts. The read must throw ReplyTooLong and leave the connection closed.
TEST(SmtpReplyRead, MoreThanAThousandLinesAreRefused) {
    ScriptedServer server({{repeated("250-x\r\n", 1000) + "250 end\r\n", {}}});
    LineConnection connection;
    connection.connect("127.0.0.1", static_cast<std::uint16_t>(server.port()));
    EXPECT_THROW(SmtpReply::read(connection), serienmail::net::ReplyTooLong);
    EXPECT_FALSE(connection.isOpen());
    EXPECT_EQ(server.finish(), "");
}

// Exactly three leading digits make a code. "2500 long" still gives 250 because only the first
// three are read, while a leading space, sign or letter, or a line of two characters, gives no
// code.
TEST(SmtpReplyCode, IsTheFirstThreeDigits) {
    struct Case {
        std::string line;
        int code;
    };
    const Case cases[] = {{"250 ok", 250},  {"354", 354}, {"25", SmtpReply::kNoCode},
                          {"2x0 ok", 0},    {"", 0},      {"+OK ready", 0},
                          {"-12 minus", 0}, {" 250", 0},  {"2500 long", 250}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.line);
        EXPECT_EQ(SmtpReply::codeOf(c.line), c.code);
    }
}

// Only lines after the first are searched, and the keyword must be exactly AUTH followed by a
// space or '='. Names are upper-cased and kept once in first-seen order across lines: "login Login
// cram-md5" gives LOGIN and CRAM-MD5. A doubled space yields an empty name between the two.
TEST(SmtpCapabilitiesParse, AuthenticationNamesAreReadFromTheRightLinesOnly) {
    struct Case {
        Lines reply;
        Lines expected;
    };
    const Case cases[] = {
        {{"250-host", "250-AUTH LOGIN PLAIN", "250 SIZE 1000"}, {"LOGIN", "PLAIN"}},
        {{"250-host", "250-AUTH=LOGIN"}, {"LOGIN"}},
        {{"250-host", "250 auth login Login cram-md5"}, {"LOGIN", "CRAM-MD5"}},
        {{"250-host", "250-X-AUTH LOGIN"}, {}},
        {{"250-host", "250-AUTHX LOGIN"}, {}},
        {{"250-host", "250-AUTH"}, {}},
        {{"250 AUTH LOGIN"}, {}},
        {{"250-host", "250-AUTH LOGIN", "250 AUTH=PLAIN LOGIN"}, {"LOGIN", "PLAIN"}},
        {{"250-host", "250 AUTH LOGIN  PLAIN"}, {"LOGIN", "", "PLAIN"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.reply.back());
        const auto offered = SmtpCapabilities::fromEhloReply(SmtpReply{250, c.reply});
        EXPECT_EQ(offered.authMechanisms, c.expected);
        // offersAuth must agree with the parsed list for every case.
        EXPECT_EQ(offered.offersAuth("LOGIN"),
                  std::find(c.expected.begin(), c.expected.end(), "LOGIN") != c.expected.end());
    }
}

// STARTTLS counts only as the whole text of a line after the first, in any case; an extra word or
// a prefix such as "X-" disqualifies it.
TEST(SmtpCapabilitiesParse, StartTlsIsALineOfItsOwnAfterTheFirst) {
    struct Case {
        Lines reply;
        bool offered;
    };
    const Case cases[] = {
        {{"250-host", "250-STARTTLS", "250 SIZE 1000"}, true},
        {{"250-host", "250 starttls"}, true},
        {{"250-host", "250 X-STARTTLS"}, false},
        {{"250-host", "250 STARTTLS now"}, false},
        {{"250 STARTTLS"}, false},
        {{"250-host", "250 AUTH LOGIN"}, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.reply.back());
        EXPECT_EQ(SmtpCapabilities::fromEhloReply(SmtpReply{250, c.reply}).startTls, c.offered);
    }
}

TEST(SmtpErrors, TextsAreThoseTheUserHasAlwaysSeen) {
    const serienmail::smtp::ReplyError refused(
        "RCPT to:<a@b.c>", SmtpReply{550, {"550-first", "550 5.1.1 no such user"}});
    EXPECT_STREQ(refused.what(), "550 5.1.1 no such user");
    EXPECT_EQ(refused.code(), 550);
    EXPECT_EQ(refused.command(), "RCPT to:<a@b.c>");

    EXPECT_STREQ(serienmail::smtp::EnvelopeLineBreakError("a@b.c\r\nQuit").what(),
                 "Die Adresse \"a@b.c  Quit\" enthält einen Zeilenumbruch und kann nicht "
                 "gesendet werden.");
    EXPECT_STREQ(serienmail::smtp::UnknownTlsModeError(7).what(),
                 "Die Verschlüsselungsart 7 ist unbekannt (0 keine, 1 STARTTLS, 2 SSL/TLS).");
}

} // namespace
