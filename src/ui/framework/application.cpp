/*
 * Keeps a process-wide pointer to the most recently constructed application object. RunApplication
 * looks it up, calls its InitInstance and, when that returns true, pumps messages until WM_QUIT.
 */
#include "ui/framework/application.h"

namespace {

CApplication* currentApplication = nullptr;

}  // namespace

CApplication::CApplication() : instance_(GetModuleHandleW(nullptr)) {
    currentApplication = this;
}

CApplication::~CApplication() {
    // Clears only its own registration, so destroying an older object leaves a newer one in place.
    if (currentApplication == this)
        currentApplication = nullptr;
}

CApplication* CApplication::Current() {
    return currentApplication;
}

int RunApplication(HINSTANCE instance) {
    CApplication* application = CApplication::Current();
    if (application == nullptr)
        return 1;
    if (instance != nullptr)
        application->instance_ = instance;
    if (!application->InitInstance())
        return 0;
    MSG message;
    while (GetMessageW(&message, nullptr, 0, 0) > 0) {
        TranslateMessage(&message);
        DispatchMessageW(&message);
    }
    return static_cast<int>(message.wParam);
}
