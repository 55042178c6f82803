// Sends mails with Serienmail's SMTP client to a loopback sink and prints the figures that
// bench/smtp_send.sh reports. Not a test: run it through that script.
//
//   bench_smtp_client mails PORT COUNT        COUNT mails of about 2 KB, one connection each
//   bench_smtp_client attachment PORT FILE    one mail with FILE attached
#include "SendOneMail.h"

#include "mime/Mailbox.h"
#include "mime/Message.h"
#include "mime/MessagePart.h"
#include "smtp/SmtpClient.h"
#include "smtp/SmtpSettings.h"

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <exception>
#include <fstream>
#include <string>

namespace {

using Clock = std::chrono::steady_clock;
using serienmail::mime::Message;
using serienmail::smtp::SmtpClient;

// 28 filler lines of 70 characters give 1960 bytes, which with the greeting lines makes the
// roughly 2 KB mail the usage text names.
constexpr int kBodyLines = 28;
constexpr std::size_t kBodyLineLength = 70;

Message makeMessage() {
    Message message;
    message.from = serienmail::mime::Mailbox::parse("Bench Absender <bench@example.org>");
    message.recipients.add("Empfaenger <rcpt@example.org>");
    message.subject = "Rundschreiben Nummer 42";
    message.contentType = "text/plain";
    message.body.push_back("Hallo Empfaenger,");
    message.body.push_back("");
    for (int i = 0; i < kBodyLines; ++i)
        message.body.push_back(std::string(kBodyLineLength, static_cast<char>('a' + i % 26)));
    return message;
}

serienmail::smtp::SmtpSettings loopbackSettings(int port) {
    serienmail::smtp::SmtpSettings settings;
    settings.host = "127.0.0.1";
    settings.port = port;
    return settings;
}

// A field of /proc/self/status in kB ("VmRSS", "VmHWM").
long statusKb(const std::string& field) {
    std::ifstream status("/proc/self/status");
    std::string line;
    // The rfind at position 0 is a prefix test, and atol then skips the spaces after the colon and
    // stops at the trailing unit, so "VmRSS:   5120 kB" yields 5120. Returns -1 when the field is
    // absent or the file can't be read.
    while (std::getline(status, line))
        if (line.rfind(field + ":", 0) == 0)
            return std::atol(line.c_str() + field.size() + 1);
    return -1;
}

// From now on VmHWM counts from the current resident size.
void resetPeakRss() {
    std::ofstream("/proc/self/clear_refs") << "5";
}

double secondsSince(Clock::time_point start) {
    return std::chrono::duration<double>(Clock::now() - start).count();
}

int runMails(int port, int count) {
    SmtpClient client(loopbackSettings(port));
    const Message message = makeMessage();
    // One mail goes out before the clock starts, and it is neither timed nor counted, so the rate
    // covers only the count mails after the first connection.
    sendOneMail(client, message);
    const auto start = Clock::now();
    for (int i = 0; i < count; ++i)
        sendOneMail(client, message);
    const double seconds = secondsSince(start);
    std::printf("mails %d seconds %.3f mails_per_second %.1f\n", count, seconds, count / seconds);
    return 0;
}

int runAttachment(int port, const std::string& file) {
    SmtpClient client(loopbackSettings(port));
    Message message = makeMessage();
    message.parts.push_back(serienmail::mime::AttachmentPart(file));
    // Opening at the end makes tellg return the file size: 10485760 bytes prints as 10.0 MB.
    std::ifstream in(file, std::ios::binary | std::ios::ate);
    const double megabytes = static_cast<double>(in.tellg()) / (1024.0 * 1024.0);

    // The peak is reset before the idle reading, so VmHWM read after the send is the highest
    // resident size during it, and peak minus idle is what the send added.
    resetPeakRss();
    const long idleKb = statusKb("VmRSS");
    const auto start = Clock::now();
    sendOneMail(client, message);
    const double seconds = secondsSince(start);
    const long peakKb = statusKb("VmHWM");
    std::printf("attachment_mb %.1f seconds %.3f mb_per_second %.1f idle_rss_kb %ld "
                "peak_rss_kb %ld peak_above_idle_mb %.1f\n",
                megabytes, seconds, megabytes / seconds, idleKb, peakKb,
                static_cast<double>(peakKb - idleKb) / 1024.0);
    return 0;
}

} // namespace

int main(int argc, char** argv) {
    // Exactly three arguments are required. Usage errors and unknown modes end with 2, a
    // std::exception from a run with 1, and success with 0.
    if (argc != 4) {
        std::fprintf(stderr, "usage: %s mails PORT COUNT | attachment PORT FILE\n", argv[0]);
        return 2;
    }
    const std::string mode = argv[1];
    const int port = std::atoi(argv[2]);
    try {
        if (mode == "mails")
            return runMails(port, std::atoi(argv[3]));
        if (mode == "attachment")
            return runAttachment(port, argv[3]);
    } catch (const std::exception& e) {
        std::fprintf(stderr, "error: %s\n", e.what());
        return 1;
    }
    std::fprintf(stderr, "unknown mode %s\n", mode.c_str());
    return 2;
}
