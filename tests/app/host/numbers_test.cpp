// Times given in frames, and scene times after a frame offset: every whole frame a time can name
// lands on its own tick, and a scene time past what ticks hold is refused, not wrapped.
#include "app/host/numbers.h"

#include <gtest/gtest.h>
#include "app/host/input_error.h"
#include "platform/core/time.h"

namespace {

TEST(Numbers, AFrameLandsOnItsTickWhereverItIs) {
    // Past frame 104857 a frame's ticks no longer fit a float's 24 bits.
    const struct {
        const char* text;
        long long ticks;
    } cases[] = {{"0", 0},         {"12", 1920},        {"12.5", 2000},          {"-3", -480},
                 {"104858", 16777280}, {"3421773", 547483680}, {"9999999", 1599999840}, {"-9999999", -1599999840}};
    for (const auto& c : cases)
        EXPECT_EQ(ParseTime(c.text, "--time"), c.ticks) << c.text;
}

TEST(Numbers, SceneTimesPastTheTicksAreRefusedNotWrapped) {
    const TimeValue last = kLastSceneFrame * TICKS_PER_FRAME;
    EXPECT_EQ(SceneTimeOf(ParseTime("3421772", "--time"), -10000000, "--time 3421772", "--frame-offset", "it"), last);
    EXPECT_THROW(SceneTimeOf(ParseTime("3421773", "--time"), -10000000, "--time 3421773", "--frame-offset", "it"),
                 InputError);
    EXPECT_THROW(SceneTimeOf(ParseTime("10000000", "--time"), -10000000, "--time 10000000", "--frame-offset", "it"),
                 InputError);
}

}  // namespace
