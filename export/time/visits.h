// Visits: the pictures of one camera, of any label, with no gap between
// two of them longer than a set time, and the one label each visit gets by
// a fixed vote. Pure functions; safe to call from any thread.
#pragma once

#include <chrono>
#include <cstddef>
#include <optional>
#include <string>
#include <vector>

namespace velt::exporter {

// A picture as visits see it.
struct VisitPicture {
  std::string camera;
  std::string file;
  std::optional<std::chrono::sys_seconds> time;  // the corrected capture time
  std::string label;                             // "empty" or a class; "" when unreadable
  std::optional<std::vector<float>> probs;       // one per class, probs[0] for "empty"
};

// A class that the vote gave the visit, or that several pictures had.
struct VisitObservation {
  size_t class_index = 0;  // into the classes; 0 for "empty", classes.size() for a
                           // detector's "animal"
  double score = 0;        // its probability summed over the visit's non-empty pictures,
                           // divided by their number (for "empty": the mean p_empty)
  int64_t pictures = 0;    // the visit's pictures that velt labelled with it
  std::string label;       // its name: "empty", a class or "animal"
};

// The vote over a visit's pictures (each classified):
// - all labelled "empty": the visit is empty (class 0);
// - else the class with the largest probability summed over the pictures
//   not labelled "empty"; of classes with equal sums, the one with the
//   largest probability in any single such picture, then the lower index;
// - every other class (not "empty") that labels at least two pictures is
//   a further observation, most pictures first, then by index.
// A detector's table labels its animals "animal", which is no class: then
// "animal" votes too, after the classes, with 1 - p_empty as its
// probability.
struct VisitVote {
  VisitObservation label;
  std::vector<VisitObservation> also;
  size_t best = 0;  // the picture (an index into the voters) most probably of label's class;
                    // the first of equals
};

// REQUIRES: voters not empty, each with probs of classes.size() and a
// label that is "empty" or one of classes.
VisitVote VoteVisit(const std::vector<const VisitPicture*>& voters,
                    const std::vector<std::string>& classes);

struct Visit {
  std::string camera;
  std::string id;  // CAMERA_visitN, N counting from 1 in time order per camera
  std::chrono::sys_seconds start{}, end{};
  std::vector<size_t> pictures;  // indexes into the pictures, in time order
  VisitVote vote;                // its best is an index into pictures above
};

// The visits of pictures: per camera (in the order the pictures first
// name it), the classified pictures with a time sorted by time (equal
// times in their order), a new visit wherever one follows the one before
// by more than gap. Pictures without a time or a classification are in
// no visit.
std::vector<Visit> GroupVisits(const std::vector<VisitPicture>& pictures,
                               const std::vector<std::string>& classes, std::chrono::seconds gap);

// The visit of each picture (an index into visits), nullopt for those in none.
std::vector<std::optional<size_t>> VisitOfPicture(const std::vector<Visit>& visits,
                                                  size_t picture_count);

}  // namespace velt::exporter
