// The POSIX twin of the stand-in's last error: errno.
#include <cerrno>

#include "testing/fake_ort_error.h"

namespace velt::engine::fake {

void SetExecFormatError() { errno = ENOEXEC; }

}  // namespace velt::engine::fake
