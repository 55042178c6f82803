#include "merge/SendPacer.h"

#include <gtest/gtest.h>
#include <vector>

namespace serienmail::merge {
namespace {

using std::chrono::milliseconds;
using std::chrono::seconds;

// A clock that moves only when the test moves it.
class SendPacerTest : public testing::Test {
protected:
    SendPacer pacer(int limit) {
        return SendPacer(limit, [this] { return now; });
    }
    void pass(milliseconds span) { now += span; }

    SendPacer::Clock::time_point now{seconds(1000)};
};

TEST_F(SendPacerTest, NoLimitNeverWaits) {
    for (int limit : {0, -3}) {
        SendPacer p = pacer(limit);
        EXPECT_EQ(p.limit(), 0);
        for (int i = 0; i < 1000; ++i) {
            EXPECT_EQ(p.delayBeforeNext(), milliseconds::zero());
            p.recordSent();
        }
    }
}

TEST_F(SendPacerTest, TheMailAfterTheLimitWaitsUntilTheFirstLeavesTheWindow) {
    SendPacer p = pacer(6);
    for (int i = 0; i < 6; ++i) {
        EXPECT_EQ(p.delayBeforeNext(), milliseconds::zero()) << i;
        p.recordSent();
        pass(seconds(1));
    }
    // Mails ended at 0 s to 5 s; it is 6 s now.
    EXPECT_EQ(p.delayBeforeNext(), seconds(54));
    pass(milliseconds(53999));
    EXPECT_EQ(p.delayBeforeNext(), milliseconds(1));
    pass(milliseconds(1));
    EXPECT_EQ(p.delayBeforeNext(), milliseconds::zero());
    p.recordSent();
    // The next one waits for the mail that ended at 1 s.
    EXPECT_EQ(p.delayBeforeNext(), seconds(1));
}

TEST_F(SendPacerTest, ResetForgetsTheMailsOfAnEarlierRun) {
    SendPacer p = pacer(1);
    p.recordSent();
    EXPECT_EQ(p.delayBeforeNext(), seconds(60));
    p.reset();
    EXPECT_EQ(p.delayBeforeNext(), milliseconds::zero());
}

// A pacer kept across runs: the same limit keeps the mails counted so far, a new limit
// starts afresh, and 0 or less switches pacing off. The clock stands still throughout.
TEST_F(SendPacerTest, SetLimitKeepsTheCountOnlyForTheSameLimit) {
    const struct {
        int limit;
        int mailsSent;
        int shownLimit;
        milliseconds delay;
    } steps[] = {{2, 2, 2, seconds(60)},          {2, 0, 2, seconds(60)},
                 {3, 0, 3, milliseconds::zero()}, {3, 3, 3, seconds(60)},
                 {0, 5, 0, milliseconds::zero()}, {-4, 0, 0, milliseconds::zero()},
                 {3, 0, 3, milliseconds::zero()}, {3, 2, 3, milliseconds::zero()},
                 {3, 1, 3, seconds(60)}};
    SendPacer p = pacer(0);
    int number = 0;
    for (const auto& step : steps) {
        SCOPED_TRACE("step " + std::to_string(++number));
        p.setLimit(step.limit);
        for (int i = 0; i < step.mailsSent; ++i)
            p.recordSent();
        EXPECT_EQ(p.limit(), step.shownLimit);
        EXPECT_EQ(p.delayBeforeNext(), step.delay);
    }
}

TEST(SendPacerClock, WithoutAClockTheSteadyClockCounts) {
    SendPacer p(1);
    EXPECT_EQ(p.delayBeforeNext(), milliseconds::zero());
    p.recordSent();
    const milliseconds wait = p.delayBeforeNext();
    EXPECT_GT(wait, seconds(50));
    EXPECT_LE(wait, seconds(60));
}

// A run that always waits as told: no 60-second window ever holds more mails than the limit,
// and the run waits no longer than it must (a full window right before each wait's end).
TEST_F(SendPacerTest, ARunNeverExceedsTheLimitInAnyWindow) {
    struct Case {
        int limit;
        std::vector<int> sendMs; // durations of the mails, used in turn
    };
    const Case cases[] = {
        {1, {0}}, {6, {0}}, {6, {2500, 100, 17000}}, {30, {10, 1900}}, {6, {61000, 5}},
    };
    for (const Case& c : cases) {
        SendPacer p = pacer(c.limit);
        std::vector<SendPacer::Clock::time_point> starts, ends;
        for (int i = 0; i < 200; ++i) {
            const milliseconds wait = p.delayBeforeNext();
            pass(wait);
            ASSERT_EQ(p.delayBeforeNext(), milliseconds::zero());
            if (wait > milliseconds::zero()) {
                ASSERT_GE(ends.size(), static_cast<size_t>(c.limit));
                EXPECT_EQ(ends[ends.size() - c.limit] + SendPacer::kWindow, now);
            }
            starts.push_back(now);
            pass(milliseconds(c.sendMs[i % c.sendMs.size()]));
            ends.push_back(now);
            p.recordSent();
        }
        for (const auto* times : {&starts, &ends}) {
            for (size_t first = 0; first < times->size(); ++first) {
                size_t inWindow = 0;
                for (size_t j = first;
                     j < times->size() && (*times)[j] < (*times)[first] + SendPacer::kWindow; ++j)
                    ++inWindow;
                ASSERT_LE(inWindow, static_cast<size_t>(c.limit)) << "limit " << c.limit;
            }
        }
    }
}

} // namespace
} // namespace serienmail::merge
