/*
 * Tests the sink that doubles each dot at a line start, first on hand-cut pieces of text and then
 * on whole messages from the message writer in each body form. The pieces helper feeds one sink in
 * order, so its line-start state carries across calls. The message helper writes each message
 * twice, once plain and once through the sink, and compares the two.
 */
#include "smtp/DotStuffingSink.h"
#include "SmtpDialogue.h"
#include "TempDir.h"
#include "mime/ByteSink.h"
#include "mime/EncodedWord.h"
#include "mime/Message.h"
#include "mime/MessageWriter.h"

#include <functional>
#include <gtest/gtest.h>
#include <sstream>
#include <string>
#include <vector>

namespace {

using namespace serienmail;
using mime::StringSink;
using smtp::DotStuffingSink;

// All pieces go through one sink, so a case such as {"a\r", "\n.", "b\r\n"} checks that the state
// after the CR survives into the next write.
std::string stuffed(const std::vector<std::string>& pieces) {
    StringSink out;
    DotStuffingSink sink(out);
    for (const std::string& piece : pieces)
        sink.write(piece);
    return out.text();
}

// Splits on LF only and drops one trailing CR per line, so a bare CR stays inside its line; a last
// line without LF is still returned.
std::vector<std::string> linesOf(const std::string& text) {
    std::vector<std::string> lines;
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);)
        lines.push_back(line.empty() || line.back() != '\r' ? line
                                                            : line.substr(0, line.size() - 1));
    return lines;
}

// The sink starts at a line start, a line starts after every CR or LF, and the state carries
// across pieces of any size.
TEST(DotStuffingSink, StuffsEveryLineStartWhereverTheTextIsCut) {
    struct Case {
        const char* name;
        std::vector<std::string> pieces;
        std::string expected;
    };
    const Case cases[] = {
        {"a lone dot", {".\r\n"}, "..\r\n"},
        {"dot after a line", {"a\r\n", ".b\r\n"}, "a\r\n..b\r\n"},
        {"cut inside CR LF", {"a\r", "\n.", "b\r\n"}, "a\r\n..b\r\n"},
        {"dots inside a line stay", {"x.y\r\n..\r\n"}, "x.y\r\n...\r\n"},
        {"after a bare LF", {"a\n.\r\n"}, "a\n..\r\n"},
        {"after a bare CR", {"a\r.b"}, "a\r..b"},
        {"empty pieces change nothing", {"", ".", ""}, ".."},
        {"no dot", {"abc"}, "abc"},
        {"a piece ending mid-line", {"a", ".b"}, "a.b"},
        {"a dot piece on its own", {"a\r\n", ".", ".\r\n"}, "a\r\n...\r\n"},
        {"a line that would end the data early", {"a\n.\r\nRset\r\n"}, "a\n..\r\nRset\r\n"},
    };
    // SCOPED_TRACE tags each failure with the case name, since all cases share one EXPECT.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(stuffed(c.pieces), c.expected);
    }
}

// A message as the tests compose it: sender, recipient, subject, plain text type.
mime::Message baseMessage() {
    mime::Message message;
    message.from.address = "anna@example.org";
    message.recipients.add("bert@example.org");
    message.subject = "Test";
    message.contentType = "text/plain";
    return message;
}

void attach(mime::Message& message, const TempDir& dir, const std::string& name,
            const std::string& bytes) {
    message.parts.push_back(mime::AttachmentPart{dir.write(name, bytes)});
}

// The writer's text through the sink; checks that only line-start dots changed and that no
// line could end the data.
std::string wireOf(const mime::Message& message, const mime::WriteContext& context) {
    // The same writer and message produce both the plain text and the stuffed text, so any
    // difference left after unstuffing comes from the sink alone.
    const mime::MessageWriter writer(context);
    StringSink plain;
    writer.write(message, plain);
    StringSink out;
    DotStuffingSink sink(out);
    writer.write(message, sink);
    EXPECT_EQ(unstuffed(out.text()), plain.text());
    // A line of just a dot would end the data early, and 998 characters is the most an SMTP line
    // may carry without its line end.
    for (const std::string& line : linesOf(out.text())) {
        EXPECT_NE(line, ".");
        EXPECT_LE(line.size(), 998u);
    }
    return out.text();
}

