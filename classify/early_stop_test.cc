/*
 * Checks which images an early stop keeps and what the user is told about it. One test runs a
 * small list of paths and results through the count, the handed-out list and the reached folders,
 * so that the three can be compared on the same input. The other compares whole output lines, with
 * and without images left over. The helpers build results that hold either a classification or an
 * error, and paths with the platform's separator.
 */
#include "classify/early_stop.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "base/os.h"

namespace velt::classify {
namespace {

results::ImageResult Classified() {
  results::ImageResult r;
  r.probs = std::vector<float>{0.25f, 0.75f};
  r.label = "deer";
  return r;
}

results::ImageResult WithError(const std::string& error) {
  results::ImageResult r;
  r.error = error;
  return r;
}

// Paths are written with slashes in the tests and turned into the platform's own form, as FolderOf
// goes through the platform's path type.
std::string Path(const std::string& slashed) {
  std::string p = slashed;
  for (char& c : p) {
    if (c == '/') c = os::Separator();
  }
  return p;
}

TEST(EarlyStopTest, TheImagesHandedOutAndTheFoldersTheyLieIn) {
  // A folder's images need not follow one another in the list.
  const std::vector<std::string> files = {Path("c/a/1.jpg"), Path("c/a/b/1.jpg"), Path("c/a/2.jpg"),
                                          Path("c/a/3.jpg"), Path("c/d/1.jpg"),   Path("c/1.jpg")};
  // One success, one read failure and four images that were not handed out, matched by position
  // with files.
  const std::vector<results::ImageResult> rows = {Classified(),
                                                  WithError("open x: No such file"),
                                                  WithError("interrupted"),
                                                  WithError("interrupted"),
                                                  WithError("interrupted"),
                                                  WithError("interrupted")};
  EXPECT_EQ(HandedOutCount(rows), 2);

  // A read failure was handed out all the same.
  const ImageList done = HandedOutImages(files, rows);
  EXPECT_EQ(done.files, (std::vector<std::string>{files[0], files[1]}));
  ASSERT_EQ(done.rows.size(), 2u);
  EXPECT_EQ(done.rows[0].label, "deer");
  EXPECT_EQ(done.rows[1].error, "open x: No such file");

  const ImageList reached = ReachedFolders(files, rows);
  // "c/a" is reached through files[0], which brings in files[2] and files[3]; "c/a/b" through
  // files[1]. "c/d" and "c" stay out, although "c" is the parent of reached folders.
  EXPECT_EQ(reached.files, (std::vector<std::string>{files[0], files[1], files[2], files[3]}));
  ASSERT_EQ(reached.rows.size(), 4u);
  EXPECT_EQ(reached.rows[3].error, "interrupted");

  // With no image handed out, no folder is reached and both lists stay empty.
  const ImageList none =
      ReachedFolders(files, std::vector<results::ImageResult>(6, WithError("interrupted")));
  EXPECT_TRUE(none.files.empty());
  EXPECT_TRUE(none.rows.empty());
}

TEST(EarlyStopTest, Line) {
  struct {
    int64_t done, total;
    const char* want;
  } cases[] = {
      {27, 672,
       "velt: interrupted after 27 of 672 images: their results are kept; the CSV lists the other "
       "645 with the error \"interrupted\"\n"},
      {0, 3,
       "velt: interrupted after 0 of 3 images: their results are kept; the CSV lists the other "
       "3 with the error \"interrupted\"\n"},
      // An interrupt while the files were being written: nothing was left out.
      {672, 672, "velt: interrupted after 672 of 672 images: their results are kept\n"},
  };
  for (const auto& c : cases) EXPECT_EQ(InterruptedLine(c.done, c.total), c.want) << c.done;
}

}  // namespace
}  // namespace velt::classify
