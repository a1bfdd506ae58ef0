// Control ids of the drive target's dialog (drive_target.rc, drive_target.cpp).
#pragma once

#define IDD_DRIVE_TARGET 100
#define IDC_FOLDER 101     // edit
#define IDC_LANGUAGE 102   // drop-down list
#define IDC_OPTIONS 103    // list view with tick boxes
#define IDC_PROGRESS 104   // progress bar, runs from 0 to 100 in about a second
#define IDC_MESSAGE 105    // button: shows a message box
#define IDC_CLOSE 106      // button: ends the dialog, then shows a message box
#define IDC_SELECTED 107   // static: the language chosen last (set on CBN_SELCHANGE)
#define IDC_BUSY 108       // button: blocks the dialog's thread for three seconds
#define IDC_TICKS 109      // static: the ticks as the dialog saw them in LVN_ITEMCHANGED
#define IDC_DONE 110       // static, hidden until the busy wait has ended
#define IDC_DISABLED 111   // button, disabled
#define IDC_OWNER 112      // owner-drawn button, as the setup dialog's buttons are
#define IDC_LAST 113       // static: "owner" once the owner-drawn button was pressed
