/*
 * Checks the deployments file from both sides: CSV text goes through ParseDeploymentsFile and its
 * rows, or its exact error message, are compared, and DeploymentsTemplate's text is compared with
 * what a person should get to fill in. The last test joins the two by parsing a file, making a
 * template from it and parsing that again. Most inputs share one list of run folders, so the
 * folder names in the CSV texts must fit that list. Messages are compared whole, so any change of
 * wording in the parser shows up here.
 */
#include "export/camtrap/deployments_file.h"

#include <gtest/gtest.h>

namespace velt::exporter {
namespace {

using namespace std::chrono;

// One plain name, one with a backslash to test that both separators match, and the card's own
// folder, whose default id is "root".
const std::vector<std::string> kFolders = {"north", "south\\gate", "."};

TEST(DeploymentsFileTest, ReadsRowsInAnyColumnOrder) {
  // The first row leaves deploymentID empty and takes its dates in the row's offset. The second
  // writes a plus before its longitude, a slash where the run has a backslash, and a start time
  // with its own zone.
  Result<DeploymentsFile> f = ParseDeploymentsFile(
      "deployments.csv",
      "latitude,longitude,folder,utcOffset,deploymentStart,deploymentEnd,baitUse,cameraHeight,"
      "featureType,deploymentID\n"
      "50.8101,4.3512,north,+01:00,2026-03-01,2026-03-13 18:00,TRUE,0.5,trailGame,\n"
      "-33.5,+151.25,south/gate,-03:30,2026-03-02T08:00:00Z,,,,,gate-1\n",
      kFolders);
  ASSERT_TRUE(f) << f.error().message;
  ASSERT_EQ(f->rows.size(), 2u);
  const DeploymentSettings& n = f->rows[0];
  EXPECT_EQ(n.line, 2);
  EXPECT_EQ(n.folder, "north");
  EXPECT_EQ(n.deployment_id, "north");
  // The text stays as typed; latitude_value holds the number.
  EXPECT_EQ(n.latitude, "50.8101");
  EXPECT_EQ(n.offset_minutes, 60);
  ASSERT_TRUE(n.start && n.end);
  // A bare start date means midnight in the row's own offset.
  EXPECT_EQ(FormatZoned(*n.start), "2026-03-01T00:00:00+01:00");
  EXPECT_EQ(FormatZoned(*n.end), "2026-03-13T18:00:00+01:00");
  // Only filled cells land in columns, and those with a field of their own, such as the folder and
  // the times, stay out. TRUE has become "true".
  EXPECT_EQ(n.columns,
            (std::map<std::string, std::string>{
                {"baitUse", "true"}, {"cameraHeight", "0.5"}, {"featureType", "trailGame"}}));
  const DeploymentSettings& s = f->rows[1];
  EXPECT_EQ(s.folder, "south\\gate");  // the run's own spelling
  EXPECT_EQ(s.deployment_id, "gate-1");
  // The plus sign is gone from the stored text.
  EXPECT_EQ(s.longitude, "151.25");
  EXPECT_DOUBLE_EQ(s.longitude_value, 151.25);
  // The cell's Z holds against the row's -03:30.
  EXPECT_EQ(FormatZoned(*s.start), "2026-03-02T08:00:00Z");
  EXPECT_FALSE(s.end);
  // Folders without a row are no error; they are only listed.
  EXPECT_EQ(f->missing_folders, std::vector<std::string>{"."});
}

TEST(DeploymentsFileTest, ADateAloneEndsAtTheEndOfItsDay) {
  Result<DeploymentsFile> f = ParseDeploymentsFile(
      "d.csv", "folder,latitude,longitude,utcOffset,deploymentEnd\n.,1,2,Z,2026-03-13\n", kFolders);
  ASSERT_TRUE(f) << f.error().message;
  EXPECT_EQ(f->rows[0].deployment_id, "root");
  EXPECT_EQ(FormatZoned(*f->rows[0].end), "2026-03-13T23:59:59Z");
}

TEST(DeploymentsFileTest, Errors) {
  // The position in this header is the column number in the expected messages: latitude is 2,
  // utcOffset 4, cameraTilt 9 and deploymentID 11. A new column in the middle would shift them.
  const std::string head =
      "folder,latitude,longitude,utcOffset,deploymentStart,deploymentEnd,"
      "cameraHeight,cameraDepth,cameraTilt,featureType,deploymentID\n";
  struct {
    std::string text;
    std::string want;
  } cases[] = {
      {head + "north,91,4,+01:00,,,,,,,\n", "d.csv:2:2: latitude 91 is not between -90 and 90"},
      {head + "north,50,4,+2,,,,,,,\n",
       "d.csv:2:4: utcOffset \"+2\" is not +hh:mm, -hh:mm or Z (as +02:00)"},
      {head + "north,50,4,+01:00,,,,,,,\nDCIM/999,50,4,+01:00,,,,,,,\n",
       "d.csv:3:1: folder \"DCIM/999\" is not a folder of the run"},
      {head + "north,50,4,+01:00,,,,,,,\nnorth,50,4,+01:00,,,,,,,\n",
       "d.csv:3:1: folder \"north\" has a row already, on line 2"},
      {head + "north,50,4,+01:00,,,,,,,a\nsouth/gate,51,4,+01:00,,,,,,,a\n",
       "d.csv:3:2: latitude 51 of deploymentID \"a\" is not line 2's 50"},
      {head + "north,50,4,+01:00,,,,,,,a\nsouth/gate,50,4.5,+01:00,,,,,,,a\n",
       "d.csv:3:3: longitude 4.5 of deploymentID \"a\" is not line 2's 4"},
      {head + "north,50,4,+01:00,,,,,,,a\nsouth/gate,50.0,4,+02:00,,,,,,,a\n",
       "d.csv:3:4: utcOffset +02:00 of deploymentID \"a\" is not line 2's +01:00"},
      {head + "north,,4,+01:00,,,,,,,\n", "d.csv:2:2: latitude is empty"},
      {head + "north,50,4,,,,,,,,\n", "d.csv:2:4: utcOffset is empty"},
      {head + "north,50°,4,+01:00,,,,,,,\n", "d.csv:2:2: latitude \"50°\" is not a number"},
      {head + "north,50,4,+01:00,,,,,1.5,,\n",
       "d.csv:2:9: cameraTilt \"1.5\" is not a whole number"},
      {head + "north,50,4,+01:00,,,-1,,,,\n", "d.csv:2:7: cameraHeight -1 is not 0 or more"},
      {head + "north,50,4,+01:00,,,1,2,,,\n",
       "d.csv:2:8: give cameraHeight or cameraDepth, not both"},
      {head + "north,50,4,+01:00,,,,,,road,\n",
       "d.csv:2:10: featureType \"road\" is not one of roadPaved, roadDirt, trailHiking, "
       "trailGame, roadUnderpass, roadOverpass, roadBridge, culvert, burrow, nestSite, "
       "carcass, waterSource, fruitingTree"},
      {head + "north,50,4,+01:00,3/1/2026,,,,,,\n",
       "d.csv:2:5: deploymentStart \"3/1/2026\" is not a date (YYYY-MM-DD) or a date and time "
       "(YYYY-MM-DD hh:mm:ss)"},
      {head + "north,50,4,+01:00,2026-03-02,2026-03-01,,,,,\n",
       "d.csv:2:6: deploymentEnd is before deploymentStart"},
      {head + "north,50,4,+01:00,,,,,,,NA\n",
       "d.csv:2:11: deploymentID \"NA\" would read as an empty cell in the package"},
      {"folder,latitude,longitude\nnorth,1,2\n", "d.csv:1: no column \"utcOffset\""},
      {"folder,latitude,longitude,utcOffset,lat\n", "d.csv:1:5: unknown column \"lat\""},
  };
  for (const auto& c : cases) {
    Result<DeploymentsFile> f = ParseDeploymentsFile("d.csv", c.text, kFolders);
    // Prints the expected message if a text is accepted, which tells which case it was.
    ASSERT_FALSE(f) << c.want;
    EXPECT_EQ(f.error().message, c.want);
  }
}

TEST(DeploymentsFileTest, TemplateKeepsWhatIsFilledIn) {
  // Without an existing file, each row has just the folder and its default id.
  EXPECT_EQ(DeploymentsTemplate({"north", "."}, nullptr),
            "\xef\xbb\xbf"
            "folder,deploymentID,latitude,longitude,utcOffset,deploymentStart,deploymentEnd,"
            "locationName,locationID,coordinateUncertainty,setupBy,cameraID,cameraModel,"
            "cameraDelay,cameraHeight,cameraDepth,cameraTilt,cameraHeading,detectionDistance,"
            "timestampIssues,baitUse,featureType,habitat,deploymentGroups,deploymentTags,"
            "deploymentComments\n"
            "north,north,,,,,,,,,,,,,,,,,,,,,,,,\n"
            ".,root,,,,,,,,,,,,,,,,,,,,,,,,\n");
  // A file that misses a folder: its rows come back as written.
  Result<DeploymentsFile> f = ParseDeploymentsFile(
      "d.csv", "folder,utcOffset,latitude,longitude,habitat\nnorth,+01:00,50.10,4,\"oak, ash\"\n",
      kFolders);
  ASSERT_TRUE(f) << f.error().message;
  // In the run's order and spelling.
  EXPECT_EQ(f->missing_folders, (std::vector<std::string>{"south\\gate", "."}));
  std::string t = DeploymentsTemplate(kFolders, &*f);
  // The blank deploymentID stays blank and 50.10 keeps its zero, as the cells come from the text
  // as written. The habitat is quoted because it contains a comma.
  EXPECT_NE(t.find("\nnorth,,50.10,4,+01:00,,,,,,,,,,,,,,,,,,\"oak, ash\",,,\n"), std::string::npos)
      << t;
  // The folder keeps the run's backslash, while its default id uses a slash.
  EXPECT_NE(t.find("\nsouth\\gate,south/gate,,"), std::string::npos) << t;
  // The template reads back, and asks for what is missing.
  Result<DeploymentsFile> back = ParseDeploymentsFile("t.csv", t, kFolders);
  ASSERT_FALSE(back);
  EXPECT_EQ(back.error().message, "t.csv:3:3: latitude is empty");
}

}  // namespace
}  // namespace velt::exporter
