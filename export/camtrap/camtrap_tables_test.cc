/*
 * Checks the Camtrap package built from one run by comparing whole CSV and JSON texts, so a
 * changed column, quote or rounding shows up as a failed test. The fixture fills a run,
 * deployments, project, names and options in SetUp; the tests alter those members and then pass
 * them to BuildCamtrapPackage. The detector fixture runs the same setup first and then replaces
 * the run with one that has boxes and clips. Images are referred to by their index in the run, so
 * events, boxes, clips and recorded times must be kept in step with the image list.
 */
#include "export/camtrap/camtrap_tables.h"

#include <gtest/gtest.h>

#include <algorithm>

#include "results/csv.h"

namespace velt::exporter {
namespace {

using namespace std::chrono;

// The value is the camera's wall clock, not UTC: the tables print the same digits with the
// folder's offset added, so 21:14:05 in north becomes 21:14:05+01:00. For classified_at and now it
// is real UTC and prints with Z.
sys_seconds At(int y, unsigned mo, unsigned d, int h, int mi, int s) {
  return sys_days(year(y) / mo / d) + hours(h) + minutes(mi) + seconds(s);
}

// A template because it needs only something to iterate whose elements AppendCsvRecord accepts.
// CsvRecords yields its records by value, and the const reference in the loop keeps each one alive
// for its pass.
template <typename Records>
std::string Csv(const Records& records) {
  std::string out;
  for (const auto& r : records) results::AppendCsvRecord(out, r);
  return out;
}

// A small run over four folders: every kind of observation, events, and
// each reason for leaving an image out.
class CamtrapTablesTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // The probabilities below follow this order, with "empty" first. p_animal is one minus that
    // first value: 1 - 0.0625 gives the 0.9375 expected for IMG_0001.
    run_.classes = {"empty", "fox", "badger", "human"};
    run_.model_name = "velt-test-1.0";
    run_.threshold = 0.5f;
    run_.classified_at = At(2026, 3, 14, 9, 30, 0);
    // An empty vector leaves the image's p unset, which differs from a list of zeros: it stands
    // for an image that was not classified.
    auto image = [&](std::string file, std::string folder, std::optional<sys_seconds> t,
                     std::string label, std::vector<float> p, std::string error = "") {
      CardImage i{file, folder, t, label, {}, error};
      if (!p.empty()) i.p = p;
      run_.images.push_back(i);
    };
    image("north/IMG_0001.JPG", "north", At(2026, 3, 3, 21, 14, 5), "fox",
          {0.0625f, 0.8125f, 0.1f, 0});
    // The label is fox, but 0.375 lies below the threshold of 0.5, so the image's own row says
    // unknown. It still belongs to the fox event and sets that event's end time.
    image("north/IMG_0002.JPG", "north", At(2026, 3, 3, 21, 14, 50), "fox",
          {0.25f, 0.375f, 0.25f, 0.125f});
    // Both values are exact in binary and fall halfway between two four-digit decimals. They round
    // to the even digit, so 0.96875 prints as 0.9688 and 0.03125 as 0.0312.
    image("north/IMG_0003.JPG", "north", At(2026, 3, 5, 6, 2, 0), "empty",
          {0.96875f, 0, 0, 0.03125f});
    image("north/IMG_0004.JPG", "north", std::nullopt, "fox", {0, 1, 0, 0});
    // The comma in the name and the quotes in the error force CSV quoting in the ID, path, file
    // name and comment cells. With no label and no probabilities the row is unclassified, yet its
    // 07:00 still ends north's deployment.
    image("north/bad, one.jpg", "north", At(2026, 3, 5, 7, 0, 0), "", {}, "decode: \"bad\" data");
    // A probability equal to the threshold counts as reaching it, so 0.5 gives an animal row. The
    // backslash becomes "/" in the mediaID and filePath.
    image("south\\DSC 0007.jpeg", "south", At(2026, 3, 10, 23, 59, 59), "badger",
          {0.25f, 0.125f, 0.5f, 0.125f});
    image("south\\a..b.jpg", "south", At(2026, 3, 10, 23, 0, 0), "empty", {1, 0, 0, 0});
    // Noon on 1 March is before the start of 2 March given for south, so the image is left out
    // although its time and path are usable.
    image("south\\early.jpg", "south", At(2026, 3, 1, 12, 0, 0), "empty", {1, 0, 0, 0});
    // This time lies before 2000 and the next one after the export date. Both images are still
    // published; the doubt goes into the deployment's timestampIssues and comments.
    image("clock/x.jpg", "clock", At(1999, 12, 31, 0, 0, 0), "human", {0, 0, 0, 1});
    image("clock/y.jpg", "clock", At(2026, 3, 15, 0, 0, 0), "empty", {1, 0, 0, 0});
    image("gone/z.jpg", "gone", std::nullopt, "empty", {1, 0, 0, 0});
    // The numbers are indices into run_.images. Index 3 is IMG_0004, which has no capture time, so
    // the second event loses its only image and gives no row.
    run_.events = {{"north", "fox", {0, 1}},
                   {"north", "fox", {3}},
                   {"south", "badger", {5}},
                   {"clock", "human", {8}}};
    run_.unset_clock = {"clock"};

