// cdxCRotBevelLine: a static control drawn as an etched line across its client
// area with its window text laid over the line, like the title of a group
// frame. A control at least as high as wide runs vertically and draws its text
// turned a quarter turn (through cdxCRot90DC): reading upward, or downward when
// the text starts with "~". The text's alignment comes from the static style
// (SS_LEFT, SS_CENTER, SS_RIGHT); a disabled line shows its text embossed.
#pragma once
#include <windows.h>

#include "ui/framework/window.h"

class cdxCRotBevelLine : public CSubclassedWindow {
public:
    // Sunken: shadow on the top and left edges of the line, highlight on the
    // bottom and right ones; raised swaps them.
    explicit cdxCRotBevelLine(bool sunkenLine = true) : sunken(sunkenLine) {}

    // Paints the whole control into a context (what WM_PAINT and WM_PRINTCLIENT do).
    void Paint(HDC context);

    bool sunken;

    // The disabled text's highlight copy lies this far right and down of the dark one.
    static constexpr POINT kEmbossOffset = {1, 1};

protected:
    LRESULT WindowProc(UINT message, WPARAM wParam, LPARAM lParam) override;

private:
    // Runs the control's own handling of a message with redrawing off, then
    // repaints once: the static control would otherwise draw itself its own way.
    LRESULT WithoutOwnDrawing(UINT message, WPARAM wParam, LPARAM lParam);
};
