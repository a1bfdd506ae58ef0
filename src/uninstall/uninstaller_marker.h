// The text that marks a file as Vela's uninstaller. The uninstaller carries it
// as a resource (uninstall.rc); the packaging tool looks for it to tell an
// uninstaller from a placeholder. Plain C preprocessor, for both the resource
// compiler and C++.
#pragma once
#define VELA_UNINSTALLER_MARKER "Vela uninstaller: removes what a Vela installer recorded"
