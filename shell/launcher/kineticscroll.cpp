/*
 * Keeps the touch launcher's sideways offset and turns pointer presses, motions and releases into
 * drag moves, clicks and a slowing fling. Every change of offset goes through Shift, which clamps
 * it to [-limit, 0] and returns the move actually made, so the caller scrolls the window by
 * exactly that amount. Move and Release do nothing without a prior Press; a Release that starts a
 * fling expects Tick calls while Flinging().
 */
#include "shell/launcher/kineticscroll.h"

#include <algorithm>
#include <cstdlib>
#include <utility>

KineticScroll::KineticScroll(Clock clock_) : clock(std::move(clock_)) {}

int KineticScroll::Shift(int delta)
{
    // Example: limit 300, offset -250, delta -100 gives target -300, so the move returned is -50.
    const int target = std::min(0, std::max(-limit, offset + delta));
    const int move = target - offset;
    offset = target;
    return move;
}

int KineticScroll::SetLimit(int newLimit)
{
    limit = std::max(0, newLimit);
    return Shift(0);
}

bool KineticScroll::Press(int x, int y)
{
    // A press during a fling is recorded in caughtFling, so the Release of this gesture never
    // reports a click.
    const bool stopped = flinging;
    StopFling();
    pressed = true;
    caughtFling = stopped;
    dragged = false;
    pressX = x;
    pressY = y;
    lastX = x;
    lastStepX = 0;
    previousMoveTime = lastMoveTime = clock();
    return stopped;
}

int KineticScroll::Move(int x, int y)
{
    if (!pressed)
        return 0;
    if (std::abs(x - pressX) > ClickTolerance || std::abs(y - pressY) > ClickTolerance)
        dragged = true;
    const int step = x - lastX;
    const int move = Shift(step);
    lastStepX = step;
    previousMoveTime = lastMoveTime;
    lastMoveTime = clock();
    lastX = x;
    return move;
}

bool KineticScroll::Release(int x, int y)
{
    if (!pressed)
        return false;
    pressed = false;
    if (std::abs(x - pressX) > ClickTolerance || std::abs(y - pressY) > ClickTolerance)
        dragged = true;
    if (!dragged)
        return !caughtFling;

    const long long now = clock();
    if (now - lastMoveTime > FlingWindow)
        return false;
    const long long dt = now - previousMoveTime;
    if (dt <= 0)
        return false;
    // The step covers the last motion plus any travel between it and the release; 30 px over dt 15
    // ms gives 200*30/15 = 400 px/s.
    const long long step = static_cast<long long>(lastStepX) + (x - lastX);
    speed = static_cast<int>(std::max<long long>(-MaxSpeed, std::min<long long>(MaxSpeed, 200 * step / dt)));
    // A speed of 1 or less would stop at the first tick without moving.
    flinging = std::abs(speed) > 1;
    if (!flinging)
        speed = 0;
    lastTickTime = now;
    return false;
}

void KineticScroll::Cancel()
{
    pressed = false;
    dragged = false;
}

int KineticScroll::Tick()
{
    if (!flinging)
        return 0;
    const long long now = clock();
    const long long dt = now - lastTickTime;
    if (dt <= 0)
        return 0;
    lastTickTime = now;
    // Example: dt 20 ms gives slowdown 2, so speed 400 becomes 398 and the move is 20*398/1000 = 7
    // px, truncated.
    const long long slowdown = dt * Deceleration / 1000;
    int move = 0;
    if (slowdown > std::abs(speed)) {
        speed = 0;
    } else {
        speed += static_cast<int>(speed >= 0 ? -slowdown : slowdown);
        move = static_cast<int>(dt * speed / 1000);
    }
    const int made = Shift(move);
    if (made != move)  // an end of the content was reached
        speed = 0;
    if (std::abs(speed) <= 1)
        StopFling();
    return made;
}

void KineticScroll::StopFling()
{
    flinging = false;
    speed = 0;
}
