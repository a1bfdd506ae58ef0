/*
 * Implements an owner-drawn push button with a hover fade, an optional drop-down menu strip, icons
 * and its own cursor. Mouse moves and a polling timer track whether the pointer is over the
 * button. Entering or leaving starts a second timer that steps fadeStep toward 0 or kFadeSteps and
 * repaints on each tick. DrawItem paints into an off-screen context, either as the themed push
 * button or in the own look computed in button_look, and then adds the menu arrow, the icon and
 * the caption. The button owns its icons, cursor and menu and destroys them when they are replaced
 * or when the object is destroyed.
 */
#include "ui/controls/button_st.h"

#include <uxtheme.h>
#include <vsstyle.h>

#include <string>

#include "ui/controls/offscreen_dc.h"
#include "ui/controls/paint_helpers.h"
#include "ui/controls/theme_library.h"
#include "ui/framework/gdi.h"

// The rows are for the normal, hover and pressed states. In the installer table the normal row's
// inner ring of 0, 0 leaves that ring out while idle, so the fill reaches one pixel further.
const BevelTable CButtonST::kDefaultBevelTable = {{
    {-64, 48, 96, -192, -32, -32},
    {-64, 48, 96, -192, 48, -64},
    {-64, 48, -128, -128, 0, 0},
}};
const BevelTable CButtonST::kInstallerBevelTable = {{
    {-48, 32, 48, -64, 0, 0},
    {-64, 48, 96, -192, 48, -64},
    {-64, 48, -128, -128, 0, 0},
}};

// Settings shared by the whole class. The defaults are read when a button is built or recoloured;
// style, fade and bevel table are read at every paint. A colour of -1 means one derived from the
// button face.
bool CButtonST::defaultUseVisualStyles = true;
int32_t CButtonST::defaultNormalBackColour = -1;
int32_t CButtonST::defaultHoverBackColour = -1;
int CButtonST::backgroundStyle = kMirroredGradientStyle;
bool CButtonST::fadeEnabled = true;
bool CButtonST::defaultDrawFocusRect = false;
BevelTable CButtonST::bevelTable = CButtonST::kDefaultBevelTable;

namespace {

// For -1, returns the system button face with every channel shifted by faceOffset.
COLORREF SettingOrFace(int32_t setting, int faceOffset) {
    if (setting != -1)
        return static_cast<COLORREF>(setting);
    return ToColorRef(Shift(ToColour(GetSysColor(COLOR_BTNFACE)), faceOffset));
}

POINT ClientPoint(LPARAM lParam) {
    // The coordinates are signed 16-bit values (negative left of or above the window).
    return POINT{static_cast<short>(LOWORD(lParam)), static_cast<short>(HIWORD(lParam))};
}

}  // namespace

// The colours are set here so a button not yet attached has them, and again in PreSubclassWindow
// so that defaults changed in between take effect.
CButtonST::CButtonST() : useVisualStyles(defaultUseVisualStyles), drawFocusRect(defaultDrawFocusRect) {
    ResetColours();
}

CButtonST::~CButtonST() {
    ReleaseOwned();
}

void CButtonST::ReleaseOwned() {
    // The normal and hover icons may be the same handle, which is destroyed only once.
    if (iconHover != nullptr && iconHover != iconNormal)
        DestroyIcon(iconHover);
    if (iconNormal != nullptr)
        DestroyIcon(iconNormal);
    // With the handles nulled, a second call destroys nothing.
    iconHover = iconNormal = nullptr;
    if (cursor != nullptr)
        DestroyCursor(cursor);
    cursor = nullptr;
    if (menu != nullptr)
        DestroyMenu(menu);
    menu = nullptr;
}

void CButtonST::ResetColours() {
    hoverBackColour = SettingOrFace(defaultHoverBackColour, 25);
    normalBackColour = SettingOrFace(defaultNormalBackColour, 5);
    normalTextColour = activeTextColour = GetSysColor(COLOR_BTNTEXT);
}

