// The launcher's drag and fling arithmetic on a clock the test sets.
#include <gtest/gtest.h>

#include <cctype>
#include <ostream>
#include <string>
#include <vector>

#include "shell/launcher/kineticscroll.h"

namespace {

// One thing that happens at a moment: a press, a motion with the button held, a release, a timer
// tick, a keyboard scroll or a new limit.
struct Step {
    // The clock reading the scroller sees at this step; the cases read it as milliseconds.
    long long at;
    char what;  // 'P', 'M', 'R', 'T', 'S' (ScrollBy x), 'L' (SetLimit x)
    // The pointer position; 'S' and 'L' use only x.
    int x, y;
};

// Offset runs from 0 down to -limit, and negative speeds move the content left.
struct Case {
    const char* name;
    int limit;
    std::vector<Step> steps;
    bool click;     // what the last release said
    bool flinging;  // after the last step
    int speed;
    int offset;
};

// Traces: with limit 100, a drag from 500 to 300 stops at -100, on to 900 reaches 0, and back to
// 890 gives -10, so motion counts from where the content stopped, not from the press. A press is
// still a click after moving 5 pixels but not after 6, and a vertical move ends the click without
// scrolling.
const Case cases[] = {
    {"a drag follows the pointer", 1000, {{0, 'P', 500, 50}, {10, 'M', 480, 50}, {20, 'M', 430, 52}}, false, false,
     0, -70},
    {"a drag stops at both ends of the content", 100,
     {{0, 'P', 500, 50}, {10, 'M', 300, 50}, {20, 'M', 900, 50}, {30, 'M', 890, 50}}, false, false, 0, -10},
    {"a press that moved 5 pixels is a click", 1000, {{0, 'P', 100, 100}, {10, 'M', 95, 105}, {20, 'R', 95, 105}},
     true, false, 0, -5},
    {"6 pixels sideways only end a drag", 1000, {{0, 'P', 100, 100}, {10, 'M', 94, 100}, {20, 'R', 94, 100}},
     false, true, -60, -6},
    {"6 pixels down only end a drag, without a fling", 1000,
     {{0, 'P', 100, 100}, {10, 'M', 100, 106}, {20, 'R', 100, 106}}, false, false, 0, 0},
    {"a drag released 250 ms after the last motion does not fling", 1000,
     {{0, 'P', 500, 50}, {10, 'M', 480, 50}, {20, 'M', 460, 50}, {270, 'R', 460, 50}}, false, false, 0, -40},
    {"released 200 ms after the last motion it still flings", 1000,
     {{0, 'P', 500, 50}, {10, 'M', 480, 50}, {20, 'M', 460, 50}, {220, 'R', 460, 50}}, false, true, -19, -40},
    {"a flick of 30 pixels over 50 ms: 120 pixels per second to the right", 1000,
     {{0, 'S', -500, 0}, {900, 'P', 100, 50}, {950, 'M', 110, 50}, {1000, 'M', 125, 50}, {1000, 'R', 140, 50}},
     false, true, 120, -475},
    {"the speed is at most 2000 pixels per second", 1000,
     {{0, 'P', 500, 50}, {5, 'M', 400, 50}, {10, 'M', 300, 50}, {10, 'R', 300, 50}}, false, true, -2000, -200},
    {"no time between the last steps: no fling", 1000,
     {{0, 'P', 500, 50}, {0, 'M', 480, 50}, {0, 'M', 460, 50}, {0, 'R', 460, 50}}, false, false, 0, -40},
    {"a tick slows the fling by 100 per second and moves by the speed", 10000,
     {{0, 'P', 500, 50}, {5, 'M', 400, 50}, {10, 'M', 300, 50}, {10, 'R', 300, 50}, {30, 'T', 0, 0},
      {30, 'T', 0, 0}},
     false, true, -1998, -239},
    {"a fling stops at the end of the content", 220,
     {{0, 'P', 500, 50}, {5, 'M', 400, 50}, {10, 'M', 300, 50}, {10, 'R', 300, 50}, {30, 'T', 0, 0}}, false, false,
     0, -220},
    {"a fling stops when its speed is spent", 1000,
     {{0, 'P', 100, 100}, {10, 'M', 94, 100}, {20, 'R', 94, 100}, {40, 'T', 0, 0}, {640, 'T', 0, 0}}, false, false,
     0, -7},
    {"a press during a fling stops it and is no click", 1000,
     {{0, 'P', 500, 50}, {5, 'M', 400, 50}, {10, 'M', 300, 50}, {10, 'R', 300, 50}, {30, 'T', 0, 0},
      {40, 'P', 200, 50}, {50, 'R', 200, 50}, {60, 'T', 0, 0}},
     false, false, 0, -239},
    {"a smaller limit pulls the content back", 1000, {{0, 'S', -475, 0}, {0, 'L', 100, 0}}, false, false, 0, -100},
    {"the keyboard scrolls within the limits", 300, {{0, 'S', -500, 0}, {0, 'S', 50, 0}}, false, false, 0, -250},
};

void PrintTo(const Case& c, std::ostream* out)
{
    *out << c.name;
}

class KineticScrollCases : public ::testing::TestWithParam<Case> {};

TEST_P(KineticScrollCases, FollowTheArithmetic)
{
    const Case& c = GetParam();
    long long now = 0;
    // The lambda reads now by reference, so setting now before each step fixes the time the
    // scroller sees.
    KineticScroll scroll([&now] { return now; });
    // The limit comes first because every offset is clamped to it.
    scroll.SetLimit(c.limit);
    // Holds only the last release's answer; stays false for cases with no release.
    bool click = false;
    for (const Step& step : c.steps) {
        now = step.at;
        switch (step.what) {
        case 'P': scroll.Press(step.x, step.y); break;
        case 'M': scroll.Move(step.x, step.y); break;
        case 'R': click = scroll.Release(step.x, step.y); break;
        case 'T': scroll.Tick(); break;
        case 'S': scroll.ScrollBy(step.x); break;
        case 'L': scroll.SetLimit(step.x); break;
        }
        // After every step, not only the last, the offset must stay within -Limit() to 0.
        EXPECT_LE(scroll.Offset(), 0);
        EXPECT_GE(scroll.Offset(), -scroll.Limit());
    }
    EXPECT_EQ(click, c.click);
    EXPECT_EQ(scroll.Flinging(), c.flinging);
    EXPECT_EQ(scroll.Speed(), c.speed);
    EXPECT_EQ(scroll.Offset(), c.offset);
}

// Test names may hold only letters, digits and underscores, so "a drag follows the pointer"
// becomes "a_drag_follows_the_pointer".
INSTANTIATE_TEST_SUITE_P(Launcher, KineticScrollCases, ::testing::ValuesIn(cases),
                         [](const ::testing::TestParamInfo<Case>& info) {
                             std::string name;
                             for (const char* p = info.param.name; *p != '\0'; ++p)
                                 name += std::isalnum(static_cast<unsigned char>(*p)) ? *p : '_';
                             return name;
                         });

}  // namespace
