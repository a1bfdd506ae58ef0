/*
 * Defines the shared setup state: one SetupScript whose members are also reachable as named
 * references, the user's choices, and the progress counter.
 */
#include "setup/setup_state.h"

SetupScript setupScript;
#define VELA_SETUP_TEXT_STATE(member, key, value, json) std::string& member = setupScript.member;
#define VELA_SETUP_NUMBER_STATE(member, key, value, json) int32_t& member = setupScript.member;
// The references bind to setupScript's members, and ApplySetupScript move-assigns into that same
// object, so each name stays valid and sees the new values.
VELA_SETUP_GENERAL_VALUES(VELA_SETUP_TEXT_STATE, VELA_SETUP_NUMBER_STATE)
#undef VELA_SETUP_TEXT_STATE
#undef VELA_SETUP_NUMBER_STATE
std::vector<FileRecord>& files = setupScript.files;
std::vector<FileTypeRecord>& fileTypes = setupScript.fileTypes;

std::string installPath;
std::string programGroup;
int32_t desktopShortcut = 0;
int32_t startupShortcut = 0;
std::atomic<int32_t> installProgress{0};

void ApplySetupScript(SetupScript&& script) {
    installProgress = 0;
    setupScript = std::move(script);
}

InstallJob JobFromSetupState() {
    return {setupScript, {installPath, programGroup, desktopShortcut != 0, startupShortcut != 0}, {}, {}, {}};
}