void CButtonST::SetIcons(HICON normal, HICON hover) {
    // The same shared-handle check as in ReleaseOwned, run before the new icons are taken over.
    if (iconHover != nullptr && iconHover != iconNormal)
        DestroyIcon(iconHover);
    if (iconNormal != nullptr)
        DestroyIcon(iconNormal);
    iconNormal = normal;
    iconHover = hover;
    // Both sizes stay 0 when normal is null or its bitmaps cannot be read.
    iconWidth = iconHeight = 0;
    ICONINFO info = {};
    if (normal != nullptr && GetIconInfo(normal, &info)) {
        BITMAP mask = {};
        if (GetObjectA(info.hbmMask, sizeof mask, &mask) != 0) {
            iconWidth = static_cast<uint8_t>(mask.bmWidth);
            // A monochrome icon keeps its mask and its picture in one bitmap twice as high.
            iconHeight = static_cast<uint8_t>(info.hbmColor != nullptr ? mask.bmHeight : mask.bmHeight / 2);
        }
        // GetIconInfo creates the mask and colour bitmaps for the caller, who has to delete them.
        if (info.hbmMask != nullptr)
            DeleteObject(info.hbmMask);
        if (info.hbmColor != nullptr)
            DeleteObject(info.hbmColor);
    }
    if (Handle() != nullptr)
        Invalidate(false);
}

void CButtonST::SetCursor(HCURSOR newCursor) {
    // The old cursor is destroyed, so the button owns whatever cursor it is given.
    if (cursor != nullptr)
        DestroyCursor(cursor);
    cursor = newCursor;
}

bool CButtonST::SetMenu(UINT resourceId) {
    if (menu != nullptr)
        DestroyMenu(menu);
    // Loads from the executable's own resources; a missing resource leaves no menu and sets
    // menuResourceId to 0.
    menu = LoadMenuA(GetModuleHandleA(nullptr), MAKEINTRESOURCEA(resourceId));
    menuResourceId = menu != nullptr ? resourceId : 0;
    // Repaints so that the menu strip appears or goes.
    if (Handle() != nullptr)
        Invalidate(false);
    return menu != nullptr;
}

void CButtonST::PreSubclassWindow() {
    ResetColours();
    // Keeps the low style byte but ORs in BS_OWNERDRAW; TRUE asks for a repaint.
    Send(BM_SETSTYLE, (Style() & 0xFF) | BS_OWNERDRAW, TRUE);
}

// ---------------------------------------------------------------- hover tracking

void CButtonST::StartFade(int direction) {
    // The id is stored because SetTimer can fail; -1 then marks that no fade timer runs, and
    // OnTimer matches nothing against it.
    fadeDirection = direction;
    fadeTimerId = static_cast<intptr_t>(SetTimer(Handle(), kFadeTimer, kFadePeriod, nullptr));
    if (fadeTimerId == 0)
        fadeTimerId = -1;
}

void CButtonST::EndHover() {
    isHovering = 0;
    // With invertPressed the fade keeps its current direction instead of fading out.
    if (fadeEnabled)
        StartFade(invertPressed ? fadeDirection : -1);
    else
        Invalidate(false);
}

// Ends the hover when point (client coordinates) is off the button, and fades
// the colour out even when the hover ended without it (the focus went to
// another window, which only clears isHovering).
void CButtonST::EndHoverIfOutside(POINT point) {
    RECT client = ClientRect();
    if (PtInRect(&client, point))
        return;
    // The pointer is off the button, so polling stops until the next hover or click.
    KillTimer(Handle(), kHoverTimer);
    EndHover();
}

void CButtonST::BeginHover() {
    // A button without a parent never starts a hover.
    if (GetParent(Handle()) == nullptr)
        return;
    isHovering = 1;
    // The poll timer watches for the pointer leaving, while StartFade runs the fade on its own
    // timer.
    SetTimer(Handle(), kHoverTimer, kHoverPeriod, nullptr);
    if (fadeEnabled)
        StartFade(+1);
    else
        Invalidate(false);
}

