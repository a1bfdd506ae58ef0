#include "ui/controls/button_st.h"

#include <string>

const int32_t CButtonST::kDefaultBevelTable[3][6] = {
    {-64, 48, 96, -192, -32, -32},
    {-64, 48, 96, -192, 48, -64},
    {-64, 48, -128, -128, 0, 0},
};
const int32_t CButtonST::kInstallerBevelTable[3][6] = {
    {-48, 32, 48, -64, 0, 0},
    {-64, 48, 96, -192, 48, -64},
    {-64, 48, -128, -128, 0, 0},
};
CButtonST::BevelRows CButtonST::bevelTable = CButtonST::kDefaultBevelTable;

bool CButtonST::DrawItem(const DRAWITEMSTRUCT& item) {
    RECT body = item.rcItem;
    const bool pressed = (item.itemState & ODS_SELECTED) != 0;
    const bool disabled = (item.itemState & ODS_DISABLED) != 0;
    DrawFrameControl(item.hDC, &body, DFC_BUTTON, DFCS_BUTTONPUSH | (pressed ? DFCS_PUSHED : 0));

    std::string caption = GetText();
    RECT text = item.rcItem;
    if (pressed)
        OffsetRect(&text, 1, 1);
    SetBkMode(item.hDC, TRANSPARENT);
    SetTextColor(item.hDC, GetSysColor(disabled ? COLOR_GRAYTEXT : COLOR_BTNTEXT));
    DrawTextA(item.hDC, caption.c_str(), static_cast<int>(caption.size()), &text,
              DT_CENTER | DT_VCENTER | DT_SINGLELINE);
    if ((item.itemState & ODS_FOCUS) != 0) {
        RECT focus = item.rcItem;
        InflateRect(&focus, -3, -3);
        DrawFocusRect(item.hDC, &focus);
    }
    return true;
}
