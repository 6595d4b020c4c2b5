// One measurement of velt's pipeline with given settings: the model loaded
// for them, every session warmed up once, then the pipeline over pictures,
// cycled, for about a given time. Runs on the calling task; loads and
// closes the model, so no other Model may be open.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "base/error.h"
#include "tune/settings_space.h"
#include "tune/velt_calls.h"

namespace velt::tune {

// The frames readers make of the first `most` pictures (at least one), as
// `input` describes them (the red and green frame without it); the error
// names the first picture that fails.
Result<std::vector<std::vector<uint8_t>>> ReadyFrames(const std::vector<std::string>& pictures,
                                                      size_t most,
                                                      const model::ModelInput* input = nullptr);

// Images a second through the pipeline with settings, in a run of about
// `seconds` sized from `guess` images a second. Errors: the engine's Load or
// Run message, or the first picture that fails. REQUIRES: pictures and
// ready are not empty.
Result<double> MeasurePipeline(const Target& target, const Settings& settings,
                               const std::vector<std::string>& pictures,
                               const std::vector<std::vector<uint8_t>>& ready, double guess,
                               double seconds);

}  // namespace velt::tune