void CButtonST::OnFadeTick() {
    // A tick that comes after the fade has ended only stops the timer.
    if (fadeDirection == 0) {
        KillTimer(Handle(), static_cast<UINT_PTR>(fadeTimerId));
        fadeTimerId = -1;
        return;
    }
    fadeStep += fadeDirection;
    // Steps 0 to 4 pass unchanged. From step 5, +1 gives 6, which is set back to 5 and ends the
    // fade, so the fade stops one tick after reaching its end.
    if (fadeStep < 0 || fadeStep > kFadeSteps) {
        fadeStep = fadeStep < 0 ? 0 : kFadeSteps;
        fadeDirection = 0;
        KillTimer(Handle(), static_cast<UINT_PTR>(fadeTimerId));
        fadeTimerId = -1;
    }
    // Repaints even on the clamping tick.
    Invalidate(false);
}

bool CButtonST::InMenuStrip(POINT point) const {
    if (menu == nullptr)
        return false;
    RECT client = ClientRect();
    // The small arrow reacts only in the bottom-right square; otherwise the whole strip along the
    // right edge reacts.
    if (smallMenuArrow)
        return point.x >= client.right - kMenuCornerSize && point.y >= client.bottom - kMenuCornerSize;
    return point.x >= client.right - kMenuStripWidth;
}

void CButtonST::OpenMenu() {
    // Only the menu's first submenu is shown.
    HMENU popup = GetSubMenu(menu, 0);
    if (popup == nullptr)
        return;
    if (menuDefaultItem != 0)
        SetMenuDefaultItem(popup, menuDefaultItem, FALSE);
    RECT window = {};
    GetWindowRect(Handle(), &window);
    HWND parent = GetParent(Handle());
    // TPM_RETURNCMD returns the chosen command instead of posting it, and 0 means nothing was
    // chosen. The menu opens at the button's bottom-left corner.
    menuResult = static_cast<uint32_t>(
        TrackPopupMenu(popup, TPM_LEFTALIGN | TPM_TOPALIGN | TPM_RETURNCMD | TPM_NONOTIFY, window.left,
                       window.bottom, 0, parent != nullptr ? parent : Handle(), nullptr));
    // A choice is reported to the parent as an ordinary click, and the command stays in
    // menuResult.
    if (menuResult != 0 && parent != nullptr)
        PostMessageA(parent, WM_COMMAND, MAKEWPARAM(Id(), BN_CLICKED), reinterpret_cast<LPARAM>(Handle()));
}

// ---------------------------------------------------------------- messages
//
// One handler a message. WindowProc alone calls them, and as inline functions they
// are compiled into it: the installer stub, which carries this button, stays within
// its size budget.

LRESULT CButtonST::WindowProc(UINT message, WPARAM wParam, LPARAM lParam) {
    switch (message) {
    case WM_MOUSEMOVE:
        return OnMouseMove(wParam, lParam);
    case WM_TIMER:
        return OnTimer(wParam, lParam);
    case WM_LBUTTONDOWN:
        return OnLeftButtonDown(wParam, lParam);
    case WM_LBUTTONUP:
        return OnLeftButtonUp(wParam, lParam);
    case WM_KILLFOCUS:
        return OnKillFocus(wParam, lParam);
    case WM_CAPTURECHANGED:
        return OnCaptureChanged(wParam, lParam);
    case WM_SETCURSOR:
        return OnSetCursor(wParam, lParam);
    case WM_ERASEBKGND:
        return 1;  // DrawItem covers every pixel
    case WM_NCDESTROY:
        return OnNcDestroy(wParam, lParam);
    default:
        return DefaultProc(message, wParam, lParam);
    }
}

inline LRESULT CButtonST::OnMouseMove(WPARAM wParam, LPARAM lParam) {
    LRESULT result = DefaultProc(WM_MOUSEMOVE, wParam, lParam);
    // Dragging onto the button with the left mouse button held down does not start the hover.
    if (((wParam & MK_LBUTTON) != 0 && isHovering == 0) || !IsEnabled())
        return result;
    // The first move over the button starts the hover; later moves only check whether the pointer
    // has left.
    if (isHovering == 0)
        BeginHover();
    else
        EndHoverIfOutside(ClientPoint(lParam));
    return result;
}

