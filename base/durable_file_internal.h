// The durable file replacement with its source of temporary-file numbers
// given, so that tests can make names collide. Thread-safe as long as
// next_number is.
#pragma once

#include <cstdint>
#include <filesystem>
#include <functional>
#include <string_view>

#include "base/error.h"

namespace velt::base {

// ReplaceFileDurably, drawing the number of each temporary name tried from
// next_number.
Result<> ReplaceFileDurably(const std::filesystem::path& path, std::string_view contents, int mode,
                            const std::function<uint64_t()>& next_number);

// ReplaceFileKeepingMode, drawing the numbers of temporary names likewise.
Result<> ReplaceFileKeepingMode(const std::filesystem::path& path, std::string_view contents,
                                int new_mode, const std::function<uint64_t()>& next_number);

}  // namespace velt::base