    // Only south has a start, and a plain date means midnight at the folder's own offset, hence
    // 2026-03-02T00:00:00-03:30. The last argument lists the run's folders.
    Result<DeploymentsFile> d = ParseDeploymentsFile(
        "d.csv",
        "folder,latitude,longitude,utcOffset,deploymentStart,deploymentComments,timestampIssues\n"
        "north,50.8101,4.3512,+01:00,,,\n"
        "south,50.8155,4.3620,-03:30,2026-03-02,moved once,\n"
        "clock,50.8,4.36,Z,,,\n"
        "gone,50.9,4.4,Z,,,\n",
        {"north", "south", "clock", "gone"});
    // A fatal assertion, because the next line dereferences the result. When it fails in SetUp,
    // GoogleTest does not run the test body.
    ASSERT_TRUE(d) << d.error().message;
    deployments_ = *d;
    Result<ProjectFile> p = ParseProjectFile("p.json", R"({
      "contributors": [{"title": "Ada Field", "role": "contact"}],
      "project": {"title": "Hedgerows", "samplingDesign": "targeted",
                  "captureMethod": ["activityDetection"], "individualAnimals": false}})");
    ASSERT_TRUE(p) << p.error().message;
    project_ = *p;
    // The badger is left without a name on purpose: its label then serves as the scientific name
    // and is reported in unnamed_labels.
    names_["fox"] = Taxon{"Vulpes vulpes", "species", "", {{"eng", "red fox"}}};
    names_["human"] = Taxon{"Homo sapiens", "species", "", {}};
    // This is both the package's creation time and the limit past which a capture time is suspect:
    // 15 March in the clock folder lies beyond it.
    options_.now = At(2026, 3, 14, 10, 0, 0);
  }

  CardRun run_;
  DeploymentsFile deployments_;
  ProjectFile project_;
  TaxonNames names_;
  PackageOptions options_;
};

