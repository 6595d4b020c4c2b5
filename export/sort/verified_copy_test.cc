/*
 * Tests the verified copy, the hard link and the byte comparison on real files in a temporary
 * folder. The fixture writes a small picture with an old time; the tests copy or link it and then
 * check bytes, time and file identity. Several also list the target's folder, so that a temporary
 * file left behind makes them fail.
 */
#include "export/sort/verified_copy.h"

#include <gtest/gtest.h>

#include <chrono>

#include "base/os.h"
#include "testing/temp_dir.h"

namespace velt::exporter {
namespace {

namespace fs = std::filesystem;

class VerifiedCopyTest : public TempDirTest {
 protected:
  // Uses EXPECT because ASSERT cannot be used in a function that returns a value. The path is
  // handed back so that a call can stand where the path is needed.
  fs::path WriteFile(const fs::path& path, std::string_view bytes) {
    fs::create_directories(path.parent_path());
    Result<os::File> f = os::CreateFile(path, {.mode = 0644});
    EXPECT_TRUE(f) << f.error().message;
    EXPECT_TRUE(f->Write(bytes));
    EXPECT_TRUE(f->Close());
    return path;
  }
  std::string Read(const fs::path& path) {
    Result<std::string> r = os::ReadFile(path, 1 << 20);
    EXPECT_TRUE(r) << r.error().message;
    return r ? *r : "";
  }
  // The names in a folder, hidden ones too.
  std::vector<std::string> Names(const fs::path& folder) {
    std::vector<std::string> out;
    for (const auto& e : fs::directory_iterator(folder))
      out.push_back(os::PathText(e.path().filename()));
    // The order of a directory_iterator is unspecified, so the names are sorted before they are
    // compared.
    std::sort(out.begin(), out.end());
    return out;
  }
  fs::path Picture() {
    // The length is given because of the zero byte inside, which would end the string early. The
    // 18 bytes spelled out and the literal's closing zero make 19.
    fs::path p = WriteFile(dir_ / "card" / "DCIM" / "IMG_0001.JPG",
                           std::string("\xff\xd8 picture \0 bytes", 19));
    // A modification time the copy cannot get by chance.
    fs::last_write_time(p, fs::last_write_time(p) - std::chrono::hours(49));
    return p;
  }
};

TEST_F(VerifiedCopyTest, ACopyHasTheBytesAndTimeAndNothingElseRemains) {
  const fs::path source = Picture();
  // None of the folders below dir_ / "out" exist yet; CopyVerified has to make them.
  const fs::path target = dir_ / "out" / "deer" / "DCIM" / "IMG_0001.JPG";
  Result<CopyOutcome> r = CopyVerified(source, target, false);
  ASSERT_TRUE(r) << r.error().message;
  EXPECT_EQ(*r, CopyOutcome::kCopied);
  EXPECT_EQ(Read(target), Read(source));
  EXPECT_EQ(fs::last_write_time(target), fs::last_write_time(source));
  // Tells a real copy from a hard link, which would pass the checks of bytes and time as well.
  EXPECT_FALSE(fs::equivalent(source, target));
  EXPECT_EQ(Names(target.parent_path()), std::vector<std::string>{"IMG_0001.JPG"});
}

TEST_F(VerifiedCopyTest, WhatIsThereAlreadyIsNeverChanged) {
  const fs::path source = Picture();
  const fs::path folder = dir_ / "out";
  // Both texts with other bytes are 19 long, like the picture, so only reading tells them apart.
  // The empty file differs by size, and the folder is refused before any reading.
  struct {
    const char* name;
    std::string there;  // "" with folder: a folder
    bool folder;
    bool link;
    CopyOutcome want;
  } cases[] = {
      {"same bytes", Read(source), false, false, CopyOutcome::kSkipped},
      {"same bytes, -link", Read(source), false, true, CopyOutcome::kSkipped},
      {"other bytes, same size", std::string(19, 'x'), false, false, CopyOutcome::kDifferent},
      {"other bytes", "a different picture", false, false, CopyOutcome::kDifferent},
      {"other bytes, -link", "a different picture", false, true, CopyOutcome::kDifferent},
      {"empty file", "", false, false, CopyOutcome::kDifferent},
      {"a folder", "", true, false, CopyOutcome::kDifferent},
  };
  int n = 0;
  for (const auto& c : cases) {
    // Each case gets a numbered folder, out/1 to out/7, so that its listing holds nothing from
    // another case.
    const fs::path target = folder / std::to_string(++n) / "IMG_0001.JPG";
    if (c.folder) {
      fs::create_directories(target / "inside");
    } else {
      WriteFile(target, c.there);
    }
    // What is there was written just now and the picture is 49 hours older, so passing on the
    // source's time would show.
    const auto before = fs::last_write_time(target);
    Result<CopyOutcome> r = CopyVerified(source, target, c.link);
    ASSERT_TRUE(r) << c.name << ": " << r.error().message;
    EXPECT_EQ(*r, c.want) << c.name;
    EXPECT_EQ(fs::last_write_time(target), before) << c.name;
    if (!c.folder) {
      EXPECT_EQ(Read(target), c.there) << c.name;
    }
    EXPECT_EQ(Names(target.parent_path()), std::vector<std::string>{"IMG_0001.JPG"}) << c.name;
  }
}

TEST_F(VerifiedCopyTest, ASecondCopyIsSkipped) {
  const fs::path source = Picture();
  const fs::path target = dir_ / "out" / "IMG_0001.JPG";
  ASSERT_EQ(CopyVerified(source, target, false).value(), CopyOutcome::kCopied);
  // The first copy passes for the source's bytes, so a repeated run has nothing to do.
  ASSERT_EQ(CopyVerified(source, target, false).value(), CopyOutcome::kSkipped);
  EXPECT_EQ(Read(target), Read(source));
}

TEST_F(VerifiedCopyTest, LinksShareTheSourceFile) {
  const fs::path source = Picture();
  const fs::path target = dir_ / "out" / "deer" / "IMG_0001.JPG";
  // The probe goes into the card's folder, which shares the source's file system; the listing
  // after it shows that the probe is gone again.
  ASSERT_TRUE(CheckHardLink(source, dir_ / "card"));
  EXPECT_EQ(Names(dir_ / "card"), std::vector<std::string>{"DCIM"});
  Result<CopyOutcome> r = CopyVerified(source, target, true);
  ASSERT_TRUE(r) << r.error().message;
  EXPECT_EQ(*r, CopyOutcome::kCopied);
  EXPECT_TRUE(fs::equivalent(source, target));
  // The second call finds the source's own file at target and needs no comparison of bytes.
  EXPECT_EQ(CopyVerified(source, target, true).value(), CopyOutcome::kSkipped);
}

TEST_F(VerifiedCopyTest, AMissingSourceLeavesNoFile) {
  const fs::path source = dir_ / "card" / "gone.jpg";
  fs::create_directories(dir_ / "card");
  const fs::path target = dir_ / "out" / "gone.jpg";
  // The wanted text is checked for the copy only, since a link fails at a different call with a
  // message of its own.
  for (bool link : {false, true}) {
    Result<CopyOutcome> r = CopyVerified(source, target, link);
    ASSERT_FALSE(r);
    if (!link) {
      EXPECT_EQ(r.error().message, "stat " + os::PathText(source) + ": No such file or directory");
    }
    // The folder itself exists, as CopyVerified makes it before it touches the source, but neither
    // target nor temporary file may be in it.
    EXPECT_TRUE(Names(dir_ / "out").empty());
  }
}

// Files are compared a chunk (1 MiB) at a time: the sizes around a
// chunk's end, and a difference in the last byte of either part.
TEST_F(VerifiedCopyTest, SameBytesAcrossChunks) {
  // Has to equal kChunkBytes in verified_copy.cc, or the sizes below no longer fall on a chunk's
  // end.
  constexpr size_t kChunk = size_t{1} << 20;
  struct {
    size_t size;
    long flip;  // the byte of b made different; -1: none
    bool want;
  } cases[] = {{0, -1, true},
               {5, -1, true},
               {kChunk, -1, true},
               {kChunk + 1, -1, true},
               {kChunk, kChunk - 1, false},
               {kChunk + 1, kChunk, false},
               {2 * kChunk + 7, 0, false}};
  for (const auto& c : cases) {
    std::string bytes(c.size, '\0');
    // The pattern does not repeat from chunk to chunk: bytes one chunk apart differ by 81 or 82
    // modulo 256, so comparing the wrong chunks would be noticed.
    for (size_t i = 0; i < bytes.size(); ++i) bytes[i] = static_cast<char>(i * 7 + i / 251);
    const fs::path a = WriteFile(dir_ / "a", bytes);
    // Changes one bit and keeps the size. Index kChunk - 1 is the last byte of the first chunk,
    // and in a file of kChunk + 1 bytes index kChunk is the only byte of the second.
    if (c.flip >= 0) bytes[static_cast<size_t>(c.flip)] ^= 1;
    const fs::path b = WriteFile(dir_ / "b", bytes);
    Result<bool> same = SameBytes(a, b);
    ASSERT_TRUE(same) << same.error().message;
    EXPECT_EQ(*same, c.want) << c.size << " " << c.flip;
  }
  // Sizes that differ, and a file that is not there.
  WriteFile(dir_ / "short", "ab");
  WriteFile(dir_ / "long", "abc");
  // Sizes 2 and 3 differ, so this is a plain false and not an error, although the first two bytes
  // agree.
  EXPECT_EQ(SameBytes(dir_ / "short", dir_ / "long"), false);
  Result<bool> missing = SameBytes(dir_ / "short", dir_ / "none");
  ASSERT_FALSE(missing);
  // A missing file is an error from opening it, not a "not the same".
  EXPECT_NE(missing.error().message.find("open "), std::string::npos) << missing.error().message;
}

}  // namespace
}  // namespace velt::exporter
