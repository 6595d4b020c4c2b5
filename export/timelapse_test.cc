/*
 * Checks the exact text that RecognitionJson writes for small hand-made inputs, and the reasons
 * WindowsPathFault gives for paths. Most tests start from Card or an empty RecognitionInput, add
 * images made by Classified, and compare either the whole file, one image's line cut out by
 * ImageLine, or a fragment searched for in the text. Because the comparisons are byte for byte,
 * key order, decimals and line breaks are part of what is tested. The tables of cases cover the
 * floors, ties, non-finite values, and the fallbacks for a clip's rate and frame.
 */
#include "export/timelapse.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cmath>
#include <limits>
#include <string>

#include "base/json.h"

namespace velt::exporter {
namespace {

using namespace std::chrono;

// Builds a time point from calendar fields with no time zone applied, so the fields appear
// unchanged in the expected "datetime". The parts must form a real date, as nothing here checks
// them.
sys_seconds At(int y, unsigned mo, unsigned d, int h, int mi, int s) {
  return sys_days{year{y} / mo / d} + hours{h} + minutes{mi} + seconds{s};
}

// Makes an image that counts as classified: p_animal is set and error stays empty. REQUIRES: p is
// not empty and has one value per class of the input it goes into. Without t the image has no
// capture time, and its entry then has no "datetime".
RecognitionImage Classified(std::string file, std::vector<float> p,
                            std::optional<sys_seconds> t = {}) {
  RecognitionImage image;
  image.file = std::move(file);
  image.time = t;
  // Must come before p is moved from below. For p[0] = 0.3725 it gives 0.6275.
  image.p_animal = 1.0f - p[0];
  image.p = std::move(p);
  return image;
}

// A classifier's input without images: no box categories, so detections cover the whole image. The
// class positions 1 to 3 are the classification IDs that the expected texts use.
RecognitionInput Card() {
  RecognitionInput in;
  in.model_name = "simple-1";
  in.classes = {"empty", "deer", "fox", "boar"};
  in.threshold = 0.5f;
  return in;
}

// The line of images[i] in the file (images start on line 5).
std::string ImageLine(const std::string& json, size_t i) {
  // Skips four newlines for i = 0: the info line, the two category lines and the line opening
  // "images". The comma after every entry but the last is dropped, so a caller need not know the
  // entry's place. REQUIRES: images[i] exists.
  size_t at = 0;
  for (size_t line = 0; line < 4 + i; ++line) at = json.find('\n', at) + 1;
  std::string text = json.substr(at, json.find('\n', at) - at);
  if (!text.empty() && text.back() == ',') text.pop_back();
  return text;
}

// Pins the whole file, with one image of each kind: an animal image, one below the detection floor
// and an unreadable one. In the first, deer and fox tie at 0.6275, so deer, the earlier class,
// leads. The second has p_animal of about 0.005, under min(0.01, 0.5), and gets an empty list,
// whereas the unreadable one gets null.
TEST(TimelapseTest, SmallCardWhole) {
  RecognitionInput in = Card();
  in.images = {Classified("DCIM/100CAM/IMG_0001.JPG", {0.3725f, 0.6275f, 0.6275f, 0.3937f},
                          At(2026, 5, 1, 6, 10, 0)),
               Classified("DCIM/100CAM/IMG_0002.JPG", {0.9950f, 0.0050f, 0.0020f, 0.0f})};
  // Left without p_animal and p, as an image that could not be read has neither; its capture time
  // is still written.
  RecognitionImage broken;
  broken.file = "DCIM/101CAM/IMG_0003.JPG";
  broken.time = At(2026, 5, 2, 21, 0, 0);
  broken.error = "decode: premature end of data";
  in.images.push_back(broken);
  // The summary's facts are filled in by hand to fit the images: IMG_0002 has no time and IMG_0003
  // could not be read. The species' times appear in the file as dates only.
  in.species = {{"deer", 1, 1, 1, At(2026, 5, 1, 6, 10, 0), At(2026, 5, 1, 6, 10, 0)}};
  in.unset_clock_folders = {"DCIM/101CAM"};
  in.untimed = 1;
  in.unreadable = 1;
  in.summary_text = "velt simple-1  card\n3 images & <more>\n";
  const std::string want =
      "{\"info\":{\"format_version\":\"1.6\",\"detector\":\"simple-1\",\"classifier\":\"simple-1\","
      "\"detector_metadata\":{\"typical_detection_threshold\":0.5,"
      "\"conservative_detection_threshold\":0.25},"
      "\"classifier_metadata\":{\"typical_classification_threshold\":0.25},"
      "\"summary_report\":\"\\u003cpre\\u003evelt simple-1  card\\n3 images \\u0026amp; "
      "\\u0026lt;more\\u0026gt;\\n\\u003c/pre\\u003e\","
      "\"custom_metadata\":{\"velt\":{\"threshold\":0.5,\"whole_image_boxes\":true,"
      "\"event_rule\":\"an image of the same label in the same folder within 120 s of the one "
      "before joins its event; where a folder's clock looks unset, within 3 places of the one "
      "before in the file list\","
      "\"species\":[{\"label\":\"deer\",\"events\":1,\"images\":1,\"folders\":1,"
      "\"first_date\":\"2026-05-01\",\"last_date\":\"2026-05-01\"}],"
      "\"folders_with_unset_clock\":[\"DCIM/101CAM\"],\"images_without_time\":1,"
      "\"unreadable_images\":1}}},\n"
      "\"detection_categories\":{\"1\":\"animal\"},\n"
      "\"classification_categories\":{\"1\":\"deer\",\"2\":\"fox\",\"3\":\"boar\"},\n"
      "\"images\":[\n"
      "{\"file\":\"DCIM/100CAM/IMG_0001.JPG\",\"datetime\":\"2026:05:01 06:10:00\","
      "\"detections\":[{\"category\":\"1\",\"conf\":0.6275,\"bbox\":[0.0,0.0,1.0,1.0],"
      "\"classifications\":[[\"1\",0.6275],[\"2\",0.6275],[\"3\",0.3937]]}]},\n"
      "{\"file\":\"DCIM/100CAM/IMG_0002.JPG\",\"detections\":[]},\n"
      "{\"file\":\"DCIM/101CAM/IMG_0003.JPG\",\"datetime\":\"2026:05:02 21:00:00\","
      "\"failure\":\"decode: premature end of data\",\"detections\":null}\n"
      "]}\n";
  const std::string got = RecognitionJson(in);
  EXPECT_EQ(got, want);
  // The comparison above would also pass if the expected text were itself malformed, so the output
  // is parsed as well. error() is read only when parsing failed.
  Result<json::Value> parsed = json::Parse(got);
  EXPECT_TRUE(parsed) << (parsed ? "" : parsed.error().message);
}

TEST(TimelapseTest, DetectionsAndClassifications) {
  constexpr float kNaN = std::numeric_limits<float>::quiet_NaN();
  // Each case is one image on Card's classes at threshold 0.5, so both floors are 0.01. In "top
  // class kept below the floor" no class reaches 0.01, and only the largest, 0.004 for class 2,
  // stays. In "nan class left out" the NaN is dropped for not being finite and -0.1 for being
  // below the floor. With no finite class the detection remains but has no "classifications" key.
  struct {
    std::string name;
    std::vector<float> p;
    // Needed for the case exactly on the floor, since 1 - 0.99 in float comes out slightly below
    // 0.01f, and for a NaN, which must not depend on p[0].
    std::optional<float> p_animal;  // instead of 1 - p[0]
    std::string want;
  } cases[] = {
      {"floor keeps the detection",
       {0.99f, 0.01f, 0.005f, 0.0f},
       0.01f,
       "{\"file\":\"a.JPG\",\"detections\":[{\"category\":\"1\",\"conf\":0.0100,"
       "\"bbox\":[0.0,0.0,1.0,1.0],\"classifications\":[[\"1\",0.0100]]}]}"},
      {"below the floor", {0.995f, 0.9f, 0.0f, 0.0f}, {}, "{\"file\":\"a.JPG\",\"detections\":[]}"},
      {"top class kept below the floor",
       {0.5f, 0.002f, 0.004f, 0.001f},
       {},
       "{\"file\":\"a.JPG\",\"detections\":[{\"category\":\"1\",\"conf\":0.5000,"
       "\"bbox\":[0.0,0.0,1.0,1.0],\"classifications\":[[\"2\",0.0040]]}]}"},
      {"ties in class order",
       {0.0f, 0.3f, 0.7f, 0.7f},
       {},
       "{\"file\":\"a.JPG\",\"detections\":[{\"category\":\"1\",\"conf\":1.0000,"
       "\"bbox\":[0.0,0.0,1.0,1.0],\"classifications\":[[\"2\",0.7000],[\"3\",0.7000],"
       "[\"1\",0.3000]]}]}"},
      {"nan class left out",
       {0.2f, kNaN, 0.4f, -0.1f},
       {},
       "{\"file\":\"a.JPG\",\"detections\":[{\"category\":\"1\",\"conf\":0.8000,"
       "\"bbox\":[0.0,0.0,1.0,1.0],\"classifications\":[[\"2\",0.4000]]}]}"},
      {"nan p_animal", {0.2f, 0.8f, 0.0f, 0.0f}, kNaN, "{\"file\":\"a.JPG\",\"detections\":[]}"},
      {"no class finite",
       {0.2f, kNaN, kNaN, kNaN},
       {},
       "{\"file\":\"a.JPG\",\"detections\":[{\"category\":\"1\",\"conf\":0.8000,"
       "\"bbox\":[0.0,0.0,1.0,1.0]}]}"},
  };
  for (const auto& c : cases) {
    RecognitionInput in = Card();
    in.images = {Classified("a.JPG", c.p)};
    // Tests whether the case has a value, not what it is, so a NaN is passed on too.
    if (c.p_animal) in.images[0].p_animal = c.p_animal;
    EXPECT_EQ(ImageLine(RecognitionJson(in), 0), c.want) << c.name;
  }
}

// Both derived thresholds are half of t: 0.7 gives 0.35 and 1.0 gives 0.5. Unlike confidences,
// these are written without padding zeros, but a whole number keeps its ".0".
TEST(TimelapseTest, ThresholdsFollowTheLabelsThreshold) {
  struct {
    float threshold;
    std::string want;
  } cases[] = {
      {0.7f,
       "\"detector_metadata\":{\"typical_detection_threshold\":0.7,"
       "\"conservative_detection_threshold\":0.35},"
       "\"classifier_metadata\":{\"typical_classification_threshold\":0.35}"},
      {1.0f,
       "\"detector_metadata\":{\"typical_detection_threshold\":1.0,"
       "\"conservative_detection_threshold\":0.5},"
       "\"classifier_metadata\":{\"typical_classification_threshold\":0.5}"},
  };
  for (const auto& c : cases) {
    RecognitionInput in = Card();
    in.threshold = c.threshold;
    EXPECT_NE(RecognitionJson(in).find(c.want), std::string::npos) << c.threshold;
  }
  // An image of p_animal 0.005 still has its detection when the threshold
  // calls it an animal.
  RecognitionInput in = Card();
  // Lowers the detection floor to min(0.01, 0.004) = 0.004, which p_animal of about 0.005 passes.
  // The deer value 0.005 is under the classification floor and stays only as the most probable
  // class.
  in.threshold = 0.004f;
  in.images = {Classified("a.JPG", {0.995f, 0.005f, 0.0f, 0.0f})};
  EXPECT_EQ(ImageLine(RecognitionJson(in), 0),
            "{\"file\":\"a.JPG\",\"detections\":[{\"category\":\"1\",\"conf\":0.0050,"
            "\"bbox\":[0.0,0.0,1.0,1.0],\"classifications\":[[\"1\",0.0050]]}]}");
}

// The name " " counts as blank and becomes "class 2" after its position. No images are needed, as
// the categories come from the class list alone.
TEST(TimelapseTest, ClassNamesNeverEqualTheDetectionName) {
  RecognitionInput in = Card();
  in.model_name = "";
  in.classes = {"empty", "animal", " ", "fox"};
  const std::string got = RecognitionJson(in);
  EXPECT_NE(got.find("\"classification_categories\":{\"1\":\"animal (class)\",\"2\":\"class 2\","
                     "\"3\":\"fox\"}"),
            std::string::npos)
      << got;
  EXPECT_NE(got.find("\"detector\":\"unknown\",\"classifier\":\"unknown\""), std::string::npos);
}

// Box categories count from 0 in the input and from 1 in the file. The vehicle box at 0.005 is
// left out, yet its category is still listed. The images also have class probabilities, but with
// boxes known these yield no classifications.
TEST(TimelapseTest, ADetectorsBoxesAreItsDetections) {
  RecognitionInput in;
  in.model_name = "md5";
  in.classes = {"empty", "person", "vehicle"};
  in.box_categories = {"animal", "person", "vehicle"};
  in.threshold = 0.2f;
  RecognitionImage a = Classified("a.JPG", {0.1f, 0.3f, 0.0f});
  a.boxes = std::vector<model::Detection>{{0, 0.9f, 0.25, 0.125, 0.5, 0.0625},
                                          {1, 0.3f, 0, 0, 1, 1},
                                          {2, 0.005f, 0, 0, 0.5, 0.5}};  // below the floor
  RecognitionImage none = Classified("b.JPG", {1.0f, 0.0f, 0.0f});
  // An empty list means the detector found no box, which differs from nullopt, where no box table
  // is known.
  none.boxes = std::vector<model::Detection>{};
  in.images = {a, none};
  const std::string json = RecognitionJson(in);
  EXPECT_NE(json.find("\n\"detection_categories\":{\"1\":\"animal\",\"2\":\"person\","
                      "\"3\":\"vehicle\"},\n\"classification_categories\":{},\n"),
            std::string::npos)
      << json;
  EXPECT_NE(json.find("\"whole_image_boxes\":false"), std::string::npos);
  EXPECT_EQ(ImageLine(json, 0),
            "{\"file\":\"a.JPG\",\"detections\":[{\"category\":\"1\",\"conf\":0.900,"
            "\"bbox\":[0.2500,0.1250,0.5000,0.0625]},{\"category\":\"2\",\"conf\":0.300,"
            "\"bbox\":[0.0000,0.0000,1.0000,1.0000]}]}");
  EXPECT_EQ(ImageLine(json, 1), "{\"file\":\"b.JPG\",\"detections\":[]}");
}

// IDs here: deer keeps its class position 2; the last class is 4, so the blank species and "wolf"
// get 5 and 6, the space sorting before "w" although wolf's box comes first. Fox has a column but
// no box, so it is not listed.
TEST(TimelapseTest, AChainsSpeciesAreEachBoxsClassification) {
  RecognitionInput in;
  in.classes = {"empty", "fox", "deer", "person", "vehicle"};  // a chain's table
  in.box_categories = {"animal", "person", "vehicle"};
  in.threshold = 0.2f;
  RecognitionImage a = Classified("a.JPG", {0.1f, 0.0f, 0.9f, 0.3f, 0.0f});
  a.boxes = std::vector<model::Detection>{
      {0, 0.9f, 0.25, 0.125, 0.5, 0.0625, -1, "deer", 0.875f},
      {0, 0.5f, 0, 0, 0.5, 0.5, -1, "wolf", 0.3f},        // a species the table has no column for
      {0, 0.4f, 0.5, 0.5, 0.5, 0.5, -1, "animal", 0.2f},  // the classifier was unsure
      {0, 0.3f, 0, 0.5, 0.5, 0.5, -1, " ", 0.1f},
      {1, 0.3f, 0, 0, 1, 1}};  // not classified
  in.images = {a};
  const std::string json = RecognitionJson(in);
  // Table classes keep their position; the others follow in byte order.
  EXPECT_NE(json.find("\n\"classification_categories\":{\"2\":\"deer\",\"5\":\"class 5\","
                      "\"6\":\"wolf\"},\n"),
            std::string::npos)
      << json;
  EXPECT_EQ(ImageLine(json, 0),
            "{\"file\":\"a.JPG\",\"detections\":["
            "{\"category\":\"1\",\"conf\":0.900,\"bbox\":[0.2500,0.1250,0.5000,0.0625],"
            "\"classifications\":[[\"2\",0.875]]},"
            "{\"category\":\"1\",\"conf\":0.500,\"bbox\":[0.0000,0.0000,0.5000,0.5000],"
            "\"classifications\":[[\"6\",0.300]]},"
            "{\"category\":\"1\",\"conf\":0.400,\"bbox\":[0.5000,0.5000,0.5000,0.5000]},"
            "{\"category\":\"1\",\"conf\":0.300,\"bbox\":[0.0000,0.5000,0.5000,0.5000],"
            "\"classifications\":[[\"5\",0.100]]},"
            "{\"category\":\"2\",\"conf\":0.300,\"bbox\":[0.0000,0.0000,1.0000,1.0000]}]}");
}

// With no rate, the last sampled frame 89 and a length of 4 s give (89 + 1) / 4 = 22.5. Where the
// rate is 29.97 the same frames and length are present, so the expected 29.970 shows that the
// container's rate wins.
TEST(TimelapseTest, ClipsHaveTheVideoFields) {
  results::ClipResult clip;
  clip.frame_rate = 29.97;
  clip.duration = 4;
  clip.frames = {0, 30, 60, 89};
  clip.best_frame = 60;
  struct {
    const char* name;
    double frame_rate, duration;
    // -1 stands for none in both: a box without a frame takes the best frame, and a clip without a
    // best frame gives 0.
    int64_t best_frame, box_frame;
    bool whole;  // a classifier's whole-frame detection
    const char* want;
  } cases[] = {
      {"box on its frame", 29.97, 4, 60, 30, false,
       "\"frame_rate\":29.970,\"frames_processed\":[0,30,60,89],\"detections\":[{\"category\":"
       "\"1\",\"conf\":0.900,\"bbox\":[0.0000,0.0000,0.5000,0.5000],\"frame_number\":30}]}"},
      {"box without a frame: the best", 29.97, 4, 60, -1, false,
       "\"frame_rate\":29.970,\"frames_processed\":[0,30,60,89],\"detections\":[{\"category\":"
       "\"1\",\"conf\":0.900,\"bbox\":[0.0000,0.0000,0.5000,0.5000],\"frame_number\":60}]}"},
      {"whole frame, no rate: from the length", 0, 4, 60, -1, true,
       "\"frame_rate\":22.500,\"frames_processed\":[0,30,60,89],\"detections\":[{\"category\":"
       "\"1\",\"conf\":0.9000,\"bbox\":[0.0,0.0,1.0,1.0],\"classifications\":[[\"1\",0.9000]],"
       "\"frame_number\":60}]}"},
      {"neither rate nor length, no best frame", 0, 0, -1, -1, true,
       "\"frame_rate\":0.000,\"frames_processed\":[0,30,60,89],\"detections\":[{\"category\":"
       "\"1\",\"conf\":0.9000,\"bbox\":[0.0,0.0,1.0,1.0],\"classifications\":[[\"1\",0.9000]],"
       "\"frame_number\":0}]}"},
  };
  for (const auto& c : cases) {
    RecognitionInput in;
    in.classes = {"empty", "deer"};
    // Box categories and boxes are set together or not at all; without them the image gets the
    // whole-frame detection, whose conf has four decimals instead of three.
    if (!c.whole) in.box_categories = {"animal"};
    RecognitionImage image = Classified("C.MP4", {0.1f, 0.9f});
    image.clip = clip;
    image.clip->frame_rate = c.frame_rate;
    image.clip->duration = c.duration;
    image.clip->best_frame = c.best_frame;
    if (!c.whole) {
      image.boxes = std::vector<model::Detection>{{0, 0.9f, 0, 0, 0.5, 0.5, c.box_frame}};
    }
    in.images = {image};
    EXPECT_EQ(ImageLine(RecognitionJson(in), 0), std::string("{\"file\":\"C.MP4\",") + c.want)
        << c.name;
  }
}

// Folders are checked as well as the file name, and device names are reported in capitals whatever
// their case in the path. The element "\." has two faults, a backslash and a final dot, and the
// backslash is the one reported. Bytes above 0x7F, as in the UTF-8 "é", are accepted.
TEST(TimelapseTest, PathsWindowsCannotHold) {
  struct {
    std::string path, want;
  } cases[] = {
      {"DCIM/100CAM/IMG_0001.JPG", ""},
      {"cam 1/caf\xc3\xa9 (2).jpg", ""},
      {"CONSOLE/aux2.jpg", ""},  // device names only alone or before a dot
      {"\\./IMG_0001.JPG", "holds \"\\\", which Windows reads as a separator"},
      {"DCIM/a\\b.JPG", "holds \"\\\", which Windows reads as a separator"},
      {"DCIM/12:00.JPG", "holds \":\", which Windows names cannot"},
      {"DCIM/why?.JPG", "holds \"?\", which Windows names cannot"},
      {"DCIM/a\tb.JPG", "holds a control character, which Windows names cannot"},
      {"DCIM./IMG_0001.JPG", "an element ends in a space or a dot, which Windows drops"},
      {"DCIM/IMG_0001.JPG ", "an element ends in a space or a dot, which Windows drops"},
      {"con/IMG_0001.JPG", "an element is the device name CON, which Windows names cannot be"},
      {"DCIM/Lpt3.jpg", "an element is the device name LPT3, which Windows names cannot be"},
  };
  for (const auto& c : cases) EXPECT_EQ(WindowsPathFault(c.path), c.want) << c.path;
}

}  // namespace
}  // namespace velt::exporter
