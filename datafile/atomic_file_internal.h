// The atomic file replacement with its source of temporary-file numbers
// given, so that tests can make names collide. Thread-safe as long as
// nextNumber is.
#pragma once

#include <cstdint>
#include <filesystem>
#include <functional>
#include <string_view>

#include "base/error.h"

namespace velt::datafile {

// WriteFileAtomic, drawing the number of each temporary name tried from
// nextNumber.
Result<> writeFileAtomic(const std::filesystem::path& path, std::string_view bytes,
                         const std::function<uint64_t()>& nextNumber);

}  // namespace velt::datafile
