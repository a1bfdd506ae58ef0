// What a decoder found wrong with a damaged stream, handed back to its caller.
//
// The decoders never end the process for damaged input: a check that fails
// records the codec's name for it (the step that found the damage, e.g.
// "Unblock error" or "lzDecompress: unexpected end of stream") and the line
// of the check, writes nothing more to the caller's buffer, and the decoder
// returns. The caller turns it into a failed read (the package archive does,
// for the installer and the tool alike).
//
// A caller that passes no DecodeDamage gets the codec's fatal report instead
// (foundation/run_time_error.h), as programs that turn reports into
// exceptions expect. The fatal report is otherwise kept for broken
// invariants, which are bugs rather than damage.
#pragma once
#include <cerrno>

struct DecodeDamage {
    const char* step = nullptr;  // none while the stream is sound
    int line = 0;
    int systemError = 0;  // errno when it was found (a refused write's reason)

    bool Found() const { return step != nullptr; }
    // Keeps the first finding: later checks of a damaged stream only repeat it.
    void Set(int atLine, const char* what) {
        if (step == nullptr) {
            step = what;
            line = atLine;
            systemError = errno;
        }
    }
};

// Hands damage to the caller: into asked when given; otherwise the codec's
// fatal report, which does not return unless a handler turns it into an
// exception.
void PassDecodeDamage(const DecodeDamage& found, DecodeDamage* asked);
