/*
 * Builds a small card of pictures in a temporary directory, runs the HTML report on it, and
 * compares what comes out with exact text. The fixture keeps files_ and results_ in step, ReportOf
 * turns them into a ReportInput, and WriteReport makes pages and thumbnails from that under dir_ /
 * "report". Tests then read the counts text, the messages written to a FILE* and the pages
 * themselves. The detector test touches no files: it gives ReportOf hand-made results twice,
 * without and with a flag per file, and compares the two summaries.
 */
#include "export/html/html_report.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>

#include "base/os.h"
#include "prep/encode.h"
#include "testing/temp_dir.h"

namespace velt::exporter {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

// Expected titles and messages carry the platform's separator while hrefs keep "/", so the tests
// write names with "/" and convert them here where the native form is wanted.
std::string Native(std::string_view slashed) {
  std::string out(slashed);
  for (char& c : out) {
    if (c == '/') c = os::Separator();
  }
  return out;
}

// A card of four pictures (a deer burst of two, a fox whose file is not a
// JPEG, an empty one) and their results.
class HtmlReportTest : public TempDirTest {
 protected:
  // card_ is built from dir_ of the base class, so the base is set up first.
  void SetUp() override {
    TempDirTest::SetUp();
    card_ = dir_ / "card";
    model_.version = "demo";
    // The order matters: the probabilities given to Add follow it, with "empty" at index 0. The
    // last picture has 0.8 there, and its p_animal is expected to be the remaining 0.2.
    model_.classes = {"empty", "deer", "fox"};
    model_.threshold = 0.5f;
    const auto day = std::chrono::sys_days(std::chrono::year(2026) / 5 / 1);
    // The two deer pictures are 30 seconds apart and count as one event; the fox, an hour later,
    // is an event of its own.
    Add("cam/1.jpg", "deer", {0.2f, 0.7f, 0.1f}, day + 8h, true);
    Add("cam/2.jpg", "deer", {0.1f, 0.85f, 0.05f}, day + 8h + 30s, true);
    // The name holds spaces, quotes and an ampersand, which the pages have to write one way in a
    // URL and another way in a title.
    Add("cam/not a 'jpeg' & co.jpg", "fox", {0.1f, 0.1f, 0.8f}, day + 9h, false);
    Add("cam/3.jpg", "empty", {0.8f, 0.15f, 0.05f}, day + 10h, true);
  }
  // Writes the file and then appends to files_ and results_ at the same index, which is how
  // ReportOf pairs them. A failed ASSERT leaves only this function, before either vector has
  // grown, so their lengths still match.
  void Add(const std::string& file, const std::string& label, std::vector<float> p,
           std::chrono::sys_seconds t, bool jpeg) {
    const fs::path path = card_ / os::PathFromText(Native(file));
    fs::create_directories(path.parent_path());
    std::string bytes = "not a picture";
    if (jpeg) {
      // files_.size() is the number of files added before this one, so Pattern gets a different
      // last argument for each JPEG: 0, 1 and 3.
      Result<std::vector<uint8_t>> encoded = prep::Encode(
          {}, 640, 480, prep::Pattern(640, 480, 3, static_cast<uint32_t>(files_.size())));
      ASSERT_TRUE(encoded) << encoded.error().message;
      bytes.assign(encoded->begin(), encoded->end());
    }
    Result<os::File> f = os::CreateFile(path, {.mode = 0644});
    ASSERT_TRUE(f);
    ASSERT_TRUE(f->Write(bytes));
    ASSERT_TRUE(f->Close());
    results::ImageResult r;
    r.time = t;
    r.has_time = true;
    r.probs = p;
    r.label = label;
    files_.push_back(Native(file));
    results_.push_back(r);
  }
  // Summarizes the fixture's present state and writes it to the same report folder on each call,
  // so a second call meets the thumbnails of the first. messages is replaced, not appended to, and
  // is filled even when the report fails.
  Result<ReportCounts> Write(std::string& messages) {
    ReportInput input = ReportOf(os::PathText(card_), files_, results_, model_);
    std::FILE* f = std::tmpfile();
    Result<ReportCounts> r = WriteReport(input, card_, dir_ / "report", 3, f, nullptr);
    // One stream is written and then read; C requires a repositioning between the two, and reading
    // has to start at the first byte.
    std::rewind(f);
    messages.clear();
    // c is an int so that EOF stays distinct from every byte value.
    for (int c; (c = std::fgetc(f)) != EOF;) messages += static_cast<char>(c);
    std::fclose(f);
    return r;
  }

