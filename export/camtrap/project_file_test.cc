/*
 * Runs ParseProjectFile on JSON held in strings. One good document is parsed and encoded again to
 * show what reaches the package, and then once more behind a byte order mark. The template and a
 * table of broken documents follow, each checked against its exact error message, so a change of
 * wording, of path or of the order of checks in the parser needs a change here.
 */
#include "export/camtrap/project_file.h"

#include <gtest/gtest.h>

namespace velt::exporter {
namespace {

// Covers the cases that the first test looks for: an empty description at both levels, one licence
// given by name and one by path, two capture methods, and filePublic set to false, the opposite of
// its default.
const std::string kGood = R"({
  "name": "hedgerow-2026",
  "title": "Hedgerow cameras",
  "description": "",
  "keywords": ["hedgerow"],
  "contributors": [{"title": "Ada Field", "email": "ada@example.org", "role": "contact"}],
  "licenses": [{"name": "CC0-1.0", "scope": "data"},
               {"path": "http://creativecommons.org/licenses/by/4.0/", "scope": "media"}],
  "project": {"title": "Hedgerows", "description": "", "samplingDesign": "targeted",
              "captureMethod": ["activityDetection", "timeLapse"], "individualAnimals": false},
  "filePublic": false
})";

TEST(ProjectFileTest, KeepsTheMembersForThePackage) {
  Result<ProjectFile> p = ParseProjectFile("project.json", kGood);
  ASSERT_TRUE(p) << p.error().message;
  EXPECT_FALSE(p->file_public);
  EXPECT_EQ(p->capture_methods, (std::vector<std::string>{"activityDetection", "timeLapse"}));
  // Encode writes the members sorted by name at each level, which is why the expected text starts
  // with contributors although kGood starts with name.
  Result<std::string> json = json::Encode(p->package);
  ASSERT_TRUE(json);
  // Empty strings and filePublic are left out.
  EXPECT_EQ(
      *json,
      R"({"contributors":[{"email":"ada@example.org","role":"contact","title":"Ada Field"}],)"
      R"("keywords":["hedgerow"],"licenses":[{"name":"CC0-1.0","scope":"data"},)"
      R"({"path":"http://creativecommons.org/licenses/by/4.0/","scope":"media"}],)"
      R"("name":"hedgerow-2026","project":{"captureMethod":["activityDetection","timeLapse"],)"
      R"("individualAnimals":false,"samplingDesign":"targeted","title":"Hedgerows"},)"
      R"("title":"Hedgerow cameras"})");
}

TEST(ProjectFileTest, ByteOrderMarkIsSkipped) {
  Result<ProjectFile> p = ParseProjectFile("project.json", "\xEF\xBB\xBF" + std::string(kGood));
  ASSERT_TRUE(p) << p.error().message;
  // false can only come from the document, as the default is true, so this shows that the text
  // behind the mark was read.
  EXPECT_FALSE(p->file_public);
}

// The title at the top may be empty and is passed over; a contributor's title may not. As
// contributors comes next in the template, its first entry is the fault reported, ahead of those
// in project.
TEST(ProjectFileTest, TheTemplateAsksForItsTitles) {
  Result<ProjectFile> p = ParseProjectFile("t.json", kProjectTemplate);
  ASSERT_FALSE(p);
  EXPECT_EQ(p.error().message, "t.json: contributors[0].title: is empty");
}

