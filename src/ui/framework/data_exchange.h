// Dialog data exchange: DoDataExchange attaches control objects to the
// dialog's controls and moves texts between members and controls, in the
// direction that CDataExchange::saving says.
#pragma once
#include <string>

#include "ui/framework/window.h"

class CDataExchange {
public:
    CDataExchange(CWindow& dialogWindow, bool save) : saving(save), dialog(dialogWindow) {}

    const bool saving;  // true: controls -> members; false: members -> controls
    CWindow& dialog;
};

// Attaches control to the dialog's control id.
void DDX_Control(CDataExchange& exchange, int id, CWindow& control);
// Same for our own window classes: subclasses the control (once; later
// exchanges leave it as it is).
void DDX_Control(CDataExchange& exchange, int id, CSubclassedWindow& control);
// The control's whole window text: an edit field, or a drop-down combo box's edit part.
void DDX_Text(CDataExchange& exchange, int id, std::string& value);
