/*
 * Builds small made-up runs in memory and checks the run summary at two levels. Some tests call
 * the steps one at a time, starting from a tally that the clock check, event splitting and ranking
 * then fill in, so a clock rule can be forced. Others go through ComputeSummary, several of them
 * on to PrintSummary, where the text is compared character for character, spacing and rounding
 * included. Paths and results lie in two parallel lists, and an image's index there is its
 * identity in events and best images. No picture is read and no labelling rule runs: label and
 * scores are set by hand.
 */
#include "results/summary.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <limits>
#include <sstream>

#include "base/os.h"
#include "results/summary_internal.h"
#include "testing/native_path.h"

namespace velt::results {
namespace {

using namespace summary_internal;

using namespace std::chrono;
using namespace std::chrono_literals;

// 2024-05-01 06:00. Offsets are added to it, so 86400 s lands on 2024-05-02 at the same hour and a
// negative offset on an earlier date.
const CaptureTime kDay = sys_days{year{2024} / 5 / 1} + 6h;

// The rows of one made-up run, built image by image.
class Card {
 public:
  Card() {
    model.version = "v2";
    // "empty" must stay at index 0, since Add writes p[0] as its score and ColumnOf starts looking
    // at 1. The two-byte character shows whether table columns are padded by characters or by
    // bytes.
    model.classes = {"empty", "deer", "fox", "\xC3\xA9lan"};  // élan: 4 characters, 5 bytes
    model.threshold = 0.5f;
  }

  // An image at root/path labelled label with p[label] = score, taken
  // `offset` after kDay when given.
  Card& Add(const std::string& path, const std::string& label, float score = 0.9f,
            std::optional<seconds> offset = std::nullopt) {
    ImageResult r;
    std::vector<float> p(model.classes.size(), 0.0f);
    // The label is stored as given and not derived from p, so a "fox" with score 0 is still a fox
    // image.
    size_t k = label == "empty" ? 0 : ColumnOf(label);
    p[k] = score;
    // Must come after p[k] = score: for "empty" k is 0, so this line replaces the score and the
    // argument has no effect. For the other labels p[0] stays 0.1 whatever their score.
    p[0] = label == "empty" ? 0.9f : 0.1f;
    r.probs = p;
    r.label = label;
    if (offset) {
      r.time = kDay + *offset;
      r.has_time = true;
    }
    return Push(path, std::move(r));
  }
  // One image "f/I.jpg" labelled label per entry of times (I its position),
  // taken that many seconds after kDay, or without capture time for -1.
  Card& Series(const std::string& label, const std::vector<int>& times) {
    for (size_t i = 0; i < times.size(); ++i) {
      std::optional<seconds> t;
      // Zero is a real offset, the moment kDay itself; only negative entries mean "no capture
      // time".
      if (times[i] >= 0) t = seconds(times[i]);
      Add("f/" + std::to_string(i) + ".jpg", label, 0.9f, t);
    }
    return *this;
  }
  // An unreadable image has an error but neither label nor scores. It may still have a time, which
  // lets a test show that this time is ignored.
  Card& Broken(const std::string& path, std::optional<seconds> offset = std::nullopt) {
    ImageResult r;
    r.error = "decode: not a JPEG";
    if (offset) {
      r.time = kDay + *offset;
      r.has_time = true;
    }
    return Push(path, std::move(r));
  }

  // Tallies afresh on each call. The steps run afterwards must be given this card's rows, because
  // the summary refers to images by index.
  Summary Tallied() const { return Tally(root, files, rows, model); }

  std::string root = "card";
  model::ModelDescription model;
  // files[i] and rows[i] describe the same image, so code that adds to one must add to the other,
  // as ComputeSummary requires equal sizes.
  std::vector<std::string> files;
  std::vector<ImageResult> rows;

