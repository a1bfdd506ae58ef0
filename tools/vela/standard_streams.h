// The standard streams: whether they are terminals, and binary mode for the
// commands that pass raw bytes through them.
#pragma once

namespace vela {

// Puts standard output (input) into binary mode; Windows would otherwise turn
// "\n" into CR LF (and back).
void SetBinaryStdout();
void SetBinaryStdin();
bool StdoutIsTerminal();
bool StderrIsTerminal();

}  // namespace vela
