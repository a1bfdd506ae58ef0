/*
 * CMemoryContext records the objects a fresh memory context starts with. On destruction it selects
 * them back before DeleteDC, so objects the caller selected become free to delete.
 */
#include "ui/framework/gdi.h"

#include <initializer_list>

CMemoryContext::CMemoryContext(HDC compatibleWith) : context_(CreateCompatibleDC(compatibleWith)) {
    if (context_ == nullptr)
        return;
    bitmap_ = GetCurrentObject(context_, OBJ_BITMAP);
    brush_ = GetCurrentObject(context_, OBJ_BRUSH);
    pen_ = GetCurrentObject(context_, OBJ_PEN);
    font_ = GetCurrentObject(context_, OBJ_FONT);
    palette_ = static_cast<HPALETTE>(GetCurrentObject(context_, OBJ_PAL));
}

CMemoryContext::~CMemoryContext() {
    if (context_ == nullptr)
        return;
    for (HGDIOBJ original : {bitmap_, brush_, pen_, font_})
        if (original != nullptr)
            SelectObject(context_, original);
    // The palette is put back with SelectPalette, since SelectObject does not take palettes.
    if (palette_ != nullptr)
        SelectPalette(context_, palette_, FALSE);
    DeleteDC(context_);
}
