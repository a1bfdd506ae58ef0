// CButtonST: the push button of the installer's dialogs, owner-drawn in the
// dialog templates and attached through dialog data exchange. With visual
// styles the theme draws its body; otherwise it paints its own: a vertical
// gradient framed by up to three bevel rings. It always draws its caption
// itself (embossed when disabled), and it tracks the pointer with timer 10 so
// that the body brightens while hovered, fading in and out in five 30 ms steps
// (timer 666).
//
// No dialog of the installer configures a button: the look comes from the
// members' defaults and the class-wide settings below, of which the start-up
// sets only the bevel table. Icons, the drop-down menu, the cursor,
// invertPressed and notifyOnPress are honoured but stay unset there.
#pragma once
#include <windows.h>

#include <cstdint>

#include "ui/controls/button_look.h"
#include "ui/framework/window.h"

class CButtonST : public CSubclassedWindow {
public:
    CButtonST();
    ~CButtonST() override;

    // Class-wide settings (one value for all buttons).
    static bool defaultUseVisualStyles;   // initial useVisualStyles
    static int32_t defaultNormalBackColour;  // RGB, or -1: COLOR_BTNFACE shifted by +5
    static int32_t defaultHoverBackColour;   // RGB, or -1: COLOR_BTNFACE shifted by +25
    static int backgroundStyle;           // shape of the own-drawn gradient (6: darker top, lighter bottom)
    static bool fadeEnabled;              // fade the hover colour in five steps
    static bool defaultDrawFocusRect;     // initial drawFocusRect
    // The bevel rings of the own-drawn body, a row per state (normal, hover,
    // pressed). Assigning a table replaces all of it.
    static BevelTable bevelTable;
    static const BevelTable kDefaultBevelTable;
    // The rows the installer runs with, set by its start-up before any dialog exists.
    static const BevelTable kInstallerBevelTable;

    static constexpr UINT_PTR kHoverTimer = 10;  // checks every 40 ms that the pointer is still over the button
    static constexpr UINT kHoverPeriod = 40;
    static constexpr UINT_PTR kFadeTimer = 666;  // one fade step every 30 ms
    static constexpr UINT kFadePeriod = 30;
    static constexpr int kMenuStripWidth = 15;   // drop-down strip on the right
    static constexpr int kMenuCornerSize = 11;   // or a corner at the bottom right with smallMenuArrow

    // Takes the icons (destroyed with the button); the hover one may be none.
    void SetIcons(HICON normal, HICON hover);
    // Takes the cursor shown over the button (destroyed with the button).
    void SetCursor(HCURSOR newCursor);
    // Loads a drop-down menu from the program's resources (its first popup opens below the button).
    bool SetMenu(UINT resourceId);
    // The body colours: recomputed from the class settings, as on attaching.
    void ResetColours();

    void PreSubclassWindow() override;
    bool DrawItem(const DRAWITEMSTRUCT& item) override;

    // The button's settings, public like a plain record's: the installer leaves all at their defaults.
    HICON iconHover = nullptr;
    HICON iconNormal = nullptr;
    HFONT font = nullptr;  // not owned; none: the control's own font
    bool useVisualStyles;
    uint32_t menuDefaultItem = 0;
    uint32_t menuResult = 0;
    uint32_t menuResourceId = 0;
    HMENU menu = nullptr;  // owned
    bool smallMenuArrow = false;
    uint32_t iconAlignment = 0;  // 0: icon left of the caption; 1: above it
    bool drawCaption = true;
    int32_t isHovering = 0;
    bool drawFocusRect;
    bool invertPressed = false;
    bool notifyOnPress = false;
    HCURSOR cursor = nullptr;
    uint8_t iconHeight = 0, iconWidth = 0;
    COLORREF normalBackColour = 0;
    COLORREF normalTextColour = 0;
    COLORREF hoverBackColour = 0;
    COLORREF activeTextColour = 0;
    int32_t fadeStep = 0;       // 0 (idle colour) .. 5 (hover colour)
    int32_t fadeDirection = 0;  // -1, 0, +1
    intptr_t fadeTimerId = -1;  // the running fade timer, -1 when none runs

protected:
    LRESULT WindowProc(UINT message, WPARAM wParam, LPARAM lParam) override;

private:
    // The messages WindowProc handles, one each.
    LRESULT OnMouseMove(WPARAM wParam, LPARAM lParam);
    LRESULT OnTimer(WPARAM wParam, LPARAM lParam);
    LRESULT OnLeftButtonDown(WPARAM wParam, LPARAM lParam);
    LRESULT OnLeftButtonUp(WPARAM wParam, LPARAM lParam);
    LRESULT OnKillFocus(WPARAM wParam, LPARAM lParam);
    LRESULT OnCaptureChanged(WPARAM wParam, LPARAM lParam);
    LRESULT OnSetCursor(WPARAM wParam, LPARAM lParam);
    LRESULT OnNcDestroy(WPARAM wParam, LPARAM lParam);

    void BeginHover();
    void EndHoverIfOutside(POINT point);
    void StartFade(int direction);
    void EndHover();
    void OnFadeTick();
    bool InMenuStrip(POINT point) const;
    void OpenMenu();
    void DrawOwnBody(HDC context, const RECT& item, bool pressed, Colour& body) const;
    void DrawCaptionAndIcon(HDC context, const RECT& item, bool pressed, bool disabled, Colour body);
    void DrawMenuStrip(HDC context, const RECT& item, bool disabled) const;
    void ReleaseOwned();
};
