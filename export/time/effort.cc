// Working days, trap-nights and the camera-operation table.
#include "export/time/effort.h"

#include <algorithm>
#include <map>

#include "results/csv.h"
#include "results/time_format.h"

namespace velt::exporter {
namespace {

using std::chrono::days;
using std::chrono::sys_days;
using std::chrono::sys_seconds;

// The bound itself counts as placed, because the test against it is strict.
constexpr sys_days kYear2000{std::chrono::year(2000) / 1 / 1};

// Both ends are times of pictures, so a folder with one placed picture has first equal to last.
struct Span {
  sys_seconds first, last;
};

}  // namespace

// Works in two passes. The first takes the pictures in the given order, which clock resets depend
// on, and collects times and folder spans per camera. The second sorts each camera's times and
// derives days, runs and overlaps. The order vector is needed because the maps sort cameras by
// name.
std::vector<CameraEffort> ComputeEffort(const std::vector<EffortPicture>& pictures,
                                        std::chrono::seconds gap) {
  std::vector<std::string> order;
  std::map<std::string, CameraEffort> efforts;
  std::map<std::string, std::vector<sys_seconds>> placed;
  std::map<std::string, std::vector<std::pair<std::string, Span>>> folder_spans;
  std::map<std::string, sys_seconds> folder_last;  // the last time seen in each folder
  for (const EffortPicture& p : pictures) {
    if (!p.time) continue;
    auto [at, fresh] = efforts.try_emplace(p.camera);
    if (fresh) {
      order.push_back(p.camera);
      at->second.camera = p.camera;
    }
    CameraEffort& e = at->second;
    // The zero byte separates the two names, so camera "a" with folder "bc" and camera "ab" with
    // folder "c" get different keys.
    const std::string key = p.camera + '\0' + p.folder;
    if (auto before = folder_last.find(key);
        before != folder_last.end() && *p.time < before->second) {
      e.clock_resets.push_back(p.file + ": " + results::FormatTime(*p.time) + " after " +
                               results::FormatTime(before->second));
    }
    // Updated before the year 2000 check and after a reset too, so that one jump back is reported
    // once: with 2026, 1999 00:00 and 1999 02:00 in a row, only the second picture is a reset.
    folder_last[key] = *p.time;
    if (*p.time < kYear2000) {
      ++e.before_2000;
      continue;
    }
    ++e.placed;
    placed[p.camera].push_back(*p.time);
    std::vector<std::pair<std::string, Span>>& spans = folder_spans[p.camera];
    // A linear search in a vector keeps the folders in the order first seen, which is also the
    // order of their names in the overlap texts.
    auto s = std::find_if(spans.begin(), spans.end(),
                          [&](const auto& f) { return f.first == p.folder; });
    if (s == spans.end()) {
      spans.push_back({p.folder, Span{*p.time, *p.time}});
    } else {
      s->second.first = std::min(s->second.first, *p.time);
      s->second.last = std::max(s->second.last, *p.time);
    }
  }
  std::vector<CameraEffort> out;
  for (const std::string& camera : order) {
    CameraEffort e = std::move(efforts[camera]);
    std::vector<sys_seconds>& times = placed[camera];
    // A camera whose pictures all lie before 2000 is dropped here; front() and back() below need
    // at least one time.
    if (times.empty()) continue;
    std::sort(times.begin(), times.end());
    e.first_day = std::chrono::floor<days>(times.front());
    e.last_day = std::chrono::floor<days>(times.back());
    // One more than the difference, as both end days count: 1 May to 7 May gives seven entries.
    e.working.assign(static_cast<size_t>((e.last_day - e.first_day).count()) + 1, false);
    size_t k = 0;
    // Each turn takes one run, from k to end. With a 24 h gap, pictures up to 3 May 10:00 and then
    // one on 7 May 09:00 make two runs, and 4 to 6 May stay false.
    while (k < times.size()) {
      size_t end = k;
      while (end + 1 < times.size() && times[end + 1] - times[end] <= gap) ++end;
      const sys_days from = std::chrono::floor<days>(times[k]);
      const sys_days to = std::chrono::floor<days>(times[end]);
      for (sys_days d = from; d <= to; d += days(1)) {
        e.working[static_cast<size_t>((d - e.first_day).count())] = true;
      }
      // Counted only when another run follows, so the end of the last run is no interruption.
      if (end + 1 < times.size()) ++e.interruptions;
      k = end + 1;
    }
    e.trap_nights = std::count(e.working.begin(), e.working.end(), true);
    const std::vector<std::pair<std::string, Span>>& spans = folder_spans[camera];
    for (size_t a = 0; a < spans.size(); ++a) {
      for (size_t b = a + 1; b < spans.size(); ++b) {
        const sys_seconds from = std::max(spans[a].second.first, spans[b].second.first);
        const sys_seconds to = std::min(spans[a].second.last, spans[b].second.last);
        // The later start and the earlier end bound the shared time. Spans of 1 to 3 May and 2 to
        // 4 May overlap from 2 to 3 May; spans that merely touch do not.
        if (from < to) {
          e.overlaps.push_back(spans[a].first + " and " + spans[b].first + " overlap from " +
                               results::FormatTime(from) + " to " + results::FormatTime(to));
        }
      }
    }
    out.push_back(std::move(e));
  }
  return out;
}

std::string CameraOperationTable(const std::vector<CameraEffort>& cameras) {
  std::string out;
  // Without cameras there is no day to start the range from, so the table is a header with its one
  // empty cell.
  if (cameras.empty()) {
    results::AppendCsvRecord(out, {""});
    return out;
  }
  sys_days first = cameras[0].first_day, last = cameras[0].last_day;
  for (const CameraEffort& e : cameras) {
    first = std::min(first, e.first_day);
    last = std::max(last, e.last_day);
  }
  std::vector<std::string> cells{""};
  for (sys_days d = first; d <= last; d += days(1))
    cells.push_back(results::FormatDate(sys_seconds(d)));
  results::AppendCsvRecord(out, cells);
  for (const CameraEffort& e : cameras) {
    cells.assign(1, e.camera);
    for (sys_days d = first; d <= last; d += days(1)) {
      // This test must come before the lookup in working, which holds entries only for the
      // camera's own first to last day.
      if (d < e.first_day || d > e.last_day) {
        cells.push_back("NA");
      } else {
        cells.push_back(e.working[static_cast<size_t>((d - e.first_day).count())] ? "1" : "0");
      }
    }
    results::AppendCsvRecord(out, cells);
  }
  return out;
}

}  // namespace velt::exporter