TEST(ProjectFileTest, Errors) {
  // The smallest valid contributors and project members. Cases are put together from them so that
  // the fault under test is the one the parser meets first.
  const std::string contributors = R"("contributors": [{"title": "A"}])";
  const std::string project =
      R"("project": {"title": "P", "samplingDesign": "targeted", "captureMethod": ["timeLapse"], "individualAnimals": true})";
  struct {
    std::string text;
    std::string want;
  } cases[] = {
      {"{", "p.json: unexpected end of JSON input"},
      {"[]", "p.json: must hold a JSON object"},
      {"{" + project + "}", "p.json: contributors: is missing"},
      {R"({"contributors": [], )" + project + "}", "p.json: contributors: needs at least 1 item"},
      {R"({"contributors": [{"title": "A", "role": "boss"}], )" + project + "}",
       "p.json: contributors[0].role: \"boss\" is not one of contact, principalInvestigator, "
       "rightsHolder, publisher, contributor"},
      {R"({"contributors": [{"title": "A", "email": "a.org"}], )" + project + "}",
       "p.json: contributors[0].email: \"a.org\" is not an e-mail address"},
      {"{" + contributors + R"(, "project": {"title": "P"}})",
       "p.json: project.samplingDesign: is missing"},
      {"{" + contributors +
           R"(, "project": {"title": "P", "samplingDesign": "random", "captureMethod": ["timeLapse"], "individualAnimals": true}})",
       "p.json: project.samplingDesign: \"random\" is not one of simpleRandom, systematicRandom, "
       "clusteredRandom, experimental, targeted, opportunistic"},
      {"{" + contributors +
           R"(, "project": {"title": "P", "samplingDesign": "targeted", "captureMethod": [], "individualAnimals": true}})",
       "p.json: project.captureMethod: needs at least 1 item"},
      {"{" + contributors +
           R"(, "project": {"title": "P", "samplingDesign": "targeted", "captureMethod": ["timeLapse", "timeLapse"], "individualAnimals": true}})",
       "p.json: project.captureMethod[1]: repeats \"timeLapse\""},
      {"{" + contributors +
           R"(, "project": {"title": "P", "samplingDesign": "targeted", "captureMethod": ["timeLapse"], "individualAnimals": "no"}})",
       "p.json: project.individualAnimals: must be true or false"},
      {"{" + contributors +
           R"(, "project": {"title": "P", "samplingDesign": "targeted", "captureMethod": ["timeLapse"], "individualAnimals": true, "observationLevel": ["media"]}})",
       "p.json: project.observationLevel: is written by velt-export; leave it out"},
      {"{" + contributors + ", " + project +
           R"(, "licenses": [{"name": "CC0-1.0", "scope": "data"}]})",
       "p.json: licenses: needs at least 2 items"},
      {"{" + contributors + ", " + project +
           R"(, "licenses": [{"name": "CC0-1.0", "scope": "data"}, {"name": "CC BY", "scope": "media"}]})",
       "p.json: licenses[1].name: \"CC BY\" is not a licence name such as CC0-1.0"},
      {"{" + contributors + ", " + project +
           R"(, "licenses": [{"name": "CC0-1.0", "scope": "data"}, {"name": "x", "path": "http://x", "scope": "media"}]})",
       "p.json: licenses[1]: give one of name and path"},
      {"{" + contributors + ", " + project + R"(, "name": "Hedgerow 2026"})",
       "p.json: name: \"Hedgerow 2026\" is not lowercase letters, digits and -._/"},
      {"{" + contributors + ", " + project + R"(, "created": "2026-01-01T00:00:00Z"})",
       "p.json: created: is written by velt-export; leave it out"},
      {"{" + contributors + ", " + project + R"(, "tittle": "x"})",
       "p.json: tittle: is not a member of a project file"},
      // Not U+FFFD in the package: the place of the stray byte.
      {"{" + contributors + ",\n  " + project + ",\n  \"title\": \"Hecken \xE9t\xE9\"}",
       "p.json:3:20: not UTF-8"},
  };
  for (const auto& c : cases) {
    Result<ProjectFile> p = ParseProjectFile("p.json", c.text);
    // ASSERT ends the test if a document is accepted, since there would be no error to read on the
    // next line. The streamed text tells which case it was.
    ASSERT_FALSE(p) << c.want;
    EXPECT_EQ(p.error().message, c.want);
  }
}

}  // namespace
}  // namespace velt::exporter
