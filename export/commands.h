// The table of velt-export's commands.
#pragma once

#include <span>

#include "export/common/command.h"

namespace velt::exporter {

// Every command, sorted by name. A new command is one entry here and one
// file pair export/NAME.{h,cc} declaring its factory.
std::span<const Command> Commands();

}  // namespace velt::exporter
