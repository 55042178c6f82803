#include "SendRunControl.h"

#include <QStringList>
#include <QTimer>
#include <gtest/gtest.h>
#include <stdexcept>

namespace {

using std::chrono::milliseconds;

// A control on a clock that only the pauses move; the texts shown are kept.
class SendRunControlTest : public testing::Test {
protected:
    SendRunControlTest() {
        control.setClock([this] { return now; });
        control.setPause([this](milliseconds span) {
            pauses.push_back(span);
            now += span;
            if (onPause)
                onPause();
        });
    }

    bool wait() {
        return control.waitForTurn([this](const QString& text) { shown << text; });
    }
    void sendMails(int count) {
        for (int i = 0; i < count; ++i)
            control.mailEnded();
    }

    SendPacer::Clock::time_point now{std::chrono::hours(1)};
    SendRunControl control;
    std::vector<milliseconds> pauses;
    std::function<void()> onPause;
    QStringList shown;
};

TEST_F(SendRunControlTest, WithoutALimitTheNextMailGoesAtOnce) {
    SendRunScope run(control, 0);
    sendMails(100);
    EXPECT_TRUE(wait());
    EXPECT_TRUE(shown.isEmpty());
}

TEST_F(SendRunControlTest, AFullMinuteCountsDownSecondBySecond) {
    SendRunScope run(control, 2);
    sendMails(1);
    now += milliseconds(1500);
    sendMails(1);
    EXPECT_TRUE(wait());
    // 58.5 s to wait: half a second first, then whole seconds.
    ASSERT_EQ(shown.size(), 59);
    EXPECT_EQ(shown.front(), QStringLiteral("Höchstens 2 Mails pro Minute: nächste Mail in 59 s"));
    EXPECT_EQ(shown.back(), QStringLiteral("Höchstens 2 Mails pro Minute: nächste Mail in 1 s"));
    EXPECT_EQ(pauses.front(), milliseconds(500));
    EXPECT_EQ(pauses.back(), milliseconds(1000));
}

TEST_F(SendRunControlTest, AbbrechenEndsTheWaitAndTheRun) {
    SendRunScope run(control, 1);
    sendMails(1);
    onPause = [this] {
        if (pauses.size() == 3)
            control.requestCancel();
    };
    EXPECT_FALSE(wait());
    EXPECT_EQ(shown.size(), 3);
    EXPECT_TRUE(control.cancelRequested());
    // Pressed before the wait: no wait at all.
    shown.clear();
    EXPECT_FALSE(wait());
    EXPECT_TRUE(shown.isEmpty());
}

TEST_F(SendRunControlTest, ARunScopeMarksTheRunAlsoWhenItFails) {
    std::vector<bool> changes;
    QObject::connect(&control, &SendRunControl::runningChanged,
                     [&](bool running) { changes.push_back(running); });
    control.requestCancel();
    EXPECT_FALSE(control.cancelRequested()) << "no run to cancel";
    try {
        SendRunScope run(control, 6);
        EXPECT_TRUE(control.running());
        control.requestCancel();
        throw std::runtime_error("Verbindung abgelehnt");
    } catch (const std::runtime_error&) {
    }
    EXPECT_FALSE(control.running());
    EXPECT_EQ(changes, (std::vector<bool>{true, false}));
    // The next run starts without the earlier "Abbrechen".
    SendRunScope next(control, 6);
    EXPECT_FALSE(control.cancelRequested());
}

// The mails of a run that ended still count for the next run with the same limit.
TEST_F(SendRunControlTest, TheLimitHoldsAcrossRuns) {
    {
        SendRunScope run(control, 1);
        sendMails(1);
    }
    SendRunScope resumed(control, 1);
    EXPECT_TRUE(wait());
    EXPECT_EQ(shown.size(), 60);
}

// Without a replaced pause the window's event loop runs while the run waits, so the
// "Abbrechen" button is answered.
TEST(SendRunControlEventLoop, TheRealPauseAnswersAbbrechen) {
    SendRunControl control;
    SendRunScope run(control, 1);
    control.mailEnded();
    QTimer::singleShot(10, &control, &SendRunControl::requestCancel);
    EXPECT_FALSE(control.waitForTurn([](const QString&) {}));
}

} // namespace
