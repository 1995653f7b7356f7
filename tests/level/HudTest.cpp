// The level's heads-up display texts.

#include <gtest/gtest.h>

#include <limits>

#include "game/level/MedvaleHud.h"

namespace {

TEST(HudTest, ShiftTimeShowsMinutesAndSecondsAndNoNegativeTime) {
    struct Case {
        float seconds;
        const char* text;
    };
    // Seconds are cut, not rounded: 185.7 s is 3 * 60 + 5.7 and shows 03:05. Minutes grow to three
    // digits at 6000 s, and negative values and NaN show 00:00.
    const Case cases[] = {
        {185.7f, "03:05"}, {59.99f, "00:59"}, {600.0f, "10:00"}, {6000.0f, "100:00"}, {60.0f, "01:00"},
        {119.99f, "01:59"}, {0.4f, "00:00"},  {0.0f, "00:00"},   {-5.3f, "00:00"},    {-0.01f, "00:00"},
        {std::numeric_limits<float>::quiet_NaN(), "00:00"},
    };
    for (const Case& c : cases) EXPECT_EQ(FormatShiftTime(c.seconds), c.text) << c.seconds;
}

}  // namespace