TEST_F(CamtrapTablesTest, Tables) {
  Result<CamtrapPackage> p = BuildCamtrapPackage(run_, deployments_, project_, names_, options_);
  ASSERT_TRUE(p) << p.error().message;
  // Bounds that the file does not give come from the published media: north runs from its first
  // image, 21:14:05, to the undecodable one at 07:00. The folder gone has neither dated images nor
  // bounds and so has no row.
  EXPECT_EQ(Csv(p->deployments),
            "deploymentID,locationID,locationName,latitude,longitude,coordinateUncertainty,"
            "deploymentStart,deploymentEnd,setupBy,cameraID,cameraModel,cameraDelay,cameraHeight,"
            "cameraDepth,cameraTilt,cameraHeading,detectionDistance,timestampIssues,baitUse,"
            "featureType,habitat,deploymentGroups,deploymentTags,deploymentComments\n"
            "north,,north,50.8101,4.3512,,2026-03-03T21:14:05+01:00,2026-03-05T07:00:00+01:00,"
            ",,,,,,,,,false,,,,,,\n"
            "south,,south,50.8155,4.3620,,2026-03-02T00:00:00-03:30,2026-03-10T23:59:59-03:30,"
            ",,,,,,,,,false,,,,,,moved once\n"
            "clock,,clock,50.8,4.36,,1999-12-31T00:00:00Z,2026-03-15T00:00:00Z,,,,,,,,,,true,,,,"
            ",,velt: the camera clock looks unset (its capture times repeat); velt: 2 capture "
            "times lie before 2000 or after the export date 2026-03-14\n");
  // Rows keep the run's image order, and the four images left out leave no gap. A failed decode
  // does not matter here, since the media table describes the file and not its content.
  EXPECT_EQ(Csv(p->media),
            "mediaID,deploymentID,captureMethod,timestamp,filePath,filePublic,fileName,"
            "fileMediatype,exifData,favorite,mediaComments\n"
            "north/IMG_0001.JPG,north,activityDetection,2026-03-03T21:14:05+01:00,"
            "north/IMG_0001.JPG,true,IMG_0001.JPG,image/jpeg,,,\n"
            "north/IMG_0002.JPG,north,activityDetection,2026-03-03T21:14:50+01:00,"
            "north/IMG_0002.JPG,true,IMG_0002.JPG,image/jpeg,,,\n"
            "north/IMG_0003.JPG,north,activityDetection,2026-03-05T06:02:00+01:00,"
            "north/IMG_0003.JPG,true,IMG_0003.JPG,image/jpeg,,,\n"
            "\"north/bad, one.jpg\",north,activityDetection,2026-03-05T07:00:00+01:00,"
            "\"north/bad, one.jpg\",true,\"bad, one.jpg\",image/jpeg,,,\n"
            "south/DSC 0007.jpeg,south,activityDetection,2026-03-10T23:59:59-03:30,"
            "south/DSC 0007.jpeg,true,DSC 0007.jpeg,image/jpeg,,,\n"
            "clock/x.jpg,clock,activityDetection,1999-12-31T00:00:00Z,clock/x.jpg,true,x.jpg,"
            "image/jpeg,,,\n"
            "clock/y.jpg,clock,activityDetection,2026-03-15T00:00:00Z,clock/y.jpg,true,y.jpg,"
            "image/jpeg,,,\n");
  // The method, model and time cells shared by the classified rows. The unclassified row must
  // leave them empty, so it is written out without this string.
  const std::string machine = "machine,velt-test-1.0,2026-03-14T09:30:00Z,";
  // A deployment's media rows come before its event rows. The north event runs from 21:14:05 to
  // 21:14:50 and takes the larger of its images' fox probabilities, 0.8125 over 0.375, so it is an
  // animal although one image alone is unknown. Blank rows carry no eventID, and event rows have
  // no mediaID.
  EXPECT_EQ(Csv(p->observations),
            "observationID,deploymentID,mediaID,eventID,eventStart,eventEnd,observationLevel,"
            "observationType,cameraSetupType,scientificName,count,lifeStage,sex,behavior,"
            "individualID,individualPositionRadius,individualPositionAngle,individualSpeed,bboxX,"
            "bboxY,bboxWidth,bboxHeight,classificationMethod,classifiedBy,"
            "classificationTimestamp,classificationProbability,observationTags,"
            "observationComments\n"
            "north/IMG_0001.JPG_1,north,north/IMG_0001.JPG,north_event1,"
            "2026-03-03T21:14:05+01:00,2026-03-03T21:14:05+01:00,media,animal,,Vulpes vulpes,"
            ",,,,,,,,,,,," +
                machine +
                "0.8125,label:fox|p_animal:0.9375,\n"
                "north/IMG_0002.JPG_1,north,north/IMG_0002.JPG,north_event1,"
                "2026-03-03T21:14:50+01:00,2026-03-03T21:14:50+01:00,media,unknown,,,"
                ",,,,,,,,,,,," +
                machine +
                "0.3750,label:fox|p_animal:0.7500,\n"
                "north/IMG_0003.JPG_1,north,north/IMG_0003.JPG,,"
                "2026-03-05T06:02:00+01:00,2026-03-05T06:02:00+01:00,media,blank,,,"
                ",,,,,,,,,,,," +
                machine +
                "0.9688,label:empty|p_animal:0.0312,\n"
                "\"north/bad, one.jpg_1\",north,\"north/bad, one.jpg\",,"
                "2026-03-05T07:00:00+01:00,2026-03-05T07:00:00+01:00,media,unclassified,,,"
                ",,,,,,,,,,,,,,,,,\"decode: \"\"bad\"\" data\"\n"
                "north_event1,north,,north_event1,2026-03-03T21:14:05+01:00,"
                "2026-03-03T21:14:50+01:00,event,animal,,Vulpes vulpes,"
                ",,,,,,,,,,,," +
                machine +
                "0.8125,label:fox,\n"
                "south/DSC 0007.jpeg_1,south,south/DSC 0007.jpeg,south_event1,"
                "2026-03-10T23:59:59-03:30,2026-03-10T23:59:59-03:30,media,animal,,badger,"
                ",,,,,,,,,,,," +
                machine +
                "0.5000,label:badger|p_animal:0.7500,\n"
                "south_event1,south,,south_event1,2026-03-10T23:59:59-03:30,"
                "2026-03-10T23:59:59-03:30,event,animal,,badger,"
                ",,,,,,,,,,,," +
                machine +
                "0.5000,label:badger,\n"
                "clock/x.jpg_1,clock,clock/x.jpg,clock_event1,1999-12-31T00:00:00Z,"
                "1999-12-31T00:00:00Z,media,human,,Homo sapiens,"
                ",,,,,,,,,,,," +
                machine +
                "1.0000,label:human|p_animal:1.0000,\n"
                "clock/y.jpg_1,clock,clock/y.jpg,,2026-03-15T00:00:00Z,2026-03-15T00:00:00Z,media,"
                "blank,,,,,,,,,,,,,,," +
                machine +
                "1.0000,label:empty|p_animal:0.0000,\n"
                "clock_event1,clock,,clock_event1,1999-12-31T00:00:00Z,1999-12-31T00:00:00Z,event,"
                "human,,Homo sapiens,,,,,,,,,,,,," +
                machine + "1.0000,label:human,\n");
  // The list follows the run's order and keeps the file names as the run spells them, backslashes
  // included.
  ASSERT_EQ(p->left_out.size(), 4u);
  EXPECT_EQ(p->left_out[0].file, "north/IMG_0004.JPG");
  EXPECT_EQ(p->left_out[0].reason, "no capture time");
  EXPECT_EQ(p->left_out[1].file, "south\\a..b.jpg");
  EXPECT_EQ(p->left_out[1].reason,
            "its path cannot be a filePath (no \"..\", no leading \".\", \"/\" or \"~\")");
  // The start is quoted at the deployment's own offset, so it can be compared directly with the
  // image's wall clock time.
  EXPECT_EQ(p->left_out[2].reason,
            "taken before the deployment's start, 2026-03-02T00:00:00-03:30");
  EXPECT_EQ(p->left_out[3].file, "gone/z.jpg");
  EXPECT_EQ(p->unnamed_labels, std::vector<std::string>{"badger"});
  EXPECT_EQ(p->empty_folders, std::vector<std::string>{"gone"});
}

