// Removing what killed runs left beside the files velt writes: their
// temporary files. Functions run on one task; they keep no state.
#pragma once

#include <chrono>
#include <filesystem>
#include <functional>
#include <string_view>

namespace velt::classify {

// Which temporary names in a folder are velt's own.
struct LeftoverNames {
  // ShortTemporaryName's names (base/durable_file.h): those of the
  // annotation files.
  bool short_names = false;
  // ".NAME.tmpN" (TemporaryFileTarget) for a NAME this takes.
  std::function<bool(std::string_view name)> target;
};

// Removes the entries of folder that names calls velt's own temporary
// files, when they are regular files last changed more than 2 seconds
// before start (FAT keeps times in steps of 2 seconds), so that a file
// another run is writing now stays. Links and folders under such names,
// and failures, leave an entry as it is.
void RemoveLeftovers(const std::filesystem::path& folder, const LeftoverNames& names,
                     std::chrono::system_clock::time_point start);

// Whether name is one that a prediction table of velt's gets
// ("preds_velt-...csv", results/run_table_writer.h).
bool IsPredsTableName(std::string_view name);

}  // namespace velt::classify
