// The Windows twin of the stand-in's last error: the thread's GetLastError
// value.
#include <windows.h>

#include "testing/fake_ort_error.h"

namespace velt::engine::fake {

void SetExecFormatError() { SetLastError(ERROR_BAD_EXE_FORMAT); }

}  // namespace velt::engine::fake
