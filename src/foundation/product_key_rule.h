// The one rule for a product key, the installation's record below
// HKEY_LOCAL_MACHINE: `vela check`, the installer and the uninstaller all
// apply it, so that no script can install what cannot be uninstalled and no
// record can have the uninstaller change another program's keys.
//
// A product key lies below SOFTWARE and is none of the keys that Windows and
// every program share, nor above or below one of them: SOFTWARE\Microsoft
// (which holds the Uninstall, Run, RunOnce and App Paths keys),
// SOFTWARE\Wow6432Node (the 32-bit view's own copy of SOFTWARE), SOFTWARE\Classes,
// SOFTWARE\Policies, SOFTWARE\Clients and SOFTWARE\RegisteredApplications. It
// holds no word "/S": the uninstall command line names the key unquoted, and the
// uninstaller takes that word for its switch. Names compare as the registry
// compares them: ASCII letter case aside, empty pieces (doubled backslashes)
// left out.
//
// The installer marks the key as its record with the value kRecordMarkName,
// which nothing else writes; the uninstaller changes nothing in a key without
// it unless the key is a whole record of an installer that wrote no mark
// (uninstall/uninstall_plan.h says when).
#pragma once
#include <string>

inline constexpr char kRecordMarkName[] = "Vela record";
// The mark's value: the form of the record.
inline constexpr char kRecordMarkValue[] = "1";

// The key as the registry reads it: the names between backslashes, empty ones
// left out, joined by single backslashes.
std::string CollapsedKeyPath(const std::string& path);

// Why key cannot be a product key, as words that follow the key's name
// ("is not a key below SOFTWARE"); null when it can.
const char* ProductKeyProblem(const std::string& key);

// Whether a class name below SOFTWARE\Classes is one of Windows' own (txtfile,
// exefile, Folder, ...), which no installation may register or remove.
bool IsSystemClassName(const std::string& name);

// Whether text holds the word "/S" (either case) between blanks or the ends.
bool HasSilentSwitchWord(const std::string& text);