TEST_F(CamtrapTablesTest, PathsWithALineBreakAreLeftOut) {
  for (std::string name : {"IMG\n0005.JPG", "IMG\r0005.JPG", "IMG\u20280005.JPG"}) {
    // A fresh copy for each name keeps the count at the fixture's four images left out plus this
    // one. Adding to run_ itself would make it grow with each pass.
    CardRun run = run_;
    // Dated and in a known folder, so the line break is the one reason for leaving it out. Placed
    // last, it lands at index 4 of left_out.
    run.images.push_back({"north/" + name, "north", At(2026, 3, 5, 6, 3, 0), "empty", {}, ""});
    run.images.back().p = std::vector<float>{1, 0, 0, 0};
    Result<CamtrapPackage> p = BuildCamtrapPackage(run, deployments_, project_, names_, options_);
    ASSERT_TRUE(p) << p.error().message;
    ASSERT_EQ(p->left_out.size(), 5u) << name;
    EXPECT_EQ(p->left_out[4].file, "north/" + name);
    EXPECT_EQ(p->left_out[4].reason, "its path holds a line break, which a filePath cannot");
    for (const auto& row : p->media) EXPECT_NE(row[4], "north/" + name);
  }
}

// Compares the encoded text whole. Its object keys are in alphabetical order, not in the order
// DatapackageJson adds them, so a new member has to be put in at its sorted place.
TEST_F(CamtrapTablesTest, DataPackage) {
  Result<CamtrapPackage> p = BuildCamtrapPackage(run_, deployments_, project_, names_, options_);
  ASSERT_TRUE(p) << p.error().message;
  Result<std::string> json = json::Encode(p->datapackage);
  ASSERT_TRUE(json);
  const std::string schema = "https://raw.githubusercontent.com/tdwg/camtrap-dp/1.0.2/";
  // Builds one table's resource object. The three differ just in the table name, which appears in
  // the name, the path and the schema.
  auto resource = [&](std::string name) {
    return R"({"encoding":"utf-8","format":"csv","mediatype":"text/csv","name":")" + name +
           R"(","path":")" + name + R"(.csv","profile":"tabular-data-resource","schema":")" +
           schema + name + R"(-table-schema.json"})";
  };
  // The polygon spans longitudes 4.3512 to 4.362 and latitudes 50.8 to 50.8155; the folder gone at
  // 50.9, 4.4 does not widen it, as it has no deployment row. Taxa are sorted by scientific name
  // with capitals first, so the unnamed badger comes last and has no rank.
  EXPECT_EQ(
      *json,
      R"({"contributors":[{"role":"contact","title":"Ada Field"}],)"
      R"("created":"2026-03-14T10:00:00Z","profile":")" +
          schema +
          R"(camtrap-dp-profile.json","project":{"captureMethod":["activityDetection"],)"
          R"("description":"Classified by velt with the model velt-test-1.0 at threshold 0.5. )"
          R"(Media-level observations: one per image. Event-level observations: images of one )"
          R"(label in one folder, each taken at most 120 s after the one before (where the )"
          R"(folder's camera clock looks unset: at most 3 images apart in the card's order).",)"
          R"("individualAnimals":false,"observationLevel":["media","event"],)"
          R"("samplingDesign":"targeted","title":"Hedgerows"},"resources":[)" +
          resource("deployments") + "," + resource("media") + "," + resource("observations") +
          R"(],"spatial":{"coordinates":[[[4.3512,50.8],[4.362,50.8],[4.362,50.8155],)"
          R"([4.3512,50.8155],[4.3512,50.8]]],"type":"Polygon"},)"
          R"("taxonomic":[{"scientificName":"Homo sapiens","taxonRank":"species"},)"
          R"({"scientificName":"Vulpes vulpes","taxonRank":"species","vernacularNames":)"
          R"({"eng":"red fox"}},{"scientificName":"badger"}],)"
          R"("temporal":{"end":"2026-03-15","start":"1999-12-31"}})");
}

