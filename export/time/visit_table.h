// The pictures of a command's tables as visits and effort see them, and
// the visits table that velt-export visits writes. Functions run on one
// task.
#pragma once

#include <string>
#include <vector>

#include "export/common/tables.h"
#include "export/time/cameras.h"
#include "export/time/effort.h"
#include "export/time/visits.h"

namespace velt::exporter {

// The rows of Combined(loaded, several tables) as visit pictures, each of
// the camera cameras gives its folder.
std::vector<VisitPicture> VisitPictures(const results::RunTable& all, const CameraMap& cameras);

// The same rows as effort pictures.
std::vector<EffortPicture> EffortPictures(const results::RunTable& all, const CameraMap& cameras);

// The visits table, CSV: a header, then a row per visit with camera,
// visit (its ID), start and end (corrected, "YYYY-MM-DD hh:mm:ss"),
// pictures, clips (pictures that are video files), label (the vote's
// class, or "empty"), score ("%.4f"), also (the further observations'
// classes, "|" between them), picture_labels ("LABEL:N" for each label the
// pictures had, in class order, "|" between them), best_picture (its file)
// and count (the most animals in one of its pictures, by counts, an entry
// per picture; empty when none of its pictures has a count).
std::string VisitsTableText(const std::vector<Visit>& visits,
                            const std::vector<VisitPicture>& pictures,
                            const std::vector<std::string>& classes,
                            const std::vector<std::optional<int64_t>>& counts);

}  // namespace velt::exporter
