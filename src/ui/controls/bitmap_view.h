// CBitmapView: the picture pane of the setup dialog (the package's logo). It
// decodes a picture file handed over from memory with the system's picture
// loader, keeps it as a bitmap and paints it stretched over its whole client
// area through one off-screen bitmap, without erasing its background first.
#pragma once
#include <windows.h>

#include <cstdint>

#include "ui/framework/gdi.h"
#include "ui/framework/window.h"

class CBitmapView : public CSubclassedWindow {
public:
    // The background is the button-face colour at construction unless given.
    CBitmapView();
    explicit CBitmapView(COLORREF background);

    // Decodes the bytes of a picture file (the caller keeps its buffer) and
    // repaints. The previous picture goes first; bytes that are no picture
    // leave none and report "Image load error" through errorBox.
    void SetImage(const uint8_t* bytes, uint32_t size);

    // How the failure above is shown: MessageBoxA without owner. A test puts a
    // recorder of the same type here so that no real box waits for a click.
    using ErrorBoxFunction = int(WINAPI*)(HWND owner, LPCSTR text, LPCSTR caption, UINT type);
    static ErrorBoxFunction errorBox;

    // Fills the area with the background colour and draws the picture into it
    // (what WM_PAINT and WM_PRINTCLIENT do for the client area).
    void Paint(HDC context, const RECT& area);

    CBitmap bitmap;             // the decoded picture, owned by the view
    SIZE imageSize = {0, 0};    // its size in pixels
    COLORREF backgroundColour;  // fills the client area under the picture
    bool centred = false;       // false: stretched to the client area; true: own size, centred

protected:
    LRESULT WindowProc(UINT message, WPARAM wParam, LPARAM lParam) override;

private:
    void DrawBitmap(HDC context, const RECT& area);
};