TEST_F(CamtrapTablesTest, MediaPaths) {
  // One image and one deployment row are kept. The events must go as well, since their indices,
  // such as 5 and 8, would point past the shortened image list.
  run_.images.resize(1);
  // In a URL the space becomes %20, the hash %23 and the double dot %2E%2E, while the single dot
  // before JPG stays. Encoded this way, a name with ".." can be published, where a plain path
  // would be left out.
  run_.images[0].file = "north/IMG 1#..x.JPG";
  run_.events.clear();
  deployments_.rows.resize(1);
  struct {
    // The two cases differ in the trailing slash of the URL, and the joined path must hold exactly
    // one slash either way.
    std::string root, url, want;
  } cases[] = {
      {"", "https://example.org/card7", "https://example.org/card7/north/IMG%201%23%2E%2Ex.JPG"},
      {"", "https://example.org/card7/", "https://example.org/card7/north/IMG%201%23%2E%2Ex.JPG"},
  };
  for (const auto& c : cases) {
    options_.media_root = c.root;
    options_.media_url = c.url;
    Result<CamtrapPackage> p = BuildCamtrapPackage(run_, deployments_, project_, names_, options_);
    ASSERT_TRUE(p) << p.error().message;
    // The header counts as a record, so two means that the image was not left out; the row to look
    // at is 1.
    ASSERT_EQ(p->media.size(), 2u) << c.url;
    EXPECT_EQ(p->media[1][4], c.want);
  }
  run_.images[0].file = "north\\IMG_0001.JPG";
  // The URL is cleared so that the root alone forms the path. The root goes into filePath, while
  // the mediaID stays relative to the card and does not change when the files are moved.
  options_.media_url.clear();
  options_.media_root = "media/card7/";
  Result<CamtrapPackage> p = BuildCamtrapPackage(run_, deployments_, project_, names_, options_);
  ASSERT_TRUE(p) << p.error().message;
  EXPECT_EQ(p->media[1][0], "north/IMG_0001.JPG");
  EXPECT_EQ(p->media[1][4], "media/card7/north/IMG_0001.JPG");
  // One place: a Point; no events: the media level alone.
  Result<std::string> json = json::Encode(p->datapackage);
  ASSERT_TRUE(json);
  // Coordinates are written longitude first, the reverse of the column order in the deployments
  // file.
  EXPECT_NE(json->find(R"("spatial":{"coordinates":[4.3512,50.8101],"type":"Point"})"),
            std::string::npos)
      << *json;
  EXPECT_NE(json->find(R"("observationLevel":["media"])"), std::string::npos) << *json;
}

TEST_F(CamtrapTablesTest, FoldersOfOneCameraAreOneDeployment) {
  // The same deploymentID on two rows joins the folders north and south; an empty one falls back
  // to the folder's name, as clock shows. Both rows give the same place and offset.
  Result<DeploymentsFile> d =
      ParseDeploymentsFile("d.csv",
                           "folder,deploymentID,latitude,longitude,utcOffset,deploymentStart\n"
                           "north,cam,50.8101,4.3512,+01:00,\n"
                           "south,cam,50.8101,4.3512,+01:00,2026-03-02\n"
                           "clock,,50.8,4.36,Z,\n"
                           "gone,,50.9,4.4,Z,\n",
                           {"north", "south", "clock", "gone"});
  ASSERT_TRUE(d) << d.error().message;
  // Runs parallel to the images, with an empty entry where no other clock reading is kept. The
  // camera read 20:14:05 and the image's time is 21:14:05, so the media row must mention the
  // original reading.
  run_.recorded.assign(run_.images.size(), std::nullopt);
  run_.recorded[0] = At(2026, 3, 3, 20, 14, 5);
  // Further labels per event, matched by position. One entry for four events is enough; the later
  // events have no further labels.
  run_.event_also = {{"badger"}};
  Result<CamtrapPackage> p = BuildCamtrapPackage(run_, *d, project_, names_, options_);
  ASSERT_TRUE(p) << p.error().message;
  // cam and clock; gone has nothing dated. Only south gives a start, so the
  // camera's comes from its media; south's own start still leaves early.jpg out.
  ASSERT_EQ(p->deployments.size(), 3u);
  EXPECT_EQ(p->deployments[1][0], "cam");
  EXPECT_EQ(p->deployments[1][6], "2026-03-03T21:14:05+01:00");
  // South's last image gives the end, now at +01:00 because the row for south was changed from
  // -03:30.
  EXPECT_EQ(p->deployments[1][7], "2026-03-10T23:59:59+01:00");
  EXPECT_EQ(p->empty_folders, std::vector<std::string>{"gone"});
  // Collects the mediaIDs by deploymentID and so proves that images of both folders joined, in run
  // order and without early.jpg.
  std::vector<std::string> cam_media;
  for (size_t r = 1; r < p->media.size(); ++r) {
    if (p->media[r][1] == "cam") cam_media.push_back(p->media[r][0]);
  }
  EXPECT_EQ(cam_media, (std::vector<std::string>{"north/IMG_0001.JPG", "north/IMG_0002.JPG",
                                                 "north/IMG_0003.JPG", "north/bad, one.jpg",
                                                 "south/DSC 0007.jpeg"}));
  EXPECT_EQ(p->media[1][10], "camera clock read 2026-03-03 20:14:05");
  EXPECT_EQ(p->media[2][10], "");
  // The events of both folders numbered together; the first one's further
  // label is a row of its own.
  std::vector<std::string> events;
  // Starts at 1 to pass over the header. Columns 6 and 1 select the camera's event rows; 0, 7 and
  // 26 are the ID, the type and the tags.
  for (size_t r = 1; r < p->observations.size(); ++r) {
    const std::vector<std::string>& o = p->observations[r];
    if (o[6] == "event" && o[1] == "cam") events.push_back(o[0] + " " + o[7] + " " + o[26]);
  }
  // The further label shares its event's number and gets the suffix _2. Badger reaches at most
  // 0.25 in images 0 and 1, below 0.5, hence unknown. South's event is number 2, not 3, because
  // the undated fox event used no number.
  EXPECT_EQ(events, (std::vector<std::string>{"cam_event1 animal label:fox",
                                              "cam_event1_2 unknown label:badger",
                                              "cam_event2 animal label:badger"}));
}

