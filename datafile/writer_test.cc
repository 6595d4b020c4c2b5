// Tests of the annotation file writer: the bytes of Encode and what Write
// leaves on disk.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "base/os.h"
#include "datafile/data_file.h"
#include "testing/datafile_temp_dir.h"

namespace velt::datafile {
namespace {

using json::Value;

// The file velt makes for a 4000 x 3000 image that the model "forest"
// labelled fox with certainty 87.
DataFile ImageFile() {
  DataFile f;
  f.meta.operator_name = "velt";
  f.meta.extra = {{"Media", Value::String("image")},
                  {"Width", Value::Integer(4000)},
                  {"Height", Value::Integer(3000)}};
  Segment s{0, 4000, 0, 3000, {}};
  s.labels.push_back(Label{.species = "fox", .certainty = 87, .filter = "velt-forest"});
  f.segments.push_back(s);
  return f;
}

constexpr char kImageBytes[] =
    R"([{"Height":3000,"Media":"image","Operator":"velt","Width":4000},)"
    R"([0,4000,0,3000,[{"certainty":87,"filter":"velt-forest","species":"fox"}]]])";

DataFile WithLabel(Label l) {
  DataFile f;
  f.segments.push_back(Segment{1, 2, 3, 4, {std::move(l)}});
  return f;
}

DataFile WithMeta(DataMeta m) {
  DataFile f;
  f.meta = std::move(m);
  return f;
}

TEST(EncodeTest, Bytes) {
  DataFile two_segments;
  two_segments.segments = {Segment{5, 6.5, 0.25, 1e-7, {}}, Segment{0, 1e21, -0.0, 2, {}}};

  DataFile overridden = ImageFile();
  overridden.meta.extra["Operator"] = Value::String("someone");
  overridden.segments[0].labels[0].extra["species"] = Value::Number(5);

  // Members from fields and from Extra are mixed in byte order, nested
  // objects included; segments and labels keep their list order.
  DataFile mixed;
  mixed.meta = DataMeta{.operator_name = "op",
                        .reviewer = "rev",
                        .duration = 12.5,
                        .extra = {{"zeta", Value::Object({{"b", Value::Integer(1)},
                                                          {"B", Value::Array({Value::Null()})},
                                                          {"a", Value::Bool(false)}})},
                                  {"Alpha", Value::Number(0.5)}}};
  Label fox{.species = "fox", .extra = {{"Zoo", Value::Integer(1)}, {"dog", Value::String("x")}}};
  mixed.segments.push_back(Segment{0, 1, 0, 1, {Label{.species = "wolf", .certainty = -3}, fox}});

  struct {
    const char* name;
    DataFile file;
    std::string want;
  } cases[] = {
      {"image file", ImageFile(), kImageBytes},
      {"empty metadata, no segments", DataFile{}, "[{}]"},
      {"segments without labels, in list order", two_segments,
       "[{},[5,6.5,0.25,1e-7,[]],[0,1e+21,-0,2,[]]]"},
      {"empty species and certainty 0", WithLabel(Label{}),
       R"([{},[1,2,3,4,[{"certainty":0,"species":""}]]])"},
      {"every label field",
       WithLabel(Label{.species = "fox",
                       .certainty = 87,
                       .filter = "f",
                       .call_type = "bark",
                       .comment = "c",
                       .bookmark = true}),
       R"([{},[1,2,3,4,[{"bookmark":true,"calltype":"bark","certainty":87,"comment":"c","filter":"f","species":"fox"}]]])"},
      {"bookmark false is not written", WithLabel(Label{.species = "fox", .bookmark = false}),
       R"([{},[1,2,3,4,[{"certainty":0,"species":"fox"}]]])"},
      {"comment with < > & escaped", WithLabel(Label{.species = "a", .comment = "<b> & c"}),
       R"([{},[1,2,3,4,[{"certainty":0,"comment":"\u003cb\u003e \u0026 c","species":"a"}]]])"},
      {"Extra replaces known members", overridden,
       R"([{"Height":3000,"Media":"image","Operator":"someone","Width":4000},)"
       R"([0,4000,0,3000,[{"certainty":87,"filter":"velt-forest","species":5}]]])"},
      {"mixed member order at every depth", mixed,
       R"([{"Alpha":0.5,"Duration":12.5,"Operator":"op","Reviewer":"rev","zeta":{"B":[null],"a":false,"b":1}},)"
       R"([0,1,0,1,[{"certainty":-3,"species":"wolf"},{"Zoo":1,"certainty":0,"dog":"x","species":"fox"}]]])"},
      {"Duration 0 is not written", WithMeta(DataMeta{.duration = 0}), "[{}]"},
      {"negative Duration is not written", WithMeta(DataMeta{.duration = -1}), "[{}]"},
      {"NaN Duration is not written",
       WithMeta(DataMeta{.duration = std::numeric_limits<double>::quiet_NaN()}), "[{}]"},
  };
  for (const auto& c : cases) {
    Result<std::string> got = c.file.Encode();
    ASSERT_TRUE(got) << c.name << ": " << got.error().message;
    EXPECT_EQ(*got, c.want) << c.name;
  }
}

class WriteTest : public TempDirTest {};

TEST_F(WriteTest, ImageFileOnDisk) {
  std::filesystem::path p = dir_ / "IMG_0001.JPG.data";
  Result<> r = ImageFile().Write(p);
  ASSERT_TRUE(r) << r.error().message;
  EXPECT_EQ(FileText(p), kImageBytes);
  EXPECT_EQ(Names(), std::set<std::string>{"IMG_0001.JPG.data"});
  // The mode a file gets from 0644 on this platform.
  std::filesystem::path reference = WriteDataFile("reference", "");
  ASSERT_TRUE(os::SetMode(reference, 0644));
  EXPECT_EQ(std::filesystem::status(p).permissions(),
            std::filesystem::status(reference).permissions());
}

TEST_F(WriteTest, NumbersReadBackInShortestForm) {
  std::filesystem::path p =
      WriteDataFile("a.data", R"([{"Width":3000,"Ratio":0.10,"Big":3.0e3},[0.50,1E2,0,1,[]]])");
  Result<DataFile> f = ParseDataFileStrict(p);
  ASSERT_TRUE(f) << f.error().message;
  ASSERT_TRUE(f->Write(p));
  EXPECT_EQ(FileText(p), R"([{"Big":3000,"Ratio":0.1,"Width":3000},[0.5,100,0,1,[]]])");
}

TEST_F(WriteTest, NumbersOfOtherToolsKeepTheirValue) {
  // Each number as another tool's metadata member and label member, read
  // strictly and written back: the shortest form where it has the number's
  // value, the text as read where it would not.
  struct {
    const char* in;
    const char* out;
  } cases[] = {
      {"12345678901234567891", "12345678901234567891"},
      {"-9223372036854775809", "-9223372036854775809"},
      {"0.1", "0.1"},
      {"1.0", "1"},
      {"1E2", "100"},
      {"5e-324", "5e-324"},
      {"123456789012345678901234567890.5", "123456789012345678901234567890.5"},
      {"1e-400", "1e-400"},
  };
  for (const auto& c : cases) {
    std::string n = c.in;
    std::filesystem::path p = WriteDataFile(
        "n.data", "[{\"Operator\":\"x\",\"n\":[" + n +
                      "]},[0,1,0,1,[{\"species\":\"fox\",\"n\":{\"m\":" + n + "}}]]]");
    Result<DataFile> f = ParseDataFileStrict(p);
    ASSERT_TRUE(f) << c.in << ": " << f.error().message;
    ASSERT_TRUE(f->Write(p)) << c.in;
    std::string out = c.out;
    EXPECT_EQ(FileText(p), "[{\"Operator\":\"x\",\"n\":[" + out +
                               "]},[0,1,0,1,[{\"certainty\":0,\"n\":{\"m\":" + out +
                               "},\"species\":\"fox\"}]]]")
        << c.in;
  }
  // A number beyond the range of a double makes its element unreadable, as
  // before: metadata holding one reads as unreadable, a label fails.
  std::filesystem::path p =
      WriteDataFile("big.data", R"([{"Operator":"x","n":1e400},[0,1,0,1,[]]])");
  Result<DataFile> meta = ParseDataFileStrict(p);
  ASSERT_TRUE(meta) << meta.error().message;
  EXPECT_TRUE(meta->meta_unreadable);
  p = WriteDataFile("big.data", R"([{},[0,1,0,1,[{"n":1e400}]]])");
  EXPECT_FALSE(ParseDataFileStrict(p));
}

TEST_F(WriteTest, ValueJsonCannotHoldIsRefusedAndNothingWritten) {
  const double inf = std::numeric_limits<double>::infinity();
  const double nan = std::numeric_limits<double>::quiet_NaN();
  DataFile infinite_duration = WithMeta(DataMeta{.operator_name = "velt", .duration = inf});
  DataFile nan_start;
  nan_start.segments.push_back(Segment{nan, 1, 0, 1, {}});
  DataFile nan_extra = WithLabel(Label{.species = "fox", .extra = {{"p", Value::Number(nan)}}});
  DataFile infinite_in_list =
      WithMeta(DataMeta{.extra = {{"l", Value::Array({Value::Number(-inf)})}}});

  struct {
    const char* name;
    DataFile file;
  } cases[] = {{"infinite Duration", infinite_duration},
               {"NaN start time", nan_start},
               {"NaN in a label's Extra", nan_extra},
               {"infinity in a list in Extra", infinite_in_list}};
  for (const auto& c : cases) {
    std::filesystem::path p = WriteDataFile("a.data", "old");
    Result<std::string> encoded = c.file.Encode();
    ASSERT_FALSE(encoded) << c.name;
    Result<> r = c.file.Write(p);
    ASSERT_FALSE(r) << c.name;
    EXPECT_EQ(r.error().message, encoded.error().message) << c.name;
    EXPECT_EQ(FileText(p), "old") << c.name;
    EXPECT_EQ(Names(), std::set<std::string>{"a.data"}) << c.name;
  }
}

// As root, permission bits do not stop a new file, so the folders here fail
// for other reasons: one does not exist, and in the other the temporary name
// (the base name plus 5 or more characters) is longer than a file name may be.
// Windows reports the second reason through its own error codes (Wine, for
// one, as a missing file), so there the reason is only required to be there.
TEST_F(WriteTest, FolderThatCannotTakeANewFileKeepsTheOldOne) {
  std::filesystem::path missing = dir_ / "missing" / "a.data";
  Result<> r = ImageFile().Write(missing);
  ASSERT_FALSE(r);
  std::string tmp_start = "open " + os::PathText(dir_ / "missing" / ".a.data.tmp");
  EXPECT_EQ(r.error().message.substr(0, tmp_start.size()), tmp_start) << r.error().message;
  EXPECT_TRUE(r.error().message.ends_with(": No such file or directory")) << r.error().message;
  EXPECT_FALSE(std::filesystem::exists(dir_ / "missing"));

  std::string long_name(250, 'n');
  std::filesystem::path existing = WriteDataFile(long_name, "old contents");
  r = ImageFile().Write(existing);
  ASSERT_FALSE(r);
  tmp_start = "open " + os::PathText(dir_ / ("." + long_name + ".tmp"));
  EXPECT_EQ(r.error().message.substr(0, tmp_start.size()), tmp_start) << r.error().message;
  if (os::Separator() == '\\') {
    const size_t reason = r.error().message.find(": ", tmp_start.size());
    ASSERT_NE(reason, std::string::npos) << r.error().message;
    EXPECT_GT(r.error().message.size(), reason + 2) << r.error().message;
  } else {
    EXPECT_TRUE(r.error().message.ends_with(": File name too long")) << r.error().message;
  }
  EXPECT_EQ(FileText(existing), "old contents");
  EXPECT_EQ(Names(), std::set<std::string>{long_name});
}

TEST(HasFilterLabelTest, MatchesFilterExactly) {
  Segment s{
      0, 1, 0, 1, {Label{.species = "fox", .filter = "velt-forest"}, Label{.species = "wolf"}}};
  EXPECT_TRUE(s.HasFilterLabel("velt-forest"));
  EXPECT_FALSE(s.HasFilterLabel("velt-Forest"));
  EXPECT_FALSE(s.HasFilterLabel("velt-fores"));
  EXPECT_FALSE(s.HasFilterLabel("velt-"));
  EXPECT_FALSE(Segment{}.HasFilterLabel("velt-forest"));
}

}  // namespace
}  // namespace velt::datafile