inline LRESULT CButtonST::OnTimer(WPARAM wParam, LPARAM lParam) {
    // The fade timer is handled here and not passed on; -1 matches no timer id.
    if (fadeTimerId != -1 && wParam == static_cast<WPARAM>(fadeTimerId)) {
        OnFadeTick();
        return 0;
    }
    if (wParam == kHoverTimer) {
        // The pointer may leave without a move inside the button to tell.
        POINT point = {};
        GetCursorPos(&point);
        ScreenToClient(Handle(), &point);
        EndHoverIfOutside(point);
    }
    // The hover timer and any other timer still reach the control's own procedure.
    return DefaultProc(WM_TIMER, wParam, lParam);
}

inline LRESULT CButtonST::OnLeftButtonDown(WPARAM wParam, LPARAM lParam) {
    // This click comes on the press, in addition to the one the control sends on release.
    if (notifyOnPress) {
        if (HWND parent = GetParent(Handle()))
            PostMessageA(parent, WM_COMMAND, MAKEWPARAM(Id(), BN_CLICKED), reinterpret_cast<LPARAM>(Handle()));
    }
    return DefaultProc(WM_LBUTTONDOWN, wParam, lParam);
}

inline LRESULT CButtonST::OnLeftButtonUp(WPARAM wParam, LPARAM lParam) {
    // Only a release that ends this button's own capture, that is a press that began on it, opens
    // the menu.
    if (InMenuStrip(ClientPoint(lParam)) && GetCapture() == Handle()) {
        // The strip opens the menu instead of clicking the button.
        ReleaseCapture();
        // Shows the button as up again before the menu's modal loop runs.
        Send(BM_SETSTATE, FALSE);
        OpenMenu();
        return 0;
    }
    LRESULT result = DefaultProc(WM_LBUTTONUP, wParam, lParam);
    // The click may have ended the dialog and with it the window.
    if (Handle() != nullptr && IsWindow(Handle()))
        SetTimer(Handle(), kHoverTimer, kHoverPeriod, nullptr);
    return result;
}

inline LRESULT CButtonST::OnKillFocus(WPARAM wParam, LPARAM lParam) {
    LRESULT result = DefaultProc(WM_KILLFOCUS, wParam, lParam);
    // Only the flag and the look change here; the poll timer keeps running until EndHoverIfOutside
    // finds the pointer outside and fades out.
    if (isHovering != 0) {
        isHovering = 0;
        Invalidate(false);
    }
    return result;
}

inline LRESULT CButtonST::OnCaptureChanged(WPARAM wParam, LPARAM lParam) {
    if (isHovering != 0) {
        ReleaseCapture();
        Invalidate(false);
    }
    return DefaultProc(WM_CAPTURECHANGED, wParam, lParam);
}

inline LRESULT CButtonST::OnSetCursor(WPARAM wParam, LPARAM lParam) {
    // Returning TRUE stops the default handling from setting the class or parent cursor.
    if (cursor != nullptr) {
        ::SetCursor(cursor);
        return TRUE;
    }
    return DefaultProc(WM_SETCURSOR, wParam, lParam);
}

inline LRESULT CButtonST::OnNcDestroy(WPARAM wParam, LPARAM lParam) {
    // The timers stop before the handle goes away, and fadeTimerId -1 keeps any late tick from
    // matching.
    KillTimer(Handle(), kHoverTimer);
    if (fadeTimerId != -1)
        KillTimer(Handle(), static_cast<UINT_PTR>(fadeTimerId));
    fadeTimerId = -1;
    return DefaultProc(WM_NCDESTROY, wParam, lParam);
}

// ---------------------------------------------------------------- drawing

