#include "export/html/html_report.h"

#include <gtest/gtest.h>

#include <chrono>

#include "base/os.h"
#include "prep/encode.h"
#include "testing/temp_dir.h"

namespace velt::exporter {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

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
  void SetUp() override {
    TempDirTest::SetUp();
    card_ = dir_ / "card";
    model_.version = "demo";
    model_.classes = {"empty", "deer", "fox"};
    model_.threshold = 0.5f;
    const auto day = std::chrono::sys_days(std::chrono::year(2026) / 5 / 1);
    Add("cam/1.jpg", "deer", {0.2f, 0.7f, 0.1f}, day + 8h, true);
    Add("cam/2.jpg", "deer", {0.1f, 0.85f, 0.05f}, day + 8h + 30s, true);
    Add("cam/not a 'jpeg' & co.jpg", "fox", {0.1f, 0.1f, 0.8f}, day + 9h, false);
    Add("cam/3.jpg", "empty", {0.8f, 0.15f, 0.05f}, day + 10h, true);
  }
  void Add(const std::string& file, const std::string& label, std::vector<float> p,
           std::chrono::sys_seconds t, bool jpeg) {
    const fs::path path = card_ / os::PathFromText(Native(file));
    fs::create_directories(path.parent_path());
    std::string bytes = "not a picture";
    if (jpeg) {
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
  Result<ReportCounts> Write(std::string& messages) {
    ReportInput input = ReportOf(os::PathText(card_), files_, results_, model_);
    std::FILE* f = std::tmpfile();
    Result<ReportCounts> r = WriteReport(input, card_, dir_ / "report", 3, f, nullptr);
    std::rewind(f);
    messages.clear();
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
  const ReportEvent& deer = input.events[0].label == "deer" ? input.events[0] : input.events[1];
  EXPECT_EQ(deer.images, 2);
  EXPECT_EQ(deer.best, 1u);  // 0.85 beats 0.7
  EXPECT_EQ(deer.first, 0u);
  EXPECT_EQ(deer.start, results_[0].time);
  ASSERT_EQ(input.species.size(), 2u);
  EXPECT_EQ(input.species[0].label, "deer");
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
  EXPECT_EQ(messages,
            "thumbnail not made: " + os::PathText(card_ / "cam" / "not a 'jpeg' & co.jpg") +
                ": Not a JPEG file: starts with 0x6e 0x6f\n");
  const fs::path report = dir_ / "report";
  for (const char* page :
       {"index.html", "empty.html", "folder-1.html", "species-1-deer.html", "species-2-fox.html"}) {
    EXPECT_TRUE(fs::is_regular_file(report / page)) << page;
  }
  const fs::path thumb = report / "thumbs" / "cam" / "2.jpg.jpg";
  ASSERT_TRUE(fs::is_regular_file(thumb));
  const std::string index = *os::ReadFile(report / "index.html", 1 << 20);
  EXPECT_NE(index.find("<a href=\"../card/cam/2.jpg\" title=\"" + Native("cam/2.jpg") +
                       "\"><img src=\"thumbs/cam/2.jpg.jpg\""),
            std::string::npos)
      << index;
  const std::string fox = *os::ReadFile(report / "species-2-fox.html", 1 << 20);
  EXPECT_NE(fox.find("<a href=\"../card/cam/not%20a%20%27jpeg%27%20%26%20co.jpg\" title=\"" +
                     Native("cam/not a &#39;jpeg&#39; &amp; co.jpg") + "\"><span class=\"none\">"),
            std::string::npos)
      << fox;

  const auto made_at = fs::last_write_time(thumb);
  r = Write(messages);
  ASSERT_TRUE(r) << r.error().message;
  EXPECT_EQ(CountsText(*r), "5 pages; thumbnails: 0 made, 3 up to date, 1 failed");
  EXPECT_EQ(fs::last_write_time(thumb), made_at);

  // A picture changed since: its thumbnail is made again.
  fs::last_write_time(card_ / "cam" / "2.jpg", made_at + 10s);
  r = Write(messages);
  ASSERT_TRUE(r);
  EXPECT_EQ(CountsText(*r), "5 pages; thumbnails: 1 made, 2 up to date, 1 failed");
}

TEST_F(HtmlReportTest, NoCardNoReport) {
  fs::remove_all(card_);
  std::string messages;
  Result<ReportCounts> r = Write(messages);
  ASSERT_FALSE(r);
  EXPECT_EQ(r.error().message, os::PathText(card_) + " is not a folder");
  EXPECT_FALSE(fs::exists(dir_ / "report"));
}

}  // namespace
}  // namespace velt::exporter
