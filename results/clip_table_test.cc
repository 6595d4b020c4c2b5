// Tests of the clip table: its path, its records and reading them back.
#include "results/clip_table.h"

#include <gtest/gtest.h>

#include "results/csv.h"

namespace velt::results {
namespace {

// Checks the clip table in both directions. One test builds records from rows, joins them with
// AppendCsvRecord, compares the exact text and parses that same text back; the other feeds
// ParseClipTable faulty texts and compares the whole message.
std::string Bytes(const std::vector<Record>& table) {
  std::string out;
  for (const Record& r : table) AppendCsvRecord(out, r);
  return out;
}

TEST(ClipTable, PathRecordsAndReadingBack) {
  EXPECT_EQ(ClipTablePath("velt_results.csv"), "velt_results_clips.csv");
  EXPECT_EQ(ClipTablePath("out/run"), "out/run_clips.csv");

  std::vector<ImageResult> rows(3);
  EXPECT_FALSE(HasClips(rows));
  // 0.8555f has more than three decimals, so the written cell and the value read back both show
  // the loss.
  rows[1].clip = ClipResult{.duration = 12.5,
                            .frame_rate = 29.97,
                            .frames = {0, 30, 59},
                            .frame_p_animal = {0.1f, 0.8555f, 0.f},
                            .best_frame = 30,
                            .capped = true,
                            .damaged = 2};
  // All members keep their defaults, which covers the zero numbers, the empty best_frame and the
  // two empty lists.
  rows[2].clip.emplace();  // a clip that could not be read
  EXPECT_TRUE(HasClips(rows));
  // The first file has no clip and so must give no record. The comma in the second makes its cell
  // need quotes, and the root "card" must be gone from both names written.
  const std::vector<std::string> files = {"card/a.jpg", "card/b, c.mp4", "card/d.avi"};
  const std::string text = Bytes(ClipTableRecords("card", files, rows));
  EXPECT_EQ(text,
            "file,duration,frame_rate,best_frame,capped,damaged,frames,frame_p_animal\n"
            "\"b, c.mp4\",12.500,29.970,30,yes,2,0 30 59,0.100 0.855 0.000\n"
            "d.avi,0.000,0.000,,no,0,,\n");
  auto back = ParseClipTable("t.csv", text);
  // Stops the test here on an error, since the lines below dereference back.
  ASSERT_TRUE(back) << back.error().message;
  ASSERT_EQ(back->size(), 2u);
  const ClipResult& b = back->at("b, c.mp4");
  EXPECT_EQ(b.duration, 12.5);
  EXPECT_EQ(b.frame_rate, 29.97);
  EXPECT_EQ(b.frames, (std::vector<int64_t>{0, 30, 59}));
  // The middle value is 0.855f as written, not the 0.8555f that went in.
  EXPECT_EQ(b.frame_p_animal, (std::vector<float>{0.1f, 0.855f, 0.f}));
  EXPECT_EQ(b.best_frame, 30);
  EXPECT_TRUE(b.capped);
  EXPECT_EQ(b.damaged, 2);
  EXPECT_EQ(back->at("d.avi").best_frame, -1);
  EXPECT_TRUE(back->at("d.avi").frames.empty());
}

TEST(ClipTable, RefusesWhatVeltDoesNotWrite) {
  const std::string header =
      "file,duration,frame_rate,best_frame,capped,damaged,frames,frame_p_animal\n";
  struct {
    std::string text;
    const char* want;
  } cases[] = {
      {"", "t.csv: empty, not a velt clip table"},
      {"file,duration\n", "t.csv:1: not the header of a velt clip table"},
      {header + "a.mp4,1,30,0,no,0,0\n", "t.csv:2: 7 cells, the header has 8"},
      {header + "a.mp4,-1,30,0,no,0,0,\n", "t.csv:2: duration \"-1\" is not a number of seconds"},
      {header + "a.mp4,1,inf,0,no,0,0,\n",
       "t.csv:2: frame_rate \"inf\" is not a number of frames a second"},
      {header + "a.mp4,1,30,x,no,0,0,\n", "t.csv:2: best_frame \"x\" is not a frame number"},
      {header + "a.mp4,1,30,0,maybe,0,0,\n",
       "t.csv:2: capped \"maybe\" is not \"yes\" or \"no\""},
      {header + "a.mp4,1,30,0,no,0,0  30,\n",
       "t.csv:2: frames \"0  30\" is not frame numbers separated by spaces"},
      {header + "a.mp4,1,30,0,no,0,0 30,1.5 0\n",
       "t.csv:2: frame_p_animal \"1.5 0\" is not numbers from 0 to 1 separated by spaces"},
      {header + "a.mp4,1,30,0,no,0,0 30,0.5\n", "t.csv:2: 1 values of frame_p_animal for 2 frames"},
      {header + "a.mp4,1,30,0,no,0,0,\na.mp4,1,30,0,no,0,0,\n",
       "t.csv:3: \"a.mp4\" is named twice"},
  };
  for (const auto& c : cases) {
    auto r = ParseClipTable("t.csv", c.text);
    // r.error() may be read only when parsing failed, so an accepted text ends the test here.
    ASSERT_FALSE(r) << c.text;
    EXPECT_EQ(r.error().message, c.want) << c.text;
  }
}

}  // namespace
}  // namespace velt::results
