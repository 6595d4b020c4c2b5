// What the two platform twins of os.h share: message texts that do not
// depend on the platform.
#pragma once

#include <cstdint>
#include <string>

namespace velt::os {

// "N bytes, more than the limit of M", for a file that ReadFile refuses.
inline std::string TooLargeText(uint64_t size, uint64_t limit) {
  return std::to_string(size) + " bytes, more than the limit of " + std::to_string(limit);
}

}  // namespace velt::os
