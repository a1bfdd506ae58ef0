#include "compress/decode_damage.h"

#include <cerrno>
#include <cstdlib>

#include "foundation/run_time_error.h"

void PassDecodeDamage(const DecodeDamage& found, DecodeDamage* asked) {
    if (!found.Found())
        return;
    if (asked != nullptr) {
        *asked = found;
        return;
    }
    errno = found.systemError;  // for the report's handler, as at the finding
    ReportError("compress", found.line, found.step, true);
    // A fatal report does not return; should a handler return anyway, stop
    // here rather than go on with damaged data.
    std::abort();
}
