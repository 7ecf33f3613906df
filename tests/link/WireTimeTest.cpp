/*
 * Tests the serial line timing helpers with the millisecond clock swapped for a settable counter,
 * so each test moves time forward by hand between calls instead of waiting.
 */
#include "link/WireTime.h"
#include "serial/SerMisc.h"
#include "serial/SerPort.h"

#include <gtest/gtest.h>

namespace {

int64_t fakeMs = 0;
int64_t FakeClock() { return fakeMs; }

class WireTimeTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // Every test starts at 1000 ms; TearDown clears the clock hook again with nullptr.
        fakeMs = 1000;
        SetSerMsClock(&FakeClock);
    }
    void TearDown() override { SetSerMsClock(nullptr); }
};

} // namespace

TEST(BitsPerChar, StartDataParityAndStopBits)
{
    // Each count is one start bit plus the data bits, one parity bit unless none, and the stop
    // bits: 1+8+0+1, 1+7+1+1, 1+8+1+2.
    EXPECT_EQ(BitsPerChar(8, TParity::pNone, 1), 10);
    EXPECT_EQ(BitsPerChar(7, TParity::pEven, 1), 10);
    EXPECT_EQ(BitsPerChar(8, TParity::pMark, 2), 12);
}

TEST_F(WireTimeTest, BytesQueueBehindThoseStillOnTheWireAndTheRestShrinksWithTime)
{
    TWireTime wire;
    EXPECT_EQ(wire.RemainingTicks(), 0);
    wire.Sent(96, 9600, 10);   // 100 ms
    EXPECT_DOUBLE_EQ(wire.RemainingMs(), 100);
    fakeMs += 40;
    wire.Sent(96, 9600, 10);   // after the 60 ms still left
    EXPECT_DOUBLE_EQ(wire.RemainingMs(), 160);
    EXPECT_EQ(wire.RemainingTicks(), 3);   // rounded up: 2.9 ticks
    fakeMs += 500;                         // the line was idle: the next bytes start now
    EXPECT_EQ(wire.RemainingTicks(), 0);
    wire.Sent(4, 300, 10);
    // 4 bytes of 10 bits at 300 bit/s take 40/300 s, about 133.33 ms, counted from now because the
    // line was idle.
    EXPECT_NEAR(wire.RemainingMs(), 133.33, 0.01);
    wire.Sent(4, 0, 10);                   // no rate: nothing to add
    EXPECT_NEAR(wire.RemainingMs(), 133.33, 0.01);
}
