// The commands of clocks, visits and effort: velt-export clock (the clock
// file to fill in), visits (a table of visits) and effort (the cameras'
// working days). Each factory makes one run of its command.
#pragma once

#include <memory>

#include "export/common/command.h"

namespace velt::exporter {

std::unique_ptr<CommandRun> NewClock(const Environment& env);
std::unique_ptr<CommandRun> NewVisits(const Environment& env);
std::unique_ptr<CommandRun> NewEffort(const Environment& env);

}  // namespace velt::exporter
