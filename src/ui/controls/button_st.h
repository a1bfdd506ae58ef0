// CButtonST: the push button of the installer's dialogs, owner-drawn in the
// dialog templates and attached through dialog data exchange.
//
// This first form draws the look of a plain push button (frame, pressed state,
// centred caption, greyed when disabled) so that the owner-drawn buttons of the
// templates are usable; the class-wide bevel table that the application sets at
// start-up is already here for the gradient body that replaces it.
#pragma once
#include <windows.h>

#include <cstdint>

#include "ui/framework/window.h"

class CButtonST : public CSubclassedWindow {
public:
    // One row per body state (normal, hover, pressed): three bevel rings, each a
    // top-left and a bottom-right offset added to every channel of the body colour.
    using BevelRows = const int32_t (*)[6];
    static BevelRows bevelTable;
    static const int32_t kDefaultBevelTable[3][6];
    // The rows the installer runs with, set by its start-up before any dialog exists.
    static const int32_t kInstallerBevelTable[3][6];

    bool DrawItem(const DRAWITEMSTRUCT& item) override;
};
