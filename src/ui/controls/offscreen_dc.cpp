#include "ui/controls/offscreen_dc.h"

COffscreenDC::COffscreenDC(HDC target, const RECT* area, bool copyFirst) : target_(target) {
    if (area != nullptr)
        area_ = *area;
    else
        GetClipBox(target, &area_);
    if (GetDeviceCaps(target, TECHNOLOGY) == DT_RASPRINTER)
        return;  // printers draw directly
    const int width = area_.right - area_.left, height = area_.bottom - area_.top;
    memory_ = CreateCompatibleDC(target);
    if (memory_ == nullptr)
        return;
    bitmap_ = CreateCompatibleBitmap(target, width > 0 ? width : 1, height > 0 ? height : 1);
    if (bitmap_ == nullptr) {
        // Without a bitmap the paint goes straight to the target.
        DeleteDC(memory_);
        memory_ = nullptr;
        return;
    }
    replacedBitmap_ = SelectObject(memory_, bitmap_);
    offscreen_ = true;
    if (copyFirst)
        BitBlt(memory_, 0, 0, width, height, target, area_.left, area_.top, SRCCOPY);
    SetWindowOrgEx(memory_, area_.left, area_.top, nullptr);
}

COffscreenDC::~COffscreenDC() {
    if (!offscreen_)
        return;  // a printer's (or a failed) context: nothing of ours to copy or free
    BitBlt(target_, area_.left, area_.top, area_.right - area_.left, area_.bottom - area_.top, memory_, area_.left,
           area_.top, SRCCOPY);
    SelectObject(memory_, replacedBitmap_);
    DeleteObject(bitmap_);
    DeleteDC(memory_);
}
