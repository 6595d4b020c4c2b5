// The temporary files that killed runs left.
#include "classify/leftovers.h"

#include <optional>
#include <string>
#include <system_error>

#include "base/durable_file.h"
#include "base/os.h"

namespace velt::classify {
namespace fs = std::filesystem;

// How much older than the run's start a leftover must be. FAT, the file
// system of memory cards, keeps modification times in steps of 2 seconds,
// so a file made just after the start may read as made before it.
constexpr std::chrono::seconds kClockSlack{2};

void RemoveLeftovers(const fs::path& folder, const LeftoverNames& names,
                     std::chrono::system_clock::time_point start) {
  const fs::file_time_type before = std::chrono::file_clock::from_sys(start - kClockSlack);
  std::error_code ec;
  for (fs::directory_iterator it(folder, ec), end; !ec && it != end; it.increment(ec)) {
    const fs::path& p = it->path();
    const std::string name = os::PathText(p.filename());
    bool ours = names.short_names && base::IsShortTemporaryName(name);
    if (!ours && names.target) {
      const std::optional<std::string> target = base::TemporaryFileTarget(name);
      ours = target && names.target(*target);
    }
    if (!ours) continue;
    std::error_code entry_ec;
    if (os::EntryType(p, entry_ec) != fs::file_type::regular || entry_ec) continue;
    const fs::file_time_type changed = fs::last_write_time(p, entry_ec);
    if (entry_ec || changed >= before) continue;
    fs::remove(p, entry_ec);
  }
}

bool IsPredsTableName(std::string_view name) {
  return name.starts_with("preds_velt-") && name.ends_with(".csv");
}

}  // namespace velt::classify
