// Visits and their vote.
#include "export/time/visits.h"

#include <algorithm>
#include <map>

namespace velt::exporter {

VisitVote VoteVisit(const std::vector<const VisitPicture*>& voters,
                    const std::vector<std::string>& classes) {
  const size_t class_count = classes.size();
  std::vector<double> sums(class_count, 0), peaks(class_count, 0);
  std::vector<int64_t> labelled(class_count, 0);
  int64_t non_empty = 0;
  double empty_sum = 0;
  for (const VisitPicture* p : voters) {
    const std::vector<float>& probs = *p->probs;
    empty_sum += probs[0];
    if (p->label == "empty") {
      ++labelled[0];
      continue;
    }
    ++non_empty;
    for (size_t c = 1; c < class_count; ++c) {
      sums[c] += probs[c];
      peaks[c] = std::max(peaks[c], static_cast<double>(probs[c]));
    }
  }
  // Per-picture labels by class.
  for (const VisitPicture* p : voters) {
    if (p->label == "empty") continue;
    const auto at = std::find(classes.begin() + 1, classes.end(), p->label);
    if (at != classes.end()) ++labelled[static_cast<size_t>(at - classes.begin())];
  }
  VisitVote vote;
  if (non_empty == 0) {
    vote.label = VisitObservation{0, empty_sum / static_cast<double>(voters.size()), labelled[0]};
  } else {
    size_t win = 1;
    for (size_t c = 2; c < class_count; ++c) {
      if (sums[c] > sums[win] || (sums[c] == sums[win] && peaks[c] > peaks[win])) win = c;
    }
    const auto n = static_cast<double>(non_empty);
    vote.label = VisitObservation{win, sums[win] / n, labelled[win]};
    for (size_t c = 1; c < class_count; ++c) {
      if (c != win && labelled[c] >= 2) vote.also.push_back({c, sums[c] / n, labelled[c]});
    }
    std::stable_sort(vote.also.begin(), vote.also.end(),
                     [](const VisitObservation& a, const VisitObservation& b) {
                       return a.pictures > b.pictures;
                     });
  }
  const size_t c = vote.label.class_index;
  for (size_t i = 1; i < voters.size(); ++i) {
    if ((*voters[i]->probs)[c] > (*voters[vote.best]->probs)[c]) vote.best = i;
  }
  return vote;
}

std::vector<Visit> GroupVisits(const std::vector<VisitPicture>& pictures,
                               const std::vector<std::string>& classes,
                               std::chrono::seconds gap) {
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