 private:
  size_t ColumnOf(const std::string& label) const {
    for (size_t k = 1; k < model.classes.size(); ++k) {
      if (model.classes[k] == label) return k;
    }
    // Records a failure without stopping the test, as a function that returns a value cannot use a
    // fatal assertion. The 1 returned keeps Add's write inside p.
    ADD_FAILURE() << "no class " << label;
    return 1;
  }
  Card& Push(const std::string& path, ImageResult r) {
    // Reads root at the time of the call, so a test that wants another root has to set it before
    // adding images.
    files.push_back(root + os::Separator() + Native(path));
    rows.push_back(std::move(r));
    return *this;
  }
};

// Runs the whole path from rows to text. The CSV path is fixed here because kEnd repeats it.
std::string Printed(const Card& card, std::optional<nanoseconds> elapsed) {
  std::ostringstream out;
  PrintSummary(out, ComputeSummary(card.root, card.files, card.rows, card.model), elapsed,
               "out/velt_results.csv");
  return out.str();
}

// The text that closes a printed summary, notes or not. It begins with a newline, which gives the
// blank line before "CSV:".
const char kEnd[] =
    "\nCSV: out/velt_results.csv\n"
    "Labels are a guide: check the animal images; 'other' covers birds, cats, pigs, people, "
    "stock and more.\n";

// Tries both sides of the limit, 2 x distinct < timed: with 10 timed images, 5 distinct times give
// 10 < 10, so the clock is trusted, and 4 give 8 < 10, so it is unset. A single timed image gives
// 2 < 1 and is trusted.
TEST(Report, ClockCheck) {
  struct {
    const char* name;
    std::vector<int> times;  // seconds after kDay; -1: no capture time
    bool trusted;
  } cases[] = {
      {"10 timed, 5 distinct", {0, 0, 1, 1, 2, 2, 3, 3, 4, 4}, true},
      {"10 timed, 4 distinct", {0, 0, 0, 1, 1, 2, 2, 3, 3, 3}, false},
      {"one timed image", {7}, true},
      {"3 timed, 1 distinct, untimed ones aside", {5, 5, 5, -1, -1, -1, -1}, false},
      {"no timed image", {-1, -1}, false},
  };
  for (const auto& c : cases) {
    Card card;
    card.Series("empty", c.times);
    // The last case depends on these two: if their times counted, the folder would have 2 timed
    // images with 1 distinct time, 2 < 2 would be false, and it would be trusted.
    card.Broken("f/x.jpg", 99s);  // unreadable: its time does not count
    card.Broken("f/y.jpg", 99s);
    Summary rep = card.Tallied();
    ClockTrust trusted = CheckClocks(rep, card.rows);
    EXPECT_EQ(trusted("f"), c.trusted) << c.name;
    bool timed = std::any_of(c.times.begin(), c.times.end(), [](int t) { return t >= 0; });
    std::vector<std::string> want_unset;
    // Untrusted and unset are not the same: a folder without timed images is not trusted, yet it
    // is not listed as having an unset clock.
    if (timed && !c.trusted) want_unset = {"f"};
    EXPECT_EQ(rep.unset_clock, want_unset) << c.name;
  }
}

// The distance is taken from the previous image of the label, not from the event's first. So 10
// and 13 join (3 places), 10 and 14 do not (4), and all 21 images in a row form one event although
// its ends are 20 places apart.
TEST(Report, EventsByPositionWhereTheClockIsUntrusted) {
  struct {
    std::vector<size_t> deer;  // indexes in a list of 21 images; the rest are empty
    int64_t events;
    std::vector<std::vector<size_t>> members;  // of each event; empty: as deer, one event
  } cases[] = {
      {{10, 13}, 1, {}},
      {{10, 14}, 2, {{10}, {14}}},
      {{3, 5, 9, 20}, 3, {{3, 5}, {9}, {20}}},
      {{0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16, 17, 18, 19, 20}, 1, {}},
  };
  for (const auto& c : cases) {
    Card card;
    for (size_t i = 0; i <= 20; ++i) {
      bool deer = std::find(c.deer.begin(), c.deer.end(), i) != c.deer.end();
      char name[16];
      std::snprintf(name, sizeof name, "f/%02zu.jpg", i);
      card.Add(name, deer ? "deer" : "empty", 0.9f, seconds(i));  // times ignored here
    }
    Summary rep = card.Tallied();
    // Forces the position rule. The images are 1 s apart, so by time 10 and 14 would join and the
    // second case would give one event instead of two.
    CountEvents(rep, card.rows, [](const std::string&) { return false; });
    ASSERT_EQ(rep.species.count("deer"), 1u);
    EXPECT_EQ(rep.species.at("deer").events, c.events) << testing::PrintToString(c.deer);
    std::vector<std::vector<size_t>> want = c.members;
    if (want.empty()) want = {c.deer};
    // Fatal, because the loop below indexes rep.events by the expected count.
    ASSERT_EQ(rep.events.size(), want.size()) << testing::PrintToString(c.deer);
    for (size_t e = 0; e < want.size(); ++e) {
      EXPECT_EQ(rep.events[e].folder, "f");
      EXPECT_EQ(rep.events[e].label, "deer");
      EXPECT_EQ(rep.events[e].images, want[e]) << testing::PrintToString(c.deer);
    }
  }
}

// Covers the 120 s limit from both sides and the order of the result: untimed images come first,
// one event each, then the timed ones sorted by time. Times 300, 0, 200, 100 thus give the images
// as 1, 3, 2, 0, one chain of 100 s steps.
TEST(Report, EventsByTimeWhereTheClockIsTrusted) {
  struct {
    const char* name;
    std::vector<int> times;  // seconds after kDay, in file order; -1: no capture time
    std::vector<std::vector<size_t>> events;  // the images of each event
  } cases[] = {
      {"a chain of 100 s steps", {0, 100, 200, 300}, {{0, 1, 2, 3}}},
      {"120 s joins, 121 s does not", {0, 120, 241}, {{0, 1}, {2}}},
      {"an untimed image is its own event", {0, 120, 241, -1}, {{3}, {0, 1}, {2}}},
      {"two untimed images", {-1, 0, -1}, {{0}, {2}, {1}}},
      {"an untimed image does not break a chain", {0, -1, 100}, {{1}, {0, 2}}},
      {"file order is not time order", {300, 0, 200, 100}, {{1, 3, 2, 0}}},
      {"equal times", {50, 50, 50}, {{0, 1, 2}}},
  };
  for (const auto& c : cases) {
    Card card;
    card.Series("deer", c.times);
    Summary rep = card.Tallied();
    // Forces the time rule even where the clock check would refuse it: three images at 50 s have 1
    // distinct time, and 2 < 3 would make the clock unset.
    CountEvents(rep, card.rows, [](const std::string&) { return true; });
    EXPECT_EQ(rep.species.at("deer").events, static_cast<int64_t>(c.events.size())) << c.name;
    std::vector<std::vector<size_t>> got;
    for (const Event& e : rep.events) got.push_back(e.images);
    EXPECT_EQ(got, c.events) << c.name;
  }
}

TEST(Report, EventsListTheirImages) {
  Card card;
  card.Add("a/1.jpg", "fox", 0.95f, 200s)
      .Add("a/2.jpg", "fox", 0.9f, 0s)  // trusted, by time
      .Add("a/3.jpg", "fox", 0.9f)
      .Add("a/4.jpg", "fox", 0.9f, 1000s)
      .Add("a/5.jpg", "fox", 0.9f, 100s);
  // Seven images share one time, so 2 < 7 makes this clock unset. The "empty" images form no
  // events but take up places: the foxes sit at 5, 6 and 11 of the whole list, and the step of 5
  // starts a new event.
  card.Add("b/1.jpg", "fox", 0.9f, 5s)
      .Add("b/2.jpg", "fox", 0.9f, 5s)  // unset, by position
      .Add("b/3.jpg", "empty", 0.9f, 5s)
      .Add("b/4.jpg", "empty", 0.9f, 5s)
      .Add("b/5.jpg", "empty", 0.9f, 5s)
      .Add("b/6.jpg", "empty", 0.9f, 5s)
      .Add("b/7.jpg", "fox", 0.9f, 5s);
  Summary rep = ComputeSummary(card.root, card.files, card.rows, card.model);
  std::vector<std::pair<std::string, std::vector<size_t>>> got;
  for (const Event& e : rep.events) got.push_back({e.folder + " " + e.label, e.images});
  // a: the untimed image first, then by time (0, 100, 200 chain; 1000 apart).
  EXPECT_EQ(got, (
                     std::vector<std::pair<std::string, std::vector<size_t>>>{{"a fox", {2}},
                                                                              {"a fox", {1, 4, 0}},
                                                                              {"a fox", {3}},
                                                                              {"b fox", {5, 6}},
                                                                              {"b fox", {11}}}));
  EXPECT_EQ(rep.species.at("fox").events, 5);
  // Image 0 has the top score, 0.95, although it comes last in its event: ranking does not follow
  // event order.
  EXPECT_EQ(rep.species.at("fox").best.front().index, 0u);
}

TEST(Report, LabelInTwoFolders) {
  Card card;
  card.Add("a/1.jpg", "fox", 0.9f, 0s).Add("a/2.jpg", "fox", 0.9f, 1000s);  // trusted: 2 events
  card.Add("b/1.jpg", "fox", 0.9f, 5s)
      .Add("b/2.jpg", "fox", 0.9f, 5s)
      .Add("b/3.jpg", "fox", 0.9f, 5s);  // unset clock: 1 event
  card.Add("c/1.jpg", "deer", 0.9f, 10s);
  Summary rep = card.Tallied();
  // CheckClocks runs before the body of CountEvents, as its result is an argument, and also fills
  // the unset_clock checked below.
  CountEvents(rep, card.rows, CheckClocks(rep, card.rows));
  const SpeciesTally& fox = rep.species.at("fox");
  EXPECT_EQ(fox.events, 3);
  EXPECT_EQ(fox.frames, 5);
  EXPECT_EQ(fox.folders, (std::set<std::string>{"a", "b"}));
  EXPECT_EQ(fox.first, kDay);
  EXPECT_EQ(fox.last, kDay + 1000s);
  EXPECT_EQ(rep.unset_clock, (std::vector<std::string>{"b"}));
  // The group keeps all images of the label in the folder, by index in the whole run; splitting
  // into events leaves it as it was.
  EXPECT_EQ(rep.event_groups.at(EventKey{"b", "fox"}), (std::vector<size_t>{2, 3, 4}));
}

TEST(Report, Tallies) {
  Card card;
  card.Add("IMG_1.jpg", "empty", 0.9f, 86400s)  // folder "."
      .Add("a/1.jpg", "deer", 0.9f)             // untimed
      .Broken("bad/1.jpg", -86400s)             // only unreadable images: still a folder
      .Add("a/2.jpg", "empty", 0.9f, 3600s);
  Summary rep = card.Tallied();
  EXPECT_EQ(rep.folders, (std::set<std::string>{".", "a", "bad"}));
  EXPECT_EQ(rep.empty, 2);
  EXPECT_EQ(rep.unreadable, 1);
  EXPECT_EQ(rep.untimed, 1);
  // The unreadable image is a day before kDay and would be the earliest if it counted.
  EXPECT_EQ(rep.earliest, kDay + 3600s) << "the unreadable image's time is left out";
  EXPECT_EQ(rep.latest, kDay + 86400s);
  EXPECT_EQ(rep.species.at("deer").first, std::nullopt);
}

TEST(Report, SummaryWithoutNotes) {
  Card card;
  card.Add("IMG_1.jpg", "deer", 0.70f, 0s)
      .Add("IMG_2.jpg", "deer", 0.80f, 30s)
      .Add("IMG_3.jpg", "empty", 0.9f, 86400s)
      .Add("b/IMG_4.jpg", "\xC3\xA9lan", 0.9f, 2 * 86400s)
      .Add("b/IMG_5.jpg", "\xC3\xA9lan", 0.456f, 2 * 86400s + 3h);
  // The rate uses the unrounded time: 5 images in 2.5 s give 2.0, while the duration is shown
  // rounded up to 3s. The deer are 30 s apart and make one event, the others 3 h apart make two,
  // and "fox" has no image and so no line.
  EXPECT_EQ(
      Printed(card, 2500ms),
      "\n"
      "velt v2  card\n"
      "5 images in 2 folders, 2024-05-01 .. 2024-05-03, 3s (2.0 img/s)\n"
      "animal in 4 images, empty 1 (animal = 1 - p_empty >= 0.50)\n"
      "\n"
      "  species events  images folders  dates                    best images\n"
      "  deer         1       2       1  2024-05-01 .. 2024-05-01  IMG_2.jpg (0.80), IMG_1.jpg (0.70)\n"
      "  \xC3\xA9lan         2       2       1  2024-05-03 .. 2024-05-03  " +
          Native("b/IMG_4.jpg (0.90), b/IMG_5.jpg (0.46)\n") + kEnd);
  // Made again from a table, which holds no time: the same without the
  // duration and rate.
  const std::string again = Printed(card, std::nullopt);
  // Splits the text at "animal in": the part before it must lack duration and rate, the part from
  // there on must equal that of the print with a time.
  EXPECT_EQ(again.substr(0, again.find("animal in")),
            "\nvelt v2  card\n5 images in 2 folders, 2024-05-01 .. 2024-05-03\n");
  EXPECT_EQ(again.substr(again.find("animal in")),
            Printed(card, 2500ms).substr(Printed(card, 2500ms).find("animal in")));
}

TEST(Report, ADetectorsSummaryCountsItsAnimals) {
  Card card;
  card.model.io.emplace();
  card.model.io->output.kind = model::OutputKind::kYolov5;
  card.model.io->output.categories = {"animal", "person", "vehicle"};
  card.model.classes = {"empty", "person", "vehicle"};
  card.model.threshold = 0.2f;
  // A detector's row: [1 - p_animal, p_person, p_vehicle] and its boxes.
  auto add = [&](const std::string& path, const std::string& label, std::vector<float> p,
                 std::vector<model::Detection> boxes, seconds offset) {
    ImageResult r;
    r.probs = std::move(p);
    r.label = label;
    r.boxes = std::move(boxes);
    r.time = kDay + offset;
    r.has_time = true;
    card.rows.push_back(std::move(r));
    card.files.push_back(card.root + os::Separator() + Native(path));
  };
  // The first number is the index into categories, the second the confidence. At threshold 0.2 the
  // faint box (0.1) drops out, and the walker is a person, not an animal.
  const model::Detection deer{0, 0.9f, 0, 0, 0.1, 0.1}, faint{0, 0.1f, 0, 0, 0.1, 0.1},
      walker{1, 0.8f, 0, 0, 0.1, 0.1};
  // One event of two pictures: two animals in the second (the faint box does not count).
  add("IMG_1.jpg", "animal", {0.1f, 0, 0}, {deer, faint}, 0s);
  add("IMG_2.jpg", "animal", {0.1f, 0, 0}, {deer, deer, faint}, 30s);
  add("IMG_3.jpg", "person", {1.0f, 0.8f, 0}, {walker}, 4000s);
  // Far more than 120 s after IMG_2, so an event of its own with one animal. With the 2 of the
  // first event, the larger of 1 and 2, the total is 3. Its score is 1 - 0.3 = 0.70.
  add("IMG_4.jpg", "animal", {0.3f, 0, 0}, {{0, 0.7f, 0, 0, 0.1, 0.1}}, 8000s);
  add("IMG_5.jpg", "empty", {1.0f, 0, 0}, {}, 9000s);
  EXPECT_EQ(
      Printed(card, 2500ms),
      "\n"
      "velt v2  card\n"
      "5 images in 1 folders, 2024-05-01 .. 2024-05-01, 3s (2.0 img/s)\n"
      "animal in 3 images, empty 1 (animal = 1 - p_empty >= 0.20)\n"
      "\n"
      "  species events  images folders  dates                    best images\n"
      "  animal       2       3       1  2024-05-01 .. 2024-05-01  IMG_1.jpg (0.90), IMG_2.jpg (0.90), IMG_4.jpg (0.70)\n"
      "  person       1       1       1  2024-05-01 .. 2024-05-01  IMG_3.jpg (0.80)\n"
      "animals counted: 3 in 2 events (the most animal boxes in one picture of each)\n" +
          std::string(kEnd));
}

TEST(Report, SummaryWithoutAnimals) {
  Card card;
  card.Add("a/1.jpg", "empty", 0.9f, 0s)
      .Add("a/2.jpg", "empty", 0.9f, 60s)
      .Broken("z/1.jpg", 400 * 86400s);
  // Just under 4.5 s must print as 4s; rounding to milliseconds first would give 5s. The
  // unreadable image counts for the rate (3 / 4.5 = 0.7) and the folders, but its time, 400 days
  // on, does not stretch the dates.
  EXPECT_EQ(Printed(card, 4499999999ns),
            "\n"
            "velt v2  card\n"
            "3 images in 2 folders, 2024-05-01 .. 2024-05-01, 4s (0.7 img/s)\n"
            "animal in 0 images, empty 2 (animal = 1 - p_empty >= 0.50)\n"
            "\n"
            "  no animals found\n"
            "1 images could not be read (see the error column)\n" +
                std::string(kEnd));
}

TEST(Report, SummaryWithoutCaptureTimes) {
  Card card;
  card.root = "/media/SD card";
  card.model.version = "";
  card.model.threshold = 0.125f;
  card.Add("1.jpg", "fox", 0.5f)
      .Add("2.jpg", "fox", 0.25f)
      .Add("3.jpg", "empty", 0.9f)
      .Add("4.jpg", "fox", 0.75f)
      .Add("5.jpg", "fox", 1.0f)
      .Add("6.jpg", "fox", 0.0f);
  // With no timed image the position rule applies: the foxes are at 0, 1, 3, 4 and 5, never more
  // than 2 apart, so one event. Half a second rounds up (90.5 s is 1m31s), the dates column stays
  // blank but keeps its width, and only three of the five foxes are listed.
  EXPECT_EQ(
      Printed(card, 90500ms),
      "\n"
      "velt   /media/SD card\n"
      "6 images in 1 folders, no camera times, 1m31s (0.1 img/s)\n"
      "animal in 5 images, empty 1 (animal = 1 - p_empty >= 0.12)\n"
      "\n"
      "  species events  images folders  dates                    best images\n"
      "  fox          1       5       1                           5.jpg (1.00), 4.jpg (0.75), 1.jpg (0.50)\n"
      "6 images have no camera time (events use file order)\n" +
          std::string(kEnd));
}

TEST(Report, SummaryWithSevenUnsetClocks) {
  Card card;
  // Added in descending order to show that the note sorts the folders. It counts all seven but
  // names just the first five, "." leading because it sorts before "f" in byte order.
  for (const char* folder : {"f6", "f5", "f4", "f3", "f2", "f1"}) {
    for (int k = 0; k < 3; ++k)
      card.Add(std::string(folder) + "/" + std::to_string(k) + ".jpg", "empty", 0.9f, 0s);
  }
  for (int k = 0; k < 3; ++k) card.Add(std::to_string(k) + ".jpg", "empty", 0.9f, 0s);
  EXPECT_EQ(Printed(card, 2h + 3s),
            "\n"
            "velt v2  card\n"
            "21 images in 7 folders, 2024-05-01 .. 2024-05-01, 2h0m3s (0.0 img/s)\n"
            "animal in 0 images, empty 21 (animal = 1 - p_empty >= 0.50)\n"
            "\n"
            "  no animals found\n"
            "\n"
            "camera clock looks unset (times repeat) in 7 folder(s), events there use file order: "
            "., f1, f2, f3, f4\n" +
                std::string(kEnd));
}

TEST(Report, NaNScoresSortLast) {
  // The labelling rule can pick a class whose score is NaN; the best-image
  // sort must still be a strict order over many images.
  Card card;
  const float nan = std::numeric_limits<float>::quiet_NaN();
  for (int i = 0; i < 40; ++i) {
    // Makes 14 of the 40 scores NaN, among them those of images 39 and 36. The best three are
    // therefore 38, 37 and 35.
    float score = i % 3 == 0 ? nan : static_cast<float>(i) / 100.0f;
    card.Add("f/" + std::to_string(100 + i) + ".jpg", "deer", score);
  }
  Summary rep = card.Tallied();
  // No image has a time, so the events go by position and 40 neighbours make one. This and the
  // ranking must both run before the table is printed, which shows their results.
  CountEvents(rep, card.rows, CheckClocks(rep, card.rows));
  RankBestImages(rep, card.files, card.rows);
  std::ostringstream out;
  PrintSpeciesTable(out, rep);
  EXPECT_EQ(out.str(),
            "  species events  images folders  dates                    best images\n"
            "  deer         1      40       1                           " +
                Native("f/138.jpg (0.38), f/137.jpg (0.37), f/135.jpg (0.35)\n"));
}

}  // namespace
}  // namespace velt::results
