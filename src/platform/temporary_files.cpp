#include "platform/temporary_files.h"

#include <atomic>
#include <cstring>

namespace {

// A slot is free (0), being filled (1) or holds a path (2); the handler only
// reads slots in state 2.
struct TemporarySlot {
    std::atomic<int> state{0};
    char path[4096]{};
};
// Enough for every scratch file the tool keeps at its highest thread count.
// Initialised at compile time (zeros, in .bss): the pages of slots never used
// are never touched, where a run-time initialiser would fault in all 4 MB at
// every start of the tool.
constexpr int kTemporarySlots = 1024;
constinit TemporarySlot temporarySlots[kTemporarySlots];

}  // namespace

int RegisterTemporary(const std::string& path) {
    if (path.size() >= sizeof temporarySlots[0].path)
        return -1;
    for (int i = 0; i < kTemporarySlots; i++) {
        int expected = 0;
        if (temporarySlots[i].state.compare_exchange_strong(expected, 1)) {
            std::memcpy(temporarySlots[i].path, path.c_str(), path.size() + 1);
            temporarySlots[i].state.store(2);
            return i;
        }
    }
    return -1;
}

void UnregisterTemporary(int& slot) {
    if (slot >= 0)
        temporarySlots[slot].state.store(0);
    slot = -1;
}

void ForEachTemporary(void (*remove)(const char* path)) {
    for (TemporarySlot& slot : temporarySlots)
        if (slot.state.load() == 2)
            remove(slot.path);
}
