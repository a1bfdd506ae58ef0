// Carries out an uninstallation plan (uninstall_plan.h) on a platform and keeps
// account of every step: what was removed, what was left in place because it
// holds something the installation did not put there, what could not be
// removed, and what the plan refused to touch.
#pragma once
#include <string>
#include <vector>

#include "platform/uninstall_platform.h"
#include "uninstall/uninstall_plan.h"

// How long the uninstaller waits for the installed program's "/uninstall" run.
inline constexpr unsigned kProgramTimeLimitMs = 60000;

struct UninstallReport {
    std::vector<std::string> removed;  // files, folders and keys that are gone
    std::vector<std::string> kept;     // folders and keys left because they are not empty
    std::vector<std::string> failed;   // could not be removed, or the program did not run or end in time
    std::vector<std::string> scheduled;  // files in use, removed when Windows next starts
    std::vector<UninstallRefusal> refused;  // from the plan: never touched
    bool Clean() const { return failed.empty() && refused.empty(); }
};

UninstallReport RunUninstall(const UninstallPlan& plan, UninstallPlatform& platform);

// The uninstaller's exit status: 0 when everything listed is gone or was left
// in place on purpose, 1 when something could not be removed or was refused,
// 2 when there was nothing it could remove (a wrong command line or record), 3
// when the user declined.
enum UninstallExit { UninstallDone = 0, UninstallIncomplete = 1, UninstallNothing = 2, UninstallDeclined = 3 };
