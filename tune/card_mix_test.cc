#include "tune/card_mix.h"

#include <gtest/gtest.h>

#include <algorithm>

namespace velt::tune {
namespace {

TEST(CardMixTest, ReaderRatesAddTheTimesOfEachKind) {
  RateCurve pictures, clips;
  pictures.Add(1, 100);
  pictures.Add(4, 400);
  clips.Add(1, 2);
  clips.Add(4, 4);
  // A quarter clips: 0.75 / 100 + 0.25 / 2 s a file at one reader.
  const RateCurve mixed = MixedReaderRates(pictures, clips, {0.25, 10}, {1, 4});
  EXPECT_DOUBLE_EQ(mixed.At(1), 1 / (0.75 / 100 + 0.25 / 2));
  EXPECT_DOUBLE_EQ(mixed.At(4), 1 / (0.75 / 400 + 0.25 / 4));
  // Clips alone, pictures alone, and a kind the mix needs but never measured.
  EXPECT_DOUBLE_EQ(MixedReaderRates(pictures, clips, {1, 10}, {4}).At(4), 4);
  EXPECT_DOUBLE_EQ(MixedReaderRates(pictures, {}, {0, 10}, {4}).At(4), 400);
  EXPECT_EQ(MixedReaderRates(pictures, {}, {0.5, 10}, {4}).At(4), 0);
}

TEST(CardMixTest, ModelRatesPerFileOfTheMix) {
  ModelRates model;
  model.curves[{1, 1}].Add(2, 300);
  // Half clips of 5 frames: 3 frames a file.
  EXPECT_DOUBLE_EQ(PerFile(model, {0.5, 5}).At(2, 1, 1), 100);
  EXPECT_DOUBLE_EQ(PerFile(model, {0, 5}).At(2, 1, 1), 300);
  EXPECT_EQ(PerFile(model, {0.5, 5}).At(2, 2, 1), 0);  // not measured stays unknown
}

TEST(CardMixTest, MixedFilesSpreadClipsInTheCardsProportion) {
  const std::vector<std::string> pictures = {"a.jpg", "b.jpg", "c.jpg"};
  const std::vector<std::string> clips = {"x.mp4", "y.avi"};
  struct {
    double share;
    size_t length;
    std::vector<std::string> want;
  } cases[] = {
      {0.25, 8, {"a.jpg", "b.jpg", "c.jpg", "x.mp4", "a.jpg", "b.jpg", "c.jpg", "y.avi"}},
      {0.5, 4, {"a.jpg", "x.mp4", "b.jpg", "y.avi"}},
      {0.01, 4, {"a.jpg", "b.jpg", "c.jpg", "x.mp4"}},  // one clip all the same
      {0.99, 4, {"a.jpg", "x.mp4", "y.avi", "x.mp4"}},  // one picture all the same
      {1, 3, {"x.mp4", "y.avi", "x.mp4"}},
      {0, 4, {"a.jpg", "b.jpg", "c.jpg", "a.jpg"}},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(MixedFiles(pictures, clips, c.share, c.length), c.want) << c.share;
  }
  // A card without clips has none, whatever the share says.
  EXPECT_EQ(MixedFiles(pictures, {}, 0.5, 2), (std::vector<std::string>{"a.jpg", "b.jpg"}));
}

}  // namespace
}  // namespace velt::tune
