// The paths and number cells of the tables beside a run table. Pure.
#include "results/side_table.h"

#include <cstdlib>

namespace velt::results {

std::string SideTablePath(std::string_view csv_path, std::string_view suffix) {
  constexpr std::string_view kCsv = ".csv";
  if (csv_path.size() > kCsv.size() && csv_path.ends_with(kCsv)) {
    csv_path.remove_suffix(kCsv.size());
  }
  return std::string(csv_path) + std::string(suffix);
}

std::optional<double> PlainNumber(std::string_view text) {
  // Only digits and one point reach strtod (libc++ has no from_chars for
  // floating point), so it sees nothing it would read otherwise.
  if (text.empty() || text.find_first_not_of("0123456789.") != text.npos ||
      text.find('.') != text.rfind('.')) {
    return std::nullopt;
  }
  const std::string s(text);
  char* end = nullptr;
  const double v = std::strtod(s.c_str(), &end);
  if (end != s.c_str() + s.size()) return std::nullopt;  // "." alone
  return v;
}

std::optional<int64_t> PlainCount(std::string_view text) {
  if (text.empty() || text.size() > 18 || text.find_first_not_of("0123456789") != text.npos)
    return std::nullopt;
  return std::strtoll(std::string(text).c_str(), nullptr, 10);
}

}  // namespace velt::results
