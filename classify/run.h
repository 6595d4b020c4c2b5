// One run over one input folder, as a fixed sequence of steps. Runs on the
// calling task.
#pragma once

#include "base/error.h"
#include "classify/settings.h"

namespace velt::classify {

// Checks the input (a folder, as typed) and lists its images, checks that
// the settings can work on this machine (CheckFits) and that the run-wide CSV can be created (CheckTablePlace), then loads the model,
// classifies the images and writes the run-wide CSV, the files beside the
// images unless readonly, and the summary. Returns the first error that
// stops the run; when the run-wide CSV fails at the end, its rows are kept
// elsewhere and the error says where (KeepRows).
//
// Once classification starts, the first interrupt (base/os.h) stops the
// handing out of images: those in flight finish, the others get the error
// "interrupted", the run-wide CSV lists every image, the files beside the
// images are written for the folders reached, the summary covers the images
// handed out, and the line of InterruptedLine (classify/early_stop.h) follows
// on the standard error stream. Such a run returns success with
// os::Interrupted() true; a second interrupt ends the process at once.
Result<> RunVelt(const RunSettings& settings);

}  // namespace velt::classify