// What the writer produces reaches the wire with its line-start dots doubled, in every body
// form the writer has.
TEST(DotStuffingSink, StuffsTheDotLinesOfEveryBodyForm) {
    // The same four bytes serve as a body line, a dot-led line and, once converted, part of the
    // expected text.
    const std::string hiragana = "\x82\xA0\x82\xA2";
    const mime::HeaderCharset shiftJis = mime::selectHeaderCharset({"ja", "JP", "SHIFT_JIS"});
    using Compose = std::function<void(mime::Message&, mime::WriteContext&, const TempDir&)>;
    struct Case {
        const char* name;
        Compose compose;
        // Text the wire must hold as it stands.
        std::string holds;
    };
    const Case cases[] = {
        {"plain body",
         [](mime::Message& m, mime::WriteContext&, const TempDir&) {
             // Lines are joined with CR LF after the blank line that ends the header; the lone dot
             // and the dot before x each gain a second dot.
             m.body = {"Hallo", ".", ".x", ""};
         },
         "\r\n\r\nHallo\r\n..\r\n..x\r\n\r\n"},
        {"plain body beside an attachment",
         [](mime::Message& m, mime::WriteContext&, const TempDir& dir) {
             m.body = {"Hallo", ".x"};
             attach(m, dir, "daten.bin", std::string(58, 'A'));
         },
         "7bit\r\n\r\nHallo\r\n..x\r\n\r\n--"},
        {"quoted-printable text part",
         [](mime::Message& m, mime::WriteContext&, const TempDir&) {
             m.parts.push_back(mime::TextPart({"erster", ".punkt"}));
             mime::TextPart second({"zweiter"});
             second.contentTransferEncoding = "7bit";
             m.parts.push_back(second);
         },
         "\r\nerster\r\n..punkt\r\n"},
        {"8-bit body quoted",
         [](mime::Message& m, mime::WriteContext&, const TempDir&) {
             m.charset = "charset=UTF-8";
             m.body = {"Grüße aus Köln", ".Punkt"};
         },
         "\r\nGr=C3=BC=C3=9Fe aus K=C3=B6ln\r\n..Punkt\r\n"},
        {"8-bit body quoted beside an attachment",
         [](mime::Message& m, mime::WriteContext&, const TempDir& dir) {
             m.charset = "charset=UTF-8";
             m.body = {"Grüße aus Köln", ".Punkt"};
             attach(m, dir, "a.txt", "abc");
         },
         "\r\nGr=C3=BC=C3=9Fe aus K=C3=B6ln\r\n..Punkt\r\n"},
        {"Shift_JIS body converted",
         [&](mime::Message& m, mime::WriteContext& context, const TempDir&) {
             context.headerCharset = shiftJis;
             m.charset = " charset=ISO-2022-JP";
             m.body = {hiragana, "." + hiragana, "abc"};
         },
         "\r\n.." + mime::shiftJisToIso2022Jp(hiragana) + "\r\nabc\r\n"},
        {"Shift_JIS body quoted beside an attachment",
         [&](mime::Message& m, mime::WriteContext& context, const TempDir& dir) {
             context.headerCharset = shiftJis;
             m.body = {hiragana, "." + hiragana, "abc"};
             attach(m, dir, "a.txt", "abc");
         },
         "\r\n=82=A0=82=A2\r\n..=82=A0=82=A2\r\nabc\r\n"},
        {"soft-broken continuation",
         [](mime::Message& m, mime::WriteContext&, const TempDir&) {
             // 75 letters fill a quoted-printable line, so the soft break puts the dot at the
             // start of the next line, where it must be doubled: the expected text is the 75
             // letters, '=', CR LF, then '..b'.
             m.body = {std::string(75, 'a') + "." + std::string(1500, 'b'), "kurz"};
         },
         "\r\n" + std::string(75, 'a') + "=\r\n..b"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // A fresh folder per case holds that case's attachment files and is removed when the
        // iteration ends.
        TempDir dir;
        mime::Message message = baseMessage();
        mime::WriteContext context;
        context.date = kTestMailDate;
        c.compose(message, context, dir);
        const std::string wire = wireOf(message, context);
        // Only a substring is required, so each case pins the spot where its dots land and leaves
        // the rest to wireOf's checks; the whole wire is printed on failure.
        EXPECT_NE(wire.find(c.holds), std::string::npos) << wire;
    }
}

} // namespace
