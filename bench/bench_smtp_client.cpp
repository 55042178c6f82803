// Sends mails with Serienmail's SMTP client to a loopback sink and prints the figures that
// bench/smtp_send.sh reports. Not a test: run it through that script.
//
//   bench_smtp_client mails PORT COUNT        COUNT mails of about 2 KB, one connection each
//   bench_smtp_client attachment PORT FILE    one mail with FILE attached
#include "IdSMTP.h"
#include "SendOneMail.h"

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <string>

namespace {

using Clock = std::chrono::steady_clock;

constexpr int kBodyLines = 28;
constexpr std::size_t kBodyLineLength = 70;

void FillMessage(TIdMessage& message) {
    message.From.SetText("Bench Absender <bench@example.org>");
    message.Recipients.Add("Empfaenger <rcpt@example.org>");
    message.Subject = "Rundschreiben Nummer 42";
    message.ContentType = "text/plain";
    message.Body.push_back("Hallo Empfaenger,");
    message.Body.push_back("");
    for (int i = 0; i < kBodyLines; ++i)
        message.Body.push_back(std::string(kBodyLineLength, static_cast<char>('a' + i % 26)));
}

void PrepareClient(TIdSMTP& smtp, int port) {
    smtp.Host = "127.0.0.1";
    smtp.Port = port;
}

// A field of /proc/self/status in kB ("VmRSS", "VmHWM").
long StatusKb(const std::string& field) {
    std::ifstream status("/proc/self/status");
    std::string line;
    while (std::getline(status, line))
        if (line.rfind(field + ":", 0) == 0)
            return std::atol(line.c_str() + field.size() + 1);
    return -1;
}

// From now on VmHWM counts from the current resident size.
void ResetPeakRss() {
    std::ofstream("/proc/self/clear_refs") << "5";
}

double Seconds(Clock::time_point start) {
    return std::chrono::duration<double>(Clock::now() - start).count();
}

int RunMails(int port, int count) {
    TIdSMTP smtp;
    PrepareClient(smtp, port);
    TIdMessage message;
    FillMessage(message);
    SendOneMail(smtp, message);
    const auto start = Clock::now();
    for (int i = 0; i < count; ++i)
        SendOneMail(smtp, message);
    const double seconds = Seconds(start);
    std::printf("mails %d seconds %.3f mails_per_second %.1f\n", count, seconds, count / seconds);
    return 0;
}

int RunAttachment(int port, const std::string& file) {
    TIdSMTP smtp;
    PrepareClient(smtp, port);
    TIdMessage message;
    FillMessage(message);
    message.Parts.AddAttachment(file);
    std::ifstream in(file, std::ios::binary | std::ios::ate);
    const double megabytes = static_cast<double>(in.tellg()) / (1024.0 * 1024.0);

    ResetPeakRss();
    const long idleKb = StatusKb("VmRSS");
    const auto start = Clock::now();
    SendOneMail(smtp, message);
    const double seconds = Seconds(start);
    const long peakKb = StatusKb("VmHWM");
    std::printf("attachment_mb %.1f seconds %.3f mb_per_second %.1f idle_rss_kb %ld "
                "peak_rss_kb %ld peak_above_idle_mb %.1f\n",
                megabytes, seconds, megabytes / seconds, idleKb, peakKb,
                (peakKb - idleKb) / 1024.0);
    return 0;
}

} // namespace

int main(int argc, char** argv) {
    if (argc != 4) {
        std::fprintf(stderr, "usage: %s mails PORT COUNT | attachment PORT FILE\n", argv[0]);
        return 2;
    }
    const std::string mode = argv[1];
    const int port = std::atoi(argv[2]);
    try {
        if (mode == "mails")
            return RunMails(port, std::atoi(argv[3]));
        if (mode == "attachment")
            return RunAttachment(port, argv[3]);
    } catch (const std::exception& e) {
        std::fprintf(stderr, "error: %s\n", e.what());
        return 1;
    }
    std::fprintf(stderr, "unknown mode %s\n", mode.c_str());
    return 2;
}