TEST_F(CamtrapTablesTest, NothingToPublish) {
  // Clearing the times is enough: south still has a start from the file, but without media it gets
  // no end, so no deployment is complete.
  for (CardImage& i : run_.images) i.time.reset();
  Result<CamtrapPackage> p = BuildCamtrapPackage(run_, deployments_, project_, names_, options_);
  ASSERT_FALSE(p);
  EXPECT_EQ(p.error().message,
            "no image has a capture time, and no deployment has a start and "
            "an end: a package needs one");
}

// A detector's run in one folder: pictures with boxes above and below the
// threshold, a picture whose table had no box table, and two clips.
class DetectorPackageTest : public CamtrapTablesTest {
 protected:
  void SetUp() override {
    // Runs first because it parses the deployments and the project that this fixture keeps. Called
    // later, it would overwrite the run built here.
    CamtrapTablesTest::SetUp();
    CardRun run;
    // Classes and categories are numbered apart: index 0 is "empty" in the probabilities but
    // "animal" in a box. "animal" is no class of its own, so its probability is 1 - p_empty.
    run.classes = {"empty", "person", "vehicle"};
    run.detector = true;
    run.categories = {"animal", "person", "vehicle"};
    run.model_name = "detector-1";
    run.threshold = 0.2f;
    run.classified_at = At(2026, 3, 14, 9, 30, 0);
    auto image = [&](std::string file, int s, std::string label, std::vector<float> p) {
      run.images.push_back({"north/" + file, "north", At(2026, 3, 3, 21, 0, s), label, p, ""});
    };
    // 1 - 0.1875 is 0.8125, the same as the confidence of the best animal box below, and 0.3125
    // matches the person box.
    image("IMG_0001.JPG", 0, "animal", {0.1875f, 0.3125f, 0});
    image("IMG_0002.JPG", 30, "animal", {0.375f, 0, 0});
    image("IMG_0003.JPG", 40, "empty", {1, 0, 0});
    image("CLIP0001.MP4", 50, "animal", {0.25f, 0, 0.75f});
    image("CLIP0002.AVI", 59, "empty", {1, 0, 0});
    // The default frame of -1 marks a box from a still picture; clip boxes pass their frame
    // number.
    auto box = [](int category, float confidence, double x, double y, double w, double h,
                  int64_t frame = -1) {
      model::Detection d;
      d.category = category;
      d.confidence = confidence;
      d.x = x, d.y = y, d.w = w, d.h = h;
      d.frame = frame;
      return d;
    };
    // One entry per image, in image order. A missing entry means that no box table exists, while
    // an empty vector means that the table exists but holds no box; both fall back to one row for
    // the whole picture.
    run.boxes = {std::vector{box(0, 0.8125f, 0.125, 0.25, 0.5, 0.625),
                             box(0, 0.5f, 0.75, 0.5, 0.25, 0.5),
                             box(1, 0.3125f, 0.1, 0.2, 0.3, 0.4),
                             box(0, 0.125f, 0, 0, 1, 1)},
                 std::nullopt,
                 std::vector{box(0, 0.125f, 0, 0, 1, 1)},
                 std::vector{box(0, 0.75f, 0.5, 0.5, 0.5, 0.5, 25),
                             box(2, 0.75f, 0, 0, 0.00001, 0.5, 25)},
                 std::vector<model::Detection>{}};
    // At 10 frames a second, frame 25 lies 2.5 s into the clip. The length of 3.5 s is not whole,
    // so that rounding the end up can be seen.
    results::ClipResult clip;
    clip.duration = 3.5;
    clip.frame_rate = 10;
    run.clips[3] = clip;
    clip.duration = 4;
    run.clips[4] = clip;
    // Images 0, 1 and 3 are the ones labelled animal. The event ends with a clip, so its end must
    // include the clip's length.
    run.events = {{"north", "animal", {0, 1, 3}}};
    run_ = run;
    // Keeps north, the one folder this run uses. With the names cleared, "person" must still come
    // out as Homo sapiens, without an entry of its own.
    deployments_.rows.resize(1);
    names_.clear();
  }

  // Per observation: ID, start, end, type, scientificName, count, the
  // four box cells, probability and tags; "-" for an empty cell, "_" for a
  // space in one.
  static std::vector<std::string> Observations(const CamtrapPackage& p) {
    std::vector<std::string> out;
    for (size_t r = 1; r < p.observations.size(); ++r) {
      const std::vector<std::string>& o = p.observations[r];
      std::string line;
      for (size_t c : {0, 4, 5, 7, 9, 10, 18, 19, 20, 21, 25, 26}) {
        std::string cell = o[c].empty() ? "-" : o[c];
        // Spaces separate the cells of a line, so a space within a cell would blur where one ends.
        std::replace(cell.begin(), cell.end(), ' ', '_');
        line += (line.empty() ? "" : " ") + cell;
      }
      out.push_back(line);
    }
    return out;
  }
};

