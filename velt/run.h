// One run over one input folder, as a fixed sequence of steps. Runs on the
// calling task.
#pragma once

#include "base/error.h"
#include "velt/settings.h"

namespace velt {

// Checks the input (a folder, as typed) and lists its images, then loads
// the model, classifies the images and writes the run-wide CSV, the files
// beside the images unless readonly, and the summary. Returns the first
// error that stops the run.
Result<> RunVelt(const RunSettings& settings);

}  // namespace velt
