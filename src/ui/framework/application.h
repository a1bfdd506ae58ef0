// CApplication: the program's one application object, a static object of the
// program. Its InitInstance does the program's work (for the installer: run
// the setup dialog); RunApplication, called from WinMain, runs it.
#pragma once
#include <windows.h>

#include "ui/framework/window.h"

class CApplication {
public:
    // Registers the object as the process's application.
    CApplication();
    CApplication(const CApplication&) = delete;
    CApplication& operator=(const CApplication&) = delete;
    virtual ~CApplication();

    // False ends the program at once (a dialog-based program does its whole
    // work here); true enters a message loop that runs until WM_QUIT.
    virtual bool InitInstance() { return false; }

    // The module that holds the program's resources.
    HINSTANCE Instance() const { return instance_; }
    // The application object, or nullptr when the program has none.
    static CApplication* Current();

    // The window that owns dialogs opened without a parent; set by InitInstance.
    CWindow* mainWindow = nullptr;

private:
    friend int RunApplication(HINSTANCE instance);
    HINSTANCE instance_;
};

// Runs the application object's InitInstance: 0 when it returns false,
// otherwise the WM_QUIT code of the message loop that follows. 1 when the
// program has no application object.
int RunApplication(HINSTANCE instance);
