// The shared setup state: process-wide variables that the setup dialog, its
// timer and the installation worker's thread share.
//
// The script's values live in one SetupScript, setupScript, which
// ApplySetupScript sets once; each of them is also reachable under its own name
// (one reference per row of VELA_SETUP_GENERAL_VALUES, and files and fileTypes).
// The dialog writes the user's choices (installPath, programGroup,
// desktopShortcut, startupShortcut) before the worker starts; the worker's
// thread takes its job from both (JobFromSetupState) and publishes its progress
// in installProgress, which the dialog's timer reads while it runs. What the
// worker did comes back as its result (setup/install_job.h), not through these
// variables.
#pragma once
#include <atomic>
#include <cstdint>
#include <string>
#include <vector>

#include "setup/install_job.h"
#include "setup/setup_script.h"

extern SetupScript setupScript;
#define VELA_SETUP_TEXT_STATE(member, key, value, json) extern std::string& member;
#define VELA_SETUP_NUMBER_STATE(member, key, value, json) extern int32_t& member;
VELA_SETUP_GENERAL_VALUES(VELA_SETUP_TEXT_STATE, VELA_SETUP_NUMBER_STATE)
#undef VELA_SETUP_TEXT_STATE
#undef VELA_SETUP_NUMBER_STATE
extern std::vector<FileRecord>& files;
extern std::vector<FileTypeRecord>& fileTypes;

extern std::string installPath;
extern std::string programGroup;
extern int32_t desktopShortcut;
extern int32_t startupShortcut;
// 0 to 100; written by the worker thread and read by the dialog's timer.
extern std::atomic<int32_t> installProgress;

// Makes script the shared state's and sets installProgress to 0: the one place
// where script values become setup state.
void ApplySetupScript(SetupScript&& script);

// The installation job of the shared state: the script's values and the user's
// choices. No progress callback.
InstallJob JobFromSetupState();

// The package to install: the first argument when there is one and it is not
// empty, otherwise the program's own file (selfPath). Char is char or the
// system's UTF-16 unit.
template <typename Char>
const Char* ChoosePackagePath(int argc, Char** argv, const Char* selfPath) {
    if (argc > 1 && argv[1] != nullptr && argv[1][0] != 0)
        return argv[1];
    return selfPath;
}
