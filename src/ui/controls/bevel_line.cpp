/*
 * Paints a bevelled line control, with its window text laid along the line at the angle
 * PrepareBevelText picks. WindowProc sends WM_PAINT and WM_PRINTCLIENT to Paint. Paint fills the
 * face, draws the frame from BevelLineBox, then measures the text, places it with BevelTextBox and
 * draws it through DrawLineText, either directly or in a rotated context. On enable and text
 * changes the default procedure runs with redrawing off, and the control is then repainted by
 * Paint.
 */
#include "ui/controls/bevel_line.h"

#include <string>

#include "platform/win32/wide_text.h"
#include "ui/controls/bevel_line_layout.h"
#include "ui/controls/paint_helpers.h"
#include "ui/controls/rot90_dc.h"
#include "ui/framework/gdi.h"

namespace {

constexpr UINT kTextFormat = DT_SINGLELINE | DT_VCENTER | DT_END_ELLIPSIS;

// The text once, or embossed when disabled, into `rect` of `context`; `emboss`
// is the highlight copy's offset in that context's coordinates.
void DrawLineText(HDC context, const wide_text::Wide& text, const RECT& rect, bool disabled, POINT emboss) {
    // The previous colour and background mode are saved so the caller's context is left as it was.
    const COLORREF previousColour = GetTextColor(context);
    const int previousMode = SetBkMode(context, TRANSPARENT);
    RECT place = rect;
    // Disabled text is embossed: a highlight copy is drawn at the emboss offset, then the text
    // itself in a colour between the dark shadow and the shadow.
    if (disabled) {
        RECT shifted = rect;
        OffsetRect(&shifted, emboss.x, emboss.y);
        SetTextColor(context, GetSysColor(COLOR_BTNHIGHLIGHT));
        DrawTextW(context, text.c_str(), static_cast<int>(text.size()), &shifted, kTextFormat);
        const Colour dark = Average(ToColour(GetSysColor(COLOR_3DDKSHADOW)), ToColour(GetSysColor(COLOR_BTNSHADOW)));
        SetTextColor(context, ToColorRef(dark));
    } else {
        SetTextColor(context, GetSysColor(COLOR_BTNTEXT));
    }
    DrawTextW(context, text.c_str(), static_cast<int>(text.size()), &place, kTextFormat);
    SetTextColor(context, previousColour);
    SetBkMode(context, previousMode);
}

}  // namespace

void cdxCRotBevelLine::Paint(HDC context) {
    const RECT client = ClientRect();
    const COLORREF previousBackground = GetBkColor(context);
    HFONT font = GetFont();
    SelectScope selectedFont(context, font != nullptr ? static_cast<HGDIOBJ>(font) : GetStockObject(DEFAULT_GUI_FONT));

    const COLORREF shadow = GetSysColor(COLOR_BTNSHADOW), highlight = GetSysColor(COLOR_BTNHIGHLIGHT);
    // Sunken swaps the edge colours, putting the shadow on the top-left and the highlight on the
    // bottom-right.
    const COLORREF topLeft = sunken ? shadow : highlight, bottomRight = sunken ? highlight : shadow;
    const COLORREF face = GetSysColor(COLOR_BTNFACE);
    FillSolid(context, client, face);
    const Box line = BevelLineBox(ToBox(client));
    Draw3dFrame(context, ToRect(line), topLeft, bottomRight);

    const std::string windowText = GetText();
    if (!windowText.empty()) {
        const DWORD style = Style();
        const LineAlignment alignment = AlignmentOfStyle(style);
        const BevelText text = PrepareBevelText(windowText, IsHorizontalLine(ToBox(client)), alignment);
        const wide_text::Wide shown(text.text);
        // DT_CALCRECT only measures, widening right and bottom to fit the single line; the
        // resulting width and height size the text box.
        RECT measured = {0, 0, 0, 10};
        DrawTextW(context, shown.c_str(), static_cast<int>(shown.size()), &measured,
                  DT_CALCRECT | DT_SINGLELINE | DT_NOPREFIX);
        const RECT textRect = ToRect(BevelTextBox(line, text.angle, alignment, measured.right - measured.left,
                                                  measured.bottom - measured.top));
        const bool disabled = (style & WS_DISABLED) != 0;

        // SaveDC and RestoreDC bracket the clip so it does not outlast the text drawing.
        const int saved = SaveDC(context);
        IntersectClipRect(context, textRect.left, textRect.top, textRect.right, textRect.bottom);
        FillSolid(context, textRect, face);  // the line does not run under the text
        if (text.angle == 0) {
            DrawLineText(context, shown, textRect, disabled, kEmbossOffset);
        } else {
            cdxCRot90DC rotated(context, textRect, text.angle, true);
            // Nothing is drawn when the rotated context cannot be made; otherwise the emboss
            // offset is rotated into its coordinates.
            if (rotated.Usable())
                DrawLineText(rotated.Handle(), shown, rotated.rotatedRect, disabled, rotated.Rotate(kEmbossOffset));
            // Leaving the scope turns the drawing back into place.
        }
        RestoreDC(context, saved);
    }
    SetBkColor(context, previousBackground);
}

LRESULT cdxCRotBevelLine::WithoutOwnDrawing(UINT message, WPARAM wParam, LPARAM lParam) {
    // Redrawing is switched off so the default procedure's own painting of the new state never
    // shows; then the whole control is invalidated so Paint draws it.
    DefaultProc(WM_SETREDRAW, FALSE, 0);
    LRESULT result = DefaultProc(message, wParam, lParam);
    DefaultProc(WM_SETREDRAW, TRUE, 0);
    Invalidate(true);
    return result;
}

LRESULT cdxCRotBevelLine::WindowProc(UINT message, WPARAM wParam, LPARAM lParam) {
    switch (message) {
    case WM_PAINT: {
        CPaintContext paint(Handle());
        Paint(paint);
        return 0;
    }
    case WM_PRINTCLIENT:
        Paint(reinterpret_cast<HDC>(wParam));
        return 0;
    case WM_ERASEBKGND:
        return 1;  // the paint fills every pixel
    case WM_ENABLE:
    case WM_SETTEXT:
        return WithoutOwnDrawing(message, wParam, lParam);
    default:
        return DefaultProc(message, wParam, lParam);
    }
}