bool CButtonST::DrawItem(const DRAWITEMSTRUCT& item) {
    COffscreenDC context(item.hDC, nullptr, true);
    bool pressed = (item.itemState & ODS_SELECTED) != 0;
    // With invertPressed the button looks pushed in while up, and up while pushed in.
    if (invertPressed)
        pressed = !pressed;
    const bool disabled = (item.itemState & ODS_DISABLED) != 0;
    const bool focused = (item.itemState & ODS_FOCUS) != 0;
    const bool isDefault = (item.itemState & ODS_DEFAULT) != 0;
    const RECT& rect = item.rcItem;

    ThemeLibrary* themes = ThemeLibrary::Current();
    HTHEME theme = nullptr;
    // Theme calls go through ThemeLibrary; without it, with styles off or with no theme open, the
    // own look is drawn.
    if (useVisualStyles && themes != nullptr && themes->IsAppThemed())
        theme = themes->OpenThemeData(Handle(), L"BUTTON");

    Colour body;
    if (theme != nullptr) {
        // The last state that applies wins.
        int state = PBS_NORMAL;
        if (isDefault)
            state = PBS_DEFAULTED;
        if (isHovering != 0)
            state = PBS_HOT;
        if (pressed)
            state = PBS_PRESSED;
        if (disabled)
            state = PBS_DISABLED;
        // The parent's background goes under the themed part so that its transparent corners show
        // the parent.
        themes->DrawThemeParentBackground(Handle(), context, &rect);
        themes->DrawThemeBackground(theme, context, BP_PUSHBUTTON, state, &rect, nullptr);
        themes->CloseThemeData(theme);
        // The face colour stands in for the body so that a disabled caption's emboss colours have
        // a base.
        body = ToColour(GetSysColor(COLOR_BTNFACE));
    } else {
        DrawOwnBody(context, rect, pressed, body);
    }
    // The menu strip and the caption are drawn over both looks, but the focus rectangle only over
    // the own look.
    if (menu != nullptr)
        DrawMenuStrip(context, rect, disabled);
    DrawCaptionAndIcon(context, rect, pressed, disabled, body);
    if (theme == nullptr && drawFocusRect && focused) {
        RECT focus = rect;
        InflateRect(&focus, -2, -2);
        DrawFocusRect(context, &focus);
    }
    return true;
}

void CButtonST::DrawOwnBody(HDC context, const RECT& rect, bool pressed, Colour& body) const {
    const bool hovering = isHovering != 0;
    body = BodyColour(ToColour(normalBackColour), ToColour(hoverBackColour), fadeStep, fadeEnabled,
                      hovering || pressed);
    const BodyState state = BodyStateOf(pressed, hovering);
    const BevelRow& ownRow = bevelTable[state];
    const Box fill = BodyFillArea(ToBox(rect), ownRow);
    // One solid fill per row, from the fill area's top down.
    const std::vector<Colour> rows = GradientRows(body, fill.Height(), backgroundStyle);
    for (size_t y = 0; y < rows.size(); ++y) {
        const LONG top = fill.top + static_cast<LONG>(y);
        FillSolid(context, RECT{fill.left, top, fill.right, top + 1}, ToColorRef(rows[y]));
    }
    const auto rings = BevelRings(body, ownRow, RingOffsets(bevelTable, state, fadeStep));
    for (size_t ring = 0; ring < rings.size(); ++ring) {
        if (!rings[ring].present)
            continue;
        RECT frame = rect;
        // Ring 0 lies on the edge, ring 1 one pixel in and ring 2 two pixels in.
        InflateRect(&frame, -static_cast<int>(ring), -static_cast<int>(ring));
        Draw3dFrame(context, frame, ToColorRef(rings[ring].topLeft), ToColorRef(rings[ring].bottomRight));
    }
}

void CButtonST::DrawMenuStrip(HDC context, const RECT& rect, bool disabled) const {
    RECT strip = rect;
    if (smallMenuArrow) {
        // The small arrow takes a kMenuCornerSize square in the bottom-right corner and gets no
        // separator.
        strip.left = rect.right - kMenuCornerSize;
        strip.top = rect.bottom - kMenuCornerSize;
    } else {
        strip.left = rect.right - kMenuStripWidth;
        // An etched separator between the caption and the strip.
        Draw3dFrame(context, RECT{strip.left, rect.top + 4, strip.left + 2, rect.bottom - 4},
                    GetSysColor(COLOR_BTNSHADOW), GetSysColor(COLOR_BTNHIGHLIGHT));
    }
    // A small downward arrow in the middle of the strip, as rows of shrinking width.
    const LONG middleX = (strip.left + strip.right) / 2 + 1, middleY = (strip.top + strip.bottom) / 2 - 1;
    const COLORREF colour = GetSysColor(disabled ? COLOR_GRAYTEXT : COLOR_BTNTEXT);
    // Three rows 5, 3 and 1 pixels wide: row r runs from middleX - 3 + r to middleX + 2 - r.
    for (LONG row = 0; row < 3; ++row)
        FillSolid(context, RECT{middleX - 3 + row, middleY + row, middleX + 2 - row, middleY + row + 1}, colour);
}