TEST_F(DetectorPackageTest, BoxesAndClips) {
  Result<CamtrapPackage> p = BuildCamtrapPackage(run_, deployments_, project_, names_, options_);
  ASSERT_TRUE(p) << p.error().message;
  const std::string t = "2026-03-03T21:00:";
  // The first clip starts at second 50: its boxes at 52.5 s are cut to 52, and its end at 53.5 s
  // is rounded up to 54. The second runs from 59 for 4 s into the next minute. The event's count
  // is 2, the most animal boxes at or above the threshold in one picture, not the sum of 3 over
  // its pictures.
  EXPECT_EQ(Observations(*p),
            (std::vector<std::string>{
                // Each box at or above the threshold; the one below is left out.
                "north/IMG_0001.JPG_1 " + t + "00+01:00 " + t +
                    "00+01:00 animal animal 1 0.1250 0.2500 0.5000 0.6250 0.8125 "
                    "category:animal|confidence:0.8125",
                "north/IMG_0001.JPG_2 " + t + "00+01:00 " + t +
                    "00+01:00 animal animal 1 0.7500 0.5000 0.2500 0.5000 0.5000 "
                    "category:animal|confidence:0.5000",
                "north/IMG_0001.JPG_3 " + t + "00+01:00 " + t +
                    "00+01:00 human Homo_sapiens 1 0.1000 0.2000 0.3000 0.4000 0.3125 "
                    "category:person|confidence:0.3125",
                // No box table for its table: the picture, "animal" at 1 - p_empty.
                "north/IMG_0002.JPG_1 " + t + "30+01:00 " + t +
                    "30+01:00 animal animal - - - - - 0.6250 label:animal|p_animal:0.6250",
                // Boxes below the threshold only: the picture.
                "north/IMG_0003.JPG_1 " + t + "40+01:00 " + t +
                    "40+01:00 blank - - - - - - 1.0000 label:empty|p_animal:0.0000",
                // A clip's boxes at their frame's second; a box of no width has no cells.
                "north/CLIP0001.MP4_1 " + t + "52+01:00 " + t +
                    "52+01:00 animal animal 1 0.5000 0.5000 0.5000 0.5000 0.7500 "
                    "category:animal|confidence:0.7500|frame:25",
                "north/CLIP0001.MP4_2 " + t + "52+01:00 " + t +
                    "52+01:00 vehicle - 1 - - - - 0.7500 "
                    "category:vehicle|confidence:0.7500|frame:25",
                // A clip without boxes spans it, its length rounded up.
                "north/CLIP0002.AVI_1 " + t + "59+01:00 2026-03-03T21:01:03+01:00 blank - - - - "
                    "- - 1.0000 label:empty|p_animal:0.0000",
                // The event: most animal boxes in one picture, until its clip's end.
                "north_event1 " + t + "00+01:00 " + t +
                    "54+01:00 animal animal 2 - - - - 0.8125 label:animal",
            }));
  // The header and five images: pictures and clips share one media table, and only the mediatype
  // tells them apart.
  ASSERT_EQ(p->media.size(), 6u);
  EXPECT_EQ(p->media[4][7], "video/mp4");
  EXPECT_EQ(p->media[5][7], "video/x-msvideo");
  EXPECT_EQ(p->media[1][7], "image/jpeg");
  // Without a given end, the deployment ends with its last clip.
  EXPECT_EQ(p->deployments[1][7], "2026-03-03T21:01:03+01:00");
  Result<std::string> json = json::Encode(p->datapackage);
  ASSERT_TRUE(json);
  EXPECT_NE(json->find("Media-level observations: one per box at or above the threshold, else "
                       "one per image."),
            std::string::npos)
      << *json;
}

TEST_F(DetectorPackageTest, ClipMediatypeByExtension) {
  // Upper and lower case extensions are mixed because case must not matter. An extension that is
  // not recognised still yields a video type, as the file is known to be a clip.
  const struct {
    std::string name, type;
  } cases[] = {{"CLIP.MOV", "video/quicktime"}, {"clip.mkv", "video/x-matroska"},
               {"clip.M4V", "video/mp4"},       {"clip.avi", "video/x-msvideo"},
               {"clip.webm", "video/webm"},     {"clip.a-b", "video/unknown"}};
  for (const auto& c : cases) {
    // The clip data hang on index 3, not on the file name, so a renamed file remains a clip. No
    // image is left out in this run, which puts it in media row 4.
    run_.images[3].file = "north/" + c.name;
    Result<CamtrapPackage> p = BuildCamtrapPackage(run_, deployments_, project_, names_, options_);
    ASSERT_TRUE(p) << p.error().message;
    EXPECT_EQ(p->media[4][0], "north/" + c.name);
    EXPECT_EQ(p->media[4][7], c.type) << c.name;
  }
}

