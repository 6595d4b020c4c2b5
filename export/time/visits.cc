// Visits and their vote.
#include "export/time/visits.h"

#include <algorithm>
#include <map>

namespace velt::exporter {

namespace {

// The label columns a visit votes over: the classes after "empty", and for
// a detector's table (whose animals are labelled "animal", no class of
// that name) "animal" with 1 - p_empty as its probability. Column 0 is
// "empty".
struct Columns {
  std::vector<std::string> names;
  std::vector<size_t> class_of;  // the class of each column; classes.size() for "animal"

  float Probability(const std::vector<float>& probs, size_t column) const {
    const size_t c = class_of[column];
    return c < probs.size() ? probs[c] : 1 - probs[0];
  }
};

Columns ColumnsOf(const std::vector<const VisitPicture*>& voters,
                  const std::vector<std::string>& classes) {
  Columns out;
  for (size_t c = 0; c < classes.size(); ++c) {
    out.names.push_back(classes[c]);
    out.class_of.push_back(c);
  }
  const bool animal = std::any_of(voters.begin(), voters.end(), [&](const VisitPicture* p) {
    return p->label == "animal" &&
           std::find(classes.begin(), classes.end(), "animal") == classes.end();
  });
  if (animal) {
    out.names.push_back("animal");
    out.class_of.push_back(classes.size());
  }
  return out;
}

}  // namespace

VisitVote VoteVisit(const std::vector<const VisitPicture*>& voters,
                    const std::vector<std::string>& classes) {
  const Columns columns = ColumnsOf(voters, classes);
  const size_t count = columns.names.size();
  std::vector<double> sums(count, 0), peaks(count, 0);
  std::vector<int64_t> labelled(count, 0);
  int64_t non_empty = 0;
  double empty_sum = 0;
  for (const VisitPicture* p : voters) {
    const std::vector<float>& probs = *p->probs;
    empty_sum += probs[0];
    const auto at = std::find(columns.names.begin(), columns.names.end(), p->label);
    if (at != columns.names.end()) ++labelled[static_cast<size_t>(at - columns.names.begin())];
    if (p->label == "empty") continue;
    ++non_empty;
    for (size_t c = 1; c < count; ++c) {
      const double v = columns.Probability(probs, c);
      sums[c] += v;
      peaks[c] = std::max(peaks[c], v);
    }
  }
  auto observation = [&](size_t c, double score) {
    return VisitObservation{columns.class_of[c], score, labelled[c], columns.names[c]};
  };
  VisitVote vote;
  size_t win = 0;
  if (non_empty == 0 || count < 2) {
    vote.label = observation(0, empty_sum / static_cast<double>(voters.size()));
  } else {
    win = 1;
    for (size_t c = 2; c < count; ++c) {
      if (sums[c] > sums[win] || (sums[c] == sums[win] && peaks[c] > peaks[win])) win = c;
    }
    const auto n = static_cast<double>(non_empty);
    vote.label = observation(win, sums[win] / n);
    for (size_t c = 1; c < count; ++c) {
      if (c != win && labelled[c] >= 2) vote.also.push_back(observation(c, sums[c] / n));
    }
    std::stable_sort(vote.also.begin(), vote.also.end(),
                     [](const VisitObservation& a, const VisitObservation& b) {
                       return a.pictures > b.pictures;
                     });
  }
  for (size_t i = 1; i < voters.size(); ++i) {
    if (columns.Probability(*voters[i]->probs, win) >
        columns.Probability(*voters[vote.best]->probs, win)) {
      vote.best = i;
    }
  }
  return vote;
}

std::vector<Visit> GroupVisits(const std::vector<VisitPicture>& pictures,
                               const std::vector<std::string>& classes, std::chrono::seconds gap) {
  std::vector<std::string> cameras;
  std::map<std::string, std::vector<size_t>> by_camera;
  for (size_t i = 0; i < pictures.size(); ++i) {
    const VisitPicture& p = pictures[i];
    if (!p.time || !p.probs || p.label.empty()) continue;
    auto [at, fresh] = by_camera.try_emplace(p.camera);
    if (fresh) cameras.push_back(p.camera);
    at->second.push_back(i);
  }
  std::vector<Visit> visits;
  for (const std::string& camera : cameras) {
    std::vector<size_t>& list = by_camera[camera];
    std::stable_sort(list.begin(), list.end(),
                     [&](size_t a, size_t b) { return *pictures[a].time < *pictures[b].time; });
    int64_t number = 0;
    for (size_t k = 0; k < list.size(); ++k) {
      const std::chrono::sys_seconds t = *pictures[list[k]].time;
      if (k == 0 || t - visits.back().end > gap) {
        Visit v;
        v.camera = camera;
        v.id = camera + "_visit" + std::to_string(++number);
        v.start = t;
        visits.push_back(std::move(v));
      }
      visits.back().end = t;
      visits.back().pictures.push_back(list[k]);
    }
  }
  for (Visit& v : visits) {
    std::vector<const VisitPicture*> voters;
    voters.reserve(v.pictures.size());
    for (size_t i : v.pictures) voters.push_back(&pictures[i]);
    v.vote = VoteVisit(voters, classes);
  }
  return visits;
}

std::vector<std::optional<size_t>> VisitOfPicture(const std::vector<Visit>& visits,
                                                  size_t picture_count) {
  std::vector<std::optional<size_t>> of(picture_count);
  for (size_t v = 0; v < visits.size(); ++v) {
    for (size_t i : visits[v].pictures) of[i] = v;
  }
  return of;
}

}  // namespace velt::exporter
