// The error that the stand-in runtime library leaves behind when its entry
// point fails, in the place where the platform keeps a call's last error.
// One twin per platform (fake_ort_error_posix.cc, fake_ort_error_windows.cc).
// Thread-safe: it touches only the calling thread's last error.
#pragma once

namespace velt::engine::fake {

// Sets the calling thread's last error, as os::LastErrorText reads it, to
// "not an executable": errno ENOEXEC on POSIX, ERROR_BAD_EXE_FORMAT on
// Windows.
void SetExecFormatError();

}  // namespace velt::engine::fake
