// RunTimeErrorDisplay: how a run-time error report reaches the user (see
// foundation/run_time_error.h, which owns the report and its steps).
//
// Two implementations, one per build:
//   platform/win32/error_display_win32.cpp     MessageBeep, MessageBoxA, OemToCharA;
//   platform/posix/error_display_console.cpp   standard error, a question on the terminal.
// Tests install their own through SetRunTimeErrorDisplay.
#pragma once

class RunTimeErrorDisplay {
public:
    enum Answer { Ok, Yes, No };
    // Message box styles, the Win32 flag values.
    static constexpr unsigned kStyleOk = 0x12010;     // MB_OK|MB_ICONHAND|MB_TASKMODAL|MB_SETFOREGROUND
    static constexpr unsigned kStyleYesNo = 0x12014;  // MB_YESNO|MB_ICONHAND|MB_TASKMODAL|MB_SETFOREGROUND

    virtual ~RunTimeErrorDisplay() = default;
    virtual void Beep() = 0;
    // Converts text in place from the OEM code page to the display code page.
    // The result must fit in capacity bytes including the NUL.
    virtual void OemToDisplay(char* text, int capacity) = 0;
    virtual Answer ShowBox(const char* caption, const char* text, unsigned style) = 0;
};

// The build's own display: the real Win32 one on Windows, standard error elsewhere.
RunTimeErrorDisplay& DefaultRunTimeErrorDisplay();