void CButtonST::DrawCaptionAndIcon(HDC context, const RECT& rect, bool pressed, bool disabled, Colour body) {
    RECT captionRect = rect;
    // Without the small arrow the caption is centred in the part left of the strip; the small
    // arrow overlaps the caption area.
    if (menu != nullptr && !smallMenuArrow)
        captionRect.right -= kMenuStripWidth;
    // A pressed button moves its caption and icon one pixel right and down.
    if (pressed)
        OffsetRect(&captionRect, 1, 1);
    // With drawCaption false the caption is empty, so only the icon is drawn, centred.
    const wide_text::Wide caption = drawCaption ? GetWideText() : wide_text::Wide::Room(0);
    const bool hoveredOrPressed = isHovering != 0 || pressed;

    // The hover icon is used while hovered or pressed, falling back to the normal one.
    HICON icon = hoveredOrPressed && iconHover != nullptr ? iconHover : iconNormal;
    if (icon != nullptr) {
        LONG x, y;
        const LONG width = captionRect.right - captionRect.left, height = captionRect.bottom - captionRect.top;
        // An icon alone is centred both ways.
        if (caption.size() == 0) {
            x = captionRect.left + (width - iconWidth) / 2;
            y = captionRect.top + (height - iconHeight) / 2;
        } else if (iconAlignment == 1) {
            x = captionRect.left + (width - iconWidth) / 2;
            y = captionRect.top + 3;
            captionRect.top = y + iconHeight;
        } else {
            x = captionRect.left + 3;
            y = captionRect.top + (height - iconHeight) / 2;
            captionRect.left = x + iconWidth;
        }
        DrawStateA(context, nullptr, nullptr, reinterpret_cast<LPARAM>(icon), 0, x, y, iconWidth, iconHeight,
                   DST_ICON | (disabled ? DSS_DISABLED : DSS_NORMAL));
    }
    if (caption.size() == 0)
        return;

    // The button's own font comes first, then the window's font, then the stock GUI font.
    HFONT captionFont = font != nullptr ? font : GetFont();
    SelectScope selectedFont(context, captionFont != nullptr ? static_cast<HGDIOBJ>(captionFont)
                                                             : GetStockObject(DEFAULT_GUI_FONT));
    const int previousMode = SetBkMode(context, TRANSPARENT);
    const COLORREF previousColour = SetTextColor(context, hoveredOrPressed ? activeTextColour : normalTextColour);
    RECT measured = {0, 0, 0, 0};
    const int length = static_cast<int>(caption.size());
    // DT_CALCRECT only measures the text and draws nothing.
    DrawTextW(context, caption.c_str(), length, &measured, DT_CALCRECT | DT_SINGLELINE);
    const LONG cx = measured.right - measured.left, cy = measured.bottom - measured.top;
    const Point origin = CaptionOrigin(ToBox(captionRect), cx, cy, (Style() & BS_LEFT) != 0);
    RECT place = {origin.x, origin.y, origin.x + cx, origin.y + cy};
    // The last DrawTextW below then draws the dark copy, so it ends up over the light one.
    if (disabled) {
        SetTextColor(context, ToColorRef(Shift(body, kEmbossLightOffset)));
        DrawTextW(context, caption.c_str(), length, &place, DT_SINGLELINE);
        OffsetRect(&place, -1, -1);
        SetTextColor(context, ToColorRef(Shift(body, kEmbossDarkOffset)));
    }
    DrawTextW(context, caption.c_str(), length, &place, DT_SINGLELINE);
    // Restores the text colour and background mode set above.
    SetTextColor(context, previousColour);
    SetBkMode(context, previousMode);
}
