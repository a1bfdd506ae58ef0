// Resource numbers of the demo program: its icon first (index 0), the icon of
// its documents second (index 1, the one the file type names: "Icon" 65537).
#pragma once
#define IDI_VELA_DEMO 1
#define IDI_VELA_DEMO_DOCUMENT 2

// "1.2.3" from the numbers CMake gives.
#define VELA_DEMO_TEXT_OF(text) #text
#define VELA_DEMO_VERSION_OF(major, minor, patch) VELA_DEMO_TEXT_OF(major.minor.patch)
#define VELA_DEMO_VERSION VELA_DEMO_VERSION_OF(VELA_DEMO_MAJOR, VELA_DEMO_MINOR, VELA_DEMO_PATCH)