  fs::path card_;
  model::ModelDescription model_;
  std::vector<std::string> files_;
  std::vector<results::ImageResult> results_;
};

TEST_F(HtmlReportTest, ReportOfIsVeltsSummary) {
  const ReportInput input = ReportOf("card", files_, results_, model_);
  ASSERT_EQ(input.events.size(), 2u);  // the deer burst, the fox
  // The order of events is not part of this check, so the deer event is found by its label.
  const ReportEvent& deer = input.events[0].label == "deer" ? input.events[0] : input.events[1];
  EXPECT_EQ(deer.images, 2);
  EXPECT_EQ(deer.best, 1u);  // 0.85 beats 0.7
  EXPECT_EQ(deer.first, 0u);
  EXPECT_EQ(deer.start, results_[0].time);
  ASSERT_EQ(input.species.size(), 2u);
  EXPECT_EQ(input.species[0].label, "deer");
  // Indices into the files, best first: picture 1 with 0.85, then picture 0 with 0.7.
  EXPECT_EQ(input.species[0].best, (std::vector<size_t>{1, 0}));
  EXPECT_EQ(input.folders, std::vector<std::string>{"cam"});
  EXPECT_EQ(input.empty, 1);
  EXPECT_FLOAT_EQ(*input.images[3].p_animal, 0.2f);
}

TEST_F(HtmlReportTest, WritesPagesAndThumbnailsAndReusesThem) {
  std::string messages;
  Result<ReportCounts> r = Write(messages);
  ASSERT_TRUE(r) << r.error().message;
  // Thumbnails of the deer event's best (and the species' best two), the
  // empty image; the fox's file gives none.
  EXPECT_EQ(CountsText(*r), "5 pages; thumbnails: 3 made, 0 up to date, 1 failed");
  // The two bytes are "n" and "o", the start of the "not a picture" that Add writes when jpeg is
  // false.
  EXPECT_EQ(messages,
            "thumbnail not made: " + os::PathText(card_ / "cam" / "not a 'jpeg' & co.jpg") +
                ": Not a JPEG file: starts with 0x6e 0x6f\n");
  const fs::path report = dir_ / "report";
  for (const char* page :
       {"index.html", "empty.html", "folder-1.html", "species-1-deer.html", "species-2-fox.html"}) {
    EXPECT_TRUE(fs::is_regular_file(report / page)) << page;
  }
  // A thumbnail keeps the whole source name and adds ".jpg", so 2.jpg gives 2.jpg.jpg and 4.mp4
  // gives 4.mp4.jpg.
  const fs::path thumb = report / "thumbs" / "cam" / "2.jpg.jpg";
  ASSERT_TRUE(fs::is_regular_file(thumb));
  const std::string index = *os::ReadFile(report / "index.html", 1 << 20);
  // The href is relative to the report folder, hence the "../" before the card, and uses "/" on
  // every platform; the title shows the native path.
  EXPECT_NE(index.find("<a href=\"../card/cam/2.jpg\" title=\"" + Native("cam/2.jpg") +
                       "\"><img src=\"thumbs/cam/2.jpg.jpg\""),
            std::string::npos)
      << index;
  const std::string fox = *os::ReadFile(report / "species-2-fox.html", 1 << 20);
  // The same name in its two forms: percent-encoded in the href ("%27", "%26") and as character
  // references in the title ("&#39;", "&amp;"). A span of class "none" stands where the picture
  // would be.
  EXPECT_NE(fox.find("<a href=\"../card/cam/not%20a%20%27jpeg%27%20%26%20co.jpg\" title=\"" +
                     Native("cam/not a &#39;jpeg&#39; &amp; co.jpg") + "\"><span class=\"none\">"),
            std::string::npos)
      << fox;

  const auto made_at = fs::last_write_time(thumb);
  r = Write(messages);
  ASSERT_TRUE(r) << r.error().message;
  // The fox has no thumbnail to reuse, so it is tried and counted as failed again on each run.
  EXPECT_EQ(CountsText(*r), "5 pages; thumbnails: 0 made, 3 up to date, 1 failed");
  // The counts alone could hide a rewrite; an unchanged file time shows that the thumbnail was
  // left as it was.
  EXPECT_EQ(fs::last_write_time(thumb), made_at);

  // A picture changed since: its thumbnail is made again.
  fs::last_write_time(card_ / "cam" / "2.jpg", made_at + 10s);
  r = Write(messages);
  ASSERT_TRUE(r);
  // Only 2.jpg is newer than its thumbnail, by ten seconds; those of 1.jpg and 3.jpg still stand.
  EXPECT_EQ(CountsText(*r), "5 pages; thumbnails: 1 made, 2 up to date, 1 failed");
}

// A detector's run with its box table: boxes at or above the threshold,
// a chain's species on its boxes, animals per image, event and species,
// and the detector's "animal" as the first species, scored by p_animal.
TEST(ReportOfTest, ADetectorsBoxesAndCounts) {
  model::ModelDescription m;
  // "animal" is a category of the detector's output below but not one of these classes, which is
  // why its page and class index need their own checks.
  m.classes = {"empty", "person", "vehicle"};
  m.threshold = 0.5f;
  model::ModelIo io;
  io.output.kind = model::OutputKind::kYolov5;
  io.output.categories = {"animal", "person", "vehicle"};
  m.io = io;
  // category is an index into io.output.categories: 0 is an animal, 1 a person. A box with a
  // species gets 0.75 as its species confidence, chosen to differ from the detection confidences
  // so that the checks can tell which one was used.
  auto box = [](int category, float confidence, std::string species = "") {
    model::Detection d;
    d.category = category;
    d.confidence = confidence;
    d.x = 0.1;
    d.y = 0.2;
    d.w = 0.3;
    d.h = 0.4;
    d.species = species;
    d.species_confidence = species.empty() ? 0 : 0.75f;
    return d;
  };
  auto row = [](std::string label, std::vector<float> p, std::vector<model::Detection> boxes) {
    results::ImageResult r;
    r.label = label;
    r.probs = p;
    r.boxes = boxes;
    return r;
  };
  const std::vector<std::string> files = {"cam/1.jpg", "cam/2.jpg", "cam/3.jpg", "cam/4.jpg",
                                          "cam/5.mp4"};
  std::vector<results::ImageResult> results = {
      row("animal", {0.3f, 0.0f, 0.0f},
          {box(0, 0.7f, "animal"), box(0, 0.6f, "deer"), box(0, 0.4f)}),
      row("animal", {0.1f, 0.0f, 0.0f}, {box(0, 0.9f)}),
      row("person", {0.9f, 0.8f, 0.0f}, {box(1, 0.8f), box(0, 0.55f)}),
      row("empty", {0.95f, 0.0f, 0.0f}, {box(0, 0.05f)}),
      row("empty", {0.95f, 0.0f, 0.0f}, {box(1, 0.9f), box(1, 0.8f)}),
  };
  // A clip, whose thumbnail shows frame 20: the box of frame 30 is not drawn.
  results[4].clip = results::ClipResult{4, 10, {0, 10, 20, 30}, {}, 20};
  // Frame 20 is also the last field of the clip above, so of the two boxes this one belongs to the
  // frame shown.
  results[4].boxes[0].frame = 20;
  results[4].boxes[1].frame = 30;
  const ReportInput plain = ReportOf("card", files, results, m);
  EXPECT_FALSE(plain.counted);
  EXPECT_FALSE(plain.images[0].animals);
  EXPECT_TRUE(plain.images[0].boxes.empty());
  ASSERT_EQ(plain.species.size(), 1u);  // person; "animal" has no page without the box table
  EXPECT_EQ(plain.species[0].label, "person");
  // Its events rank their pictures by p_animal all the same, not by p_empty.
  ASSERT_EQ(std::count_if(plain.events.begin(), plain.events.end(),
                          [](const ReportEvent& e) { return e.label == "animal"; }),
            1);
  // The animal event holds pictures 0 and 1, whose first probabilities are 0.3 and 0.1. Ranking by
  // those would pick picture 0; ranking by p_animal, 0.7 against 0.9, picks picture 1.
  for (const ReportEvent& e : plain.events) {
    if (e.label == "animal") {
      EXPECT_EQ(e.best, 1u);
    }
  }

  // The same results again, now with one flag per file, which brings in boxes and animal counts.
  const ReportInput input = ReportOf("card", files, results, m, {true, true, true, true, true});
  ASSERT_EQ(input.images[4].boxes.size(), 1u);
  EXPECT_FLOAT_EQ(input.images[4].boxes[0].confidence, 0.9f);
  EXPECT_TRUE(input.counted);
  // Two of the three boxes remain: the one at 0.4 is under the threshold of 0.5.
  ASSERT_EQ(input.images[0].boxes.size(), 2u);
  EXPECT_EQ(input.images[0].boxes[0].label, "animal");  // the classifier unsure
  EXPECT_FLOAT_EQ(input.images[0].boxes[0].confidence, 0.7f);
  EXPECT_EQ(input.images[0].boxes[1].label, "deer");
  // A box named by the classifier shows the species confidence, 0.75, and not the detector's 0.6;
  // the "animal" box before it keeps the detector's 0.7.
  EXPECT_FLOAT_EQ(input.images[0].boxes[1].confidence, 0.75f);
  EXPECT_DOUBLE_EQ(input.images[0].boxes[1].h, 0.4);
  EXPECT_EQ(input.images[0].animals, 2);
  EXPECT_EQ(input.images[1].animals, 1);
  // The picture is labelled "person", yet its animal box at 0.55 is over the threshold and counts.
  EXPECT_EQ(input.images[2].animals, 1);
  EXPECT_EQ(input.images[2].boxes[0].category, 1);
  EXPECT_EQ(input.images[3].animals, 0);
  EXPECT_TRUE(input.images[3].boxes.empty());
  ASSERT_EQ(input.events.size(), 2u);  // the animal burst, the person
  for (const ReportEvent& e : input.events) {
    if (e.label == "animal") {
      EXPECT_EQ(e.animals, 2);  // the most in one picture, not the sum
      EXPECT_EQ(e.best, 1u);    // p_animal 0.9 beats 0.7
    } else {
      // The person event gives no count although its picture has one animal box.
      EXPECT_FALSE(e.animals) << e.label;
    }
  }
  // The animal event's 2, without the one animal in the person picture.
  EXPECT_EQ(input.animals, 2);
  ASSERT_EQ(input.species.size(), 2u);
  EXPECT_EQ(input.species[0].label, "animal");
  // One past the last entry of m.classes, which has indices 0 to 2. The page name below carries
  // the same number.
  EXPECT_EQ(input.species[0].class_index, 3u);
  EXPECT_EQ(input.species[0].animals, 2);
  EXPECT_EQ(input.species[0].best, (std::vector<size_t>{1, 0}));
  EXPECT_EQ(input.species[1].label, "person");
  EXPECT_FALSE(input.species[1].animals);
  const std::vector<ReportPage> pages = ReportPages(input);
  EXPECT_TRUE(std::any_of(pages.begin(), pages.end(),
                          [](const ReportPage& p) { return p.name == "species-3-animal.html"; }));
}

TEST_F(HtmlReportTest, AClipsThumbnailIsItsBestFrame) {
  const fs::path clips(VELT_TEST_CLIPS);
  fs::copy_file(clips / "index.mp4", card_ / "cam" / "4.mp4");
  fs::copy_file(clips / "truncated.mp4", card_ / "cam" / "5.mp4");
  const auto day = std::chrono::sys_days(std::chrono::year(2026) / 5 / 2);
  for (const char* name : {"cam/4.mp4", "cam/5.mp4"}) {
    results::ImageResult r;
    // files_ holds the fixture's four names on the first pass and five on the second, so the clips
    // are an hour apart.
    r.time = day + 8h + (files_.size() == 4 ? 0h : 1h);
    r.has_time = true;
    r.probs = {0.05f, 0.9f, 0.05f};
    r.label = "deer";
    // The highest p_animal, 0.95, is third in its list, as is frame 151, the best frame given
    // last.
    r.clip = results::ClipResult{20, 15, {0, 15, 151, 299}, {0.1f, 0.2f, 0.95f, 0.1f}, 151};
    files_.push_back(Native(name));
    results_.push_back(r);
  }
  ReportInput input = ReportOf(os::PathText(card_), files_, results_, model_);
  EXPECT_EQ(input.clips, 2);
  std::FILE* f = std::tmpfile();
  Result<ReportCounts> r = WriteReport(input, card_, dir_ / "report", 2, f, nullptr);
  std::rewind(f);
  std::string messages;
  for (int c; (c = std::fgetc(f)) != EOF;) messages += static_cast<char>(c);
  std::fclose(f);
  ASSERT_TRUE(r) << r.error().message;
  // 2.jpg, 3.jpg and 4.mp4; the fox and 5.mp4 fail.
  EXPECT_EQ(CountsText(*r), "5 pages; thumbnails: 3 made, 0 up to date, 2 failed");
  // A clip that cannot be decoded costs its thumbnail and a message naming the frame, but the
  // report is still written.
  EXPECT_NE(messages.find("thumbnail not made: " + os::PathText(card_ / "cam" / "5.mp4") +
                          ": frame 151: Invalid data found when processing input\n"),
            std::string::npos)
      << messages;
  EXPECT_TRUE(fs::is_regular_file(dir_ / "report" / "thumbs" / "cam" / "4.mp4.jpg"));
  const std::string deer = *os::ReadFile(dir_ / "report" / "species-1-deer.html", 1 << 20);
  // Frame 151 at 15 frames a second is 10.07 seconds in, shown as 10.1.
  EXPECT_NE(deer.find("<a href=\"../card/cam/4.mp4\">clip</a>, frame 151 at 10.1 s of 20.0 s"),
            std::string::npos)
      << deer;
  EXPECT_NE(deer.find("clip: frame not decoded"), std::string::npos);
}

TEST_F(HtmlReportTest, NoCardNoReport) {
  fs::remove_all(card_);
  std::string messages;
  Result<ReportCounts> r = Write(messages);
  ASSERT_FALSE(r);
  EXPECT_EQ(r.error().message, os::PathText(card_) + " is not a folder");
  // The card is checked before any output is made, so a refused report leaves no folder behind.
  EXPECT_FALSE(fs::exists(dir_ / "report"));
}

}  // namespace
}  // namespace velt::exporter
