#ifndef BRIMLOCK_SHELL_KINETICSCROLL_H
#define BRIMLOCK_SHELL_KINETICSCROLL_H

// The sideways scrolling of the touch launcher: a finger (or the mouse) drags the content, a flick
// keeps it moving and it slows down by itself. Only arithmetic on pointer positions and an injected
// millisecond clock, so every case can be checked without a window or a real clock.
//
// The content is shifted left by -Offset() pixels, 0 <= -Offset() <= Limit(). A press starts a
// gesture; while the button is held every motion moves the content with the pointer; the release
// either is a click (the pointer stayed within ClickTolerance of the press in both directions) or
// ends a drag, which starts a fling when the pointer was still moving.
//
// Fling arithmetic: the speed is a fifth of the pointer's over its last two steps (200 x pixels / ms,
// in pixels per second, truncated toward zero, at most MaxSpeed either way), and only when the last
// motion was at most FlingWindow ms before the release. Each Tick slows it by 100 pixels per second
// per second and moves the content by elapsed ms x speed / 1000; it stops at either end of the
// content or once the speed is down to 1 pixel per second.

#include <functional>

class KineticScroll {
public:
    using Clock = std::function<long long()>;  // milliseconds, never going back

    static constexpr int ClickTolerance = 5;  // pixels
    static constexpr int FlingWindow = 200;   // ms between the last motion and the release
    static constexpr int MaxSpeed = 2000;     // pixels per second
    static constexpr int Deceleration = 100;  // pixels per second, per second
    static constexpr int TickInterval = 20;   // ms, the caller's timer between ticks

    explicit KineticScroll(Clock clock);

    // How far the content may be shifted left (negative counts as 0); a shift beyond it is pulled
    // back at once. Returns the change of Offset().
    int SetLimit(int limit);

    // The button went down at x, y. During a fling the press only catches the content: the fling
    // stops and the gesture can never be a click. True when the press stopped a fling.
    bool Press(int x, int y);
    // The pointer moved to x, y with the button held: the content follows. Returns the change of
    // Offset() (0 outside a gesture).
    int Move(int x, int y);
    // The button came up at x, y. True when the gesture was a click (a press that caught a fling
    // never is); otherwise the drag ends and a fling may start.
    bool Release(int x, int y);
    // Forgets a gesture without a click or a fling (the window lost the pointer).
    void Cancel();
    // One step of a fling; returns the change of Offset(). The caller ticks again every
    // TickInterval ms while Flinging().
    int Tick();
    // Ends a fling where it stands.
    void StopFling();
    // Shifts the content by up to delta pixels (negative: left) within its limits, as the keyboard
    // does; returns the change of Offset().
    int ScrollBy(int delta) { return Shift(delta); }

    int Offset() const { return offset; }
    int Limit() const { return limit; }
    bool Pressed() const { return pressed; }
    // The pointer left the click tolerance during this gesture.
    bool Dragged() const { return dragged; }
    bool Flinging() const { return flinging; }
    int Speed() const { return speed; }

private:
    // Moves the content by up to delta pixels within [-limit, 0]; returns the move made.
    int Shift(int delta);

    Clock clock;
    int offset = 0;
    int limit = 0;

    bool pressed = false;
    bool caughtFling = false;
    bool dragged = false;
    int pressX = 0, pressY = 0;
    int lastX = 0;
    int lastStepX = 0;
    long long previousMoveTime = 0, lastMoveTime = 0;

    bool flinging = false;
    int speed = 0;
    long long lastTickTime = 0;
};

#endif
