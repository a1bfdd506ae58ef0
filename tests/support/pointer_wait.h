// Moving the pointer in the window tests, where Wine and a virtual display stand
// in for the screen.
#pragma once
#include <windows.h>

namespace vela::test {

// Moves the pointer to a screen point and waits until the system has reported
// it there for 50 ms in a row: under Wine a move reaches the display server
// late on a loaded machine, and a report of the old position can come after
// the move (seen in about one round of twenty). False when it never settles
// (2 s): the display cannot move the pointer.
inline bool MovePointer(POINT to) {
    int settled = 0;
    for (int waited = 0; waited < 2000 && settled < 5; waited += 10) {
        POINT now = {};
        GetCursorPos(&now);
        if (now.x == to.x && now.y == to.y) {
            settled++;
        } else {
            settled = 0;
            SetCursorPos(to.x, to.y);
        }
        Sleep(10);
    }
    return settled == 5;
}

}  // namespace vela::test