TEST_F(DetectorPackageTest, ClipTimesStayInTheClip) {
  // A frame past the clip's end is at its end; an absurd length is cut.
  (*run_.boxes[3])[0].frame = 1000;
  // Such a length does not fit in a whole number of seconds, so it has to be limited before it is
  // converted and added to the start.
  run_.clips[4].duration = 1e30;
  Result<CamtrapPackage> p = BuildCamtrapPackage(run_, deployments_, project_, names_, options_);
  ASSERT_TRUE(p) << p.error().message;
  const std::vector<std::string> got = Observations(*p);
  // The count is unchanged: odd times move a row but do not drop it.
  ASSERT_EQ(got.size(), 9u);
  // Frame 1000 would be 100 s in, but the clip's rounded end is at 54 s. The comparison stops
  // after the two times, at 76 characters here and 72 below.
  EXPECT_EQ(got[5].substr(0, 76),
            "north/CLIP0001.MP4_1 2026-03-03T21:00:54+01:00 2026-03-03T21:00:54+01:00 ani");
  // Thirty calendar years would end on 3 March; the eight leap days from 2028 to 2056 are not part
  // of 30 x 365 days, which gives 24 February.
  EXPECT_EQ(got[7].substr(0, 72),
            "north/CLIP0002.AVI_1 2026-03-03T21:00:59+01:00 2056-02-24T21:00:59+01:00");  // 30 x 365 days
}

TEST_F(DetectorPackageTest, ChainSpeciesPerBox) {
  // A classifier looked at the animal boxes: its species name them, the
  // event of a species counts its boxes.
  (*run_.boxes[0])[0].species = "fox";
  (*run_.boxes[0])[0].species_confidence = 0.6875f;
  (*run_.boxes[0])[1].species = "badger";
  (*run_.boxes[0])[1].species_confidence = 0.4375f;
  (*run_.boxes[3])[0].species = "fox";
  (*run_.boxes[3])[0].species_confidence = 0.9375f;
  run_.classes = {"empty", "fox", "badger", "person", "vehicle"};
  // The two new classes sit after "empty", so the probabilities need two zeros in the same place:
  // {0.1875, 0.3125, 0} becomes {0.1875, 0, 0, 0.3125, 0}. Without this the person value would be
  // read as fox.
  for (CardImage& i : run_.images) i.p->insert(i.p->begin() + 1, {0, 0});
  run_.images[0].label = "fox";
  (*run_.images[0].p)[1] = 0.6875f;
  run_.images[3].label = "fox";
  (*run_.images[3].p)[1] = 0.9375f;
  // The second event holds just the picture without a box table, to show an event whose animals
  // cannot be counted.
  run_.events = {{"north", "fox", {0, 3}}, {"north", "animal", {1}}};
  names_["fox"] = Taxon{"Vulpes vulpes", "species", "", {}};
  Result<CamtrapPackage> p = BuildCamtrapPackage(run_, deployments_, project_, names_, options_);
  ASSERT_TRUE(p) << p.error().message;
  std::vector<std::string> got = Observations(*p);
  ASSERT_EQ(got.size(), 10u);
  const std::string t = "2026-03-03T21:00:";
  // The probability cell holds the species' 0.6875, as that is what the row names. The detector's
  // own 0.8125 is kept in the tags, where it shows why the box passed the threshold.
  EXPECT_EQ(got[0], "north/IMG_0001.JPG_1 " + t + "00+01:00 " + t +
                        "00+01:00 animal Vulpes_vulpes 1 0.1250 0.2500 0.5000 0.6250 0.6875 "
                        "category:animal|confidence:0.8125");
  EXPECT_EQ(got[1], "north/IMG_0001.JPG_2 " + t + "00+01:00 " + t +
                        "00+01:00 animal badger 1 0.7500 0.5000 0.2500 0.5000 0.4375 "
                        "category:animal|confidence:0.5000");
  // The count is 1 because the badger box in the first picture is not a fox. The probability is
  // the higher of the two fox values, 0.9375 from the clip over 0.6875.
  EXPECT_EQ(got[8], "north_event1 " + t + "00+01:00 " + t +
                        "54+01:00 animal Vulpes_vulpes 1 - - - - 0.9375 label:fox");
  // No box table for its only picture: no count.
  EXPECT_EQ(got[9], "north_event2 " + t + "30+01:00 " + t +
                        "30+01:00 animal animal - - - - - 0.6250 label:animal");
  // "animal" is listed too, since the picture without boxes has no species to name. The list is
  // alphabetical, although the badger's row comes first.
  EXPECT_EQ(p->unnamed_labels, (std::vector<std::string>{"animal", "badger"}));
}

TEST(PackagePathTest, FollowsTheFilePathPattern) {
  // A single dot inside a name and a tilde that is not at the front are both allowed, and so is a
  // full URL.
  for (std::string_view ok : {"a/b.jpg", "media/x.y.jpg", "https://x.org/a.jpg", "a~b"}) {
    EXPECT_TRUE(IsPackagePath(ok)) << ok;
  }
  // The double dot is refused even within a name, as in "a..b.jpg", and not just as a path step.
  for (std::string_view bad : {"", ".a/b.jpg", "/a.jpg", "~/a.jpg", "a/../b.jpg", "a..b.jpg"}) {
    EXPECT_FALSE(IsPackagePath(bad)) << bad;
  }
}

}  // namespace
}  // namespace velt::exporter
