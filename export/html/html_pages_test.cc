/*
 * Builds one small report input, renders it with ReportPages and looks for exact fragments of HTML
 * in the result. The fixture fills input_ anew for each of its tests; a test may change that
 * input, then calls Pages() for the pages by name and searches their text, with Attributes()
 * pulling out link and image URLs in page order. Events and species refer to images by index into
 * input_.images, and the expected counts, orders and URLs follow from those indexes. Adding or
 * moving an image in SetUp therefore shifts numbers in many tests at once. The page name functions
 * are checked apart, without the fixture.
 */
#include "export/html/html_pages.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <set>

namespace velt::exporter {
namespace {

using std::chrono::sys_days;
using std::chrono::sys_seconds;
using namespace std::chrono_literals;

// A time on a day of one fixed month, in UTC. The parts are added without a range check, so hour
// 24 would give midnight of the next day.
sys_seconds At(int day, int hour, int minute = 0) {
  return sys_seconds(sys_days(2026y / 5 / day)) + std::chrono::hours(hour) +
         std::chrono::minutes(minute);
}

// A card of two cameras: cam1 with a trusted clock, "cam<2>" whose clock
// repeats one time. Classes: empty, deer, fox.
class ReportPagesTest : public ::testing::Test {
 protected:
  // Holds the five characters that need escaping in HTML text and quoted attributes: both angle
  // brackets, the ampersand and both quotes. It serves as part of the card's folder and as a file
  // name.
  static constexpr char kHostile[] = "<img src=x onerror=alert(1)>&\"q'";

  // Appends a classified image and returns its index. p takes one probability per class in the
  // order of input_.classes, "empty" first, as ReportPages requires.
  size_t Image(std::string folder, std::string name, std::optional<sys_seconds> t,
               std::string label, float p_animal, std::vector<float> p) {
    ReportImage image;
    image.file = folder + "/" + name;
    image.folder = folder;
    image.time = t;
    image.label = label;
    image.p_animal = p_animal;
    image.p = p;
    // The size before push_back is the index the image is about to get, so thumbs/4.jpg in an
    // expectation means input_.images[4]. Tests read page order from these numbers.
    image.picture_url = "../card/" + std::to_string(input_.images.size()) + ".jpg";
    image.thumbnail_url = "thumbs/" + std::to_string(input_.images.size()) + ".jpg";
    input_.images.push_back(image);
    return input_.images.size() - 1;
  }
  void Event(std::string label, std::string folder, size_t first, size_t best, int64_t images,
             std::optional<sys_seconds> start) {
    // Positional initialization in the member order of ReportEvent: first and best are both
    // size_t, so swapping them would still compile. animals is left at its default, nullopt.
    input_.events.push_back({label, folder, first, best, images, start});
  }

  void SetUp() override {
    input_.card = "/media/" + std::string(kHostile);
    input_.model_name = "demo <v1>";
    input_.threshold = 0.5f;
    input_.classes = {"empty", "deer", "fox"};
    const std::string cam2 = "cam<2>";
    // cam1: deer at day 1 08:00 (2 images) and day 3 20:00; an untimed deer; a fox.
    Image("cam1", "a.jpg", At(1, 8), "deer", 0.9f, {0.1f, 0.8f, 0.1f});
    // Scores higher than a.jpg, taken a minute earlier, so the event they form has first 0 but
    // best 1. That lets the tests tell an event's best image from its first.
    Image("cam1", "b.jpg", At(1, 8, 1), "deer", 0.95f, {0.05f, 0.9f, 0.05f});
    Image("cam1", "c.jpg", At(3, 20), "deer", 0.7f, {0.3f, 0.6f, 0.1f});
    Image("cam1", "d.jpg", std::nullopt, "deer", 0.8f, {0.2f, 0.7f, 0.1f});
    Image("cam1", std::string(kHostile) + ".jpg", At(2, 23), "fox", 0.99f, {0.01f, 0.02f, 0.97f});
    Image("cam1", "e1.jpg", At(2, 1), "empty", 0.3f, {0.7f, 0.2f, 0.1f});
    Image("cam1", "e2.jpg", At(2, 2), "empty", 0.45f, {0.55f, 0.4f, 0.05f});
    // cam<2>: repeated times; two deer events in file order.
    Image(cam2, "f.jpg", At(1, 0), "deer", 0.6f, {0.4f, 0.5f, 0.1f});
    Image(cam2, "g.jpg", At(1, 0), "empty", 0.1f, {0.9f, 0.05f, 0.05f});
    Image(cam2, "h.jpg", At(1, 0), "deer", 0.65f, {0.35f, 0.6f, 0.05f});
    // Index 10, filled by hand because Image() would set a p_animal and a thumbnail URL. An
    // unreadable picture has neither, and its label and probabilities stay empty too.
    ReportImage bad;
    bad.file = cam2 + "/broken.jpg";
    bad.folder = cam2;
    bad.error = "Not a JPEG file: starts with 0x3c <marker>";
    bad.picture_url = "../card/broken.jpg";
    input_.images.push_back(bad);

    // The events are listed out of time order on purpose: day 3, then the untimed one, then day 1.
    // A species page that kept the input order would fail its test.
    Event("deer", "cam1", 2, 2, 1, At(3, 20));
    Event("deer", "cam1", 3, 3, 1, std::nullopt);
    Event("deer", "cam1", 0, 1, 2, At(1, 8));
    Event("fox", "cam1", 4, 4, 1, At(2, 23));
    // Image 9 is listed before image 7 and both events start at the same time, so neither the
    // input order nor a sort by time gives the expected 7, 9; it takes the file order.
    Event("deer", cam2, 9, 9, 1, At(1, 0));
    Event("deer", cam2, 7, 7, 1, At(1, 0));
    // Positional again: label, class index, events, images, folders, first, last, best. Deer's 5
    // events hold images 0 to 3, 7 and 9, hence 6 images in 2 folders.
    input_.species = {{"deer", 1, 5, 6, 2, At(1, 0), At(3, 20), {1, 3, 0}},
                      {"fox", 2, 1, 1, 1, At(2, 23), At(2, 23), {4}}};
    input_.folders = {"cam1", cam2};  // byte order: '1' before '<'
    input_.unset_clock = {cam2};
    // Totals that must agree with the images above: 5, 6 and 8 are empty, 10 is unreadable and 3
    // is untimed. Image 10 has no time either but counts as unreadable only.
    input_.empty = 3;
    input_.unreadable = 1;
    input_.untimed = 1;
    input_.earliest = At(1, 0);
    input_.latest = At(3, 20);
  }

  // Renders input_ as it is at the moment of the call, so a test can change the input and call
  // again. The map orders the pages by name, whatever order ReportPages returned them in.
  std::map<std::string, std::string> Pages() {
    std::map<std::string, std::string> out;
    for (ReportPage& page : ReportPages(input_)) {
      // emplace keeps the first entry when a name repeats, so without this check a second page of
      // the same name would vanish unnoticed.
      EXPECT_TRUE(out.emplace(page.name, page.html).second) << "two pages named " << page.name;
    }
    return out;
  }

  ReportInput input_;
};

// The values of every attr="..." in html, in order.
std::vector<std::string> Attributes(const std::string& html, const std::string& attr) {
  std::vector<std::string> out;
  // The leading space keeps the search from matching the tail of a longer attribute name, such as
  // data-src for src.
  const std::string start = " " + attr + "=\"";
  for (size_t at = html.find(start); at != std::string::npos; at = html.find(start, at + 1)) {
    const size_t value = at + start.size();
    // The value ends at the next double quote, which works because quotes inside a value are
    // escaped. The text is returned still escaped; comparing it with raw URLs works as the
    // fixture's URLs hold nothing to escape.
    out.push_back(html.substr(value, html.find('"', value) - value));
  }
  return out;
}

TEST(ReportPageNamesTest, Cases) {
  EXPECT_EQ(SpeciesPageName(1, "deer"), "species-1-deer.html");
  // Each character that is no letter or digit becomes its own dash: "/" and the bracket after it
  // give two, and the dash at the end stays.
  EXPECT_EQ(SpeciesPageName(12, "Red Fox/<x>"), "species-12-red-fox--x-.html");
  // The accented letter is two bytes in UTF-8 and each byte gives a dash, so the slug works on
  // bytes and stays plain ASCII.
  EXPECT_EQ(SpeciesPageName(3, "R\xc3\xa9h"), "species-3-r--h.html");
  // Cutting the slug at 40 can make two long labels alike; the class index in front still keeps
  // their page names apart.
  EXPECT_EQ(SpeciesPageName(4, std::string(50, 'a')),
            "species-4-" + std::string(40, 'a') + ".html");
  EXPECT_EQ(FolderPageName(7), "folder-7.html");
}

TEST_F(ReportPagesTest, EveryPageAndEveryLinkLeadsToOneOfThem) {
  const std::map<std::string, std::string> pages = Pages();
  std::vector<std::string> names;
  for (const auto& [name, html] : pages) names.push_back(name);
  EXPECT_EQ(names,
            (std::vector<std::string>{"empty.html", "folder-1.html", "folder-2.html", "index.html",
                                      "species-1-deer.html", "species-2-fox.html"}));
  std::set<std::string> pictures, thumbnails;
  for (const ReportImage& image : input_.images) {
    pictures.insert(image.picture_url);
    // The unreadable image has no thumbnail. Leaving its empty URL out of the set makes an img
    // with an empty src fail the check below.
    if (!image.thumbnail_url.empty()) thumbnails.insert(image.thumbnail_url);
  }
  for (const auto& [name, html] : pages) {
    EXPECT_TRUE(
        html.starts_with("<!DOCTYPE html>\n<html lang=\"en\">\n<head>\n<meta charset=\"utf-8\">"));
    EXPECT_TRUE(html.ends_with("</html>\n"));
    EXPECT_EQ(html.find("<script"), std::string::npos) << name;
    // The SVG namespace name is the one absolute URL expected. The two positions are equal when it
    // is the first match, and also when a page has neither, as both are then npos.
    EXPECT_EQ(html.find("http://"), html.find("http://www.w3.org/2000/svg")) << name;
    EXPECT_EQ(html.find("https:"), std::string::npos) << name;
    for (const std::string& href : Attributes(html, "href")) {
      EXPECT_TRUE(pages.contains(href) || pictures.contains(href)) << name << ": " << href;
    }
    for (const std::string& src : Attributes(html, "src")) {
      EXPECT_TRUE(thumbnails.contains(src)) << name << ": " << src;
    }
  }
}

TEST_F(ReportPagesTest, TextFromTheCardIsEscapedEverywhere) {
  const std::string escaped = "&lt;img src=x onerror=alert(1)&gt;&amp;&quot;q&#39;";
  for (const auto& [name, html] : Pages()) {
    // A real thumbnail has a quote after src=, so this matches just the file name or card folder
    // written out raw.
    EXPECT_EQ(html.find("<img src=x"), std::string::npos) << name;
    EXPECT_EQ(html.find("cam<2>"), std::string::npos) << name;
    EXPECT_EQ(html.find("demo <v1>"), std::string::npos) << name;
    EXPECT_EQ(html.find("<marker>"), std::string::npos) << name;
    EXPECT_NE(html.find("/media/" + escaped), std::string::npos) << name;  // the header
  }
  const std::map<std::string, std::string> pages = Pages();
  // The break hint after the slash is markup added around the escaped name, so it must come out as
  // a real tag. The alt text checked next has the same name without it.
  EXPECT_NE(pages.at("species-2-fox.html").find(">cam1/<wbr>" + escaped + ".jpg</span>"),
            std::string::npos);
  EXPECT_NE(pages.at("species-2-fox.html").find("alt=\"cam1/" + escaped + ".jpg\""),
            std::string::npos);
  EXPECT_NE(pages.at("index.html").find("Not a JPEG file: starts with 0x3c &lt;marker&gt;"),
            std::string::npos);
  EXPECT_NE(pages.at("index.html").find("model demo &lt;v1&gt;"), std::string::npos);
}

TEST_F(ReportPagesTest, TheOverviewIsVeltsSummary) {
  // Copies the page, because the map from Pages() is a temporary; a reference obtained through
  // at() would dangle after this statement.
  const std::string html = Pages().at("index.html");
  // The 11 include the unreadable picture: 7 with an animal, 3 empty and 1 that could not be read.
  EXPECT_NE(html.find("<p>11 images in 2 folders, 2026-05-01 .. 2026-05-03</p>"),
            std::string::npos);
  EXPECT_NE(html.find("<p>animal in 7 images, empty 3 (animal = 1 - p_empty &gt;= 0.50)"),
            std::string::npos);
  // deer: 5 events, 6 images, 2 folders, its dates and its three best
  // images in the given order with their deer probability.
  const size_t deer = html.find(
      "species-1-deer.html\">deer</a></td><td class=\"n\">5</td><td class=\"n\">6"
      "</td><td class=\"n\">2</td><td>2026-05-01 .. 2026-05-03</td>");
  ASSERT_NE(deer, std::string::npos) << html;
  // Searching from the deer row on skips earlier matches. The deer probabilities of images 1, 3
  // and 0 are 0.90, 0.70 and 0.80, so the order b, d, a holds only if the page keeps the given
  // list and does not sort it again.
  const size_t b = html.find("thumbs/1.jpg", deer), d = html.find("thumbs/3.jpg", deer),
               a = html.find("thumbs/0.jpg", deer),
               fox = html.find("species-2-fox.html\">fox", deer);
  EXPECT_LT(b, d);
  EXPECT_LT(d, a);
  EXPECT_LT(a, fox);
  // 0.90 is b.jpg's deer probability; its p_animal of 0.95 would be the wrong number here.
  EXPECT_NE(html.find("<figcaption>0.90</figcaption>", deer), std::string::npos);
  // The notes.
  EXPECT_NE(
      html.find("camera clock looks unset (times repeat) in 1 folder, events there use file order: "
                "<a href=\"folder-2.html\">cam&lt;2&gt;</a>"),
      std::string::npos);
  EXPECT_NE(html.find("<li>1 image has no camera time (events use file order)</li>"),
            std::string::npos);
  EXPECT_NE(html.find("<li>1 image could not be read:"), std::string::npos);
}

TEST_F(ReportPagesTest, TheBestImagesSayWhereTheyAre) {
  const std::string html = Pages().at("index.html");
  // deer's best: cam1/b.jpg, its folder's page and the picture itself.
  EXPECT_NE(
      html.find("<p class=\"place\"><a href=\"folder-1.html\">cam1</a><br><span class=\"file\">"
                "<a href=\"../card/1.jpg\">b.jpg</a></span></p><figcaption>0.90</figcaption>"),
      std::string::npos)
      << html;
  EXPECT_NE(
      html.find(
          "<a href=\"folder-1.html\">cam1</a><br><span class=\"file\"><a href=\"../card/4.jpg\">"
          "&lt;img src=x onerror=alert(1)&gt;&amp;&quot;q&#39;.jpg</a>"),
      std::string::npos);
}

TEST_F(ReportPagesTest, ATitleStandsForTheCard) {
  input_.title = "north, south";
  for (const auto& [name, html] : Pages()) {
    EXPECT_NE(html.find("velt report: north, south</span>"), std::string::npos) << name;
    // The title has to replace the card's folder everywhere, not just in the header, so the path
    // may not turn up in any page.
    EXPECT_EQ(html.find("/media/"), std::string::npos) << name;
  }
  EXPECT_NE(Pages().at("index.html").find("<title>north, south - velt report</title>"),
            std::string::npos);
}

TEST_F(ReportPagesTest, ASpeciesPageShowsEachEventsBestImageInTimeOrderPerCamera) {
  const std::string html = Pages().at("species-1-deer.html");
  const size_t cam1 = html.find(">cam1</a>"), cam2 = html.find(">cam&lt;2&gt;</a>");
  ASSERT_NE(cam1, std::string::npos);
  ASSERT_NE(cam2, std::string::npos);
  // cam1's events by time, the untimed one last; cam<2>'s clock is unset,
  // so its events go in file order (7 before 9), under the note.
  const size_t note = html.find("class=\"note\"");
  EXPECT_LT(cam1, cam2);
  EXPECT_LT(cam2, note);
  // One thumbnail per event, its best image: the event of images 0 and 1 shows thumbs/1.jpg, and
  // thumbs/0.jpg does not appear although it is among the species' best.
  const std::vector<std::string> shown = Attributes(html, "src");
  EXPECT_EQ(shown, (std::vector<std::string>{"thumbs/1.jpg", "thumbs/2.jpg", "thumbs/3.jpg",
                                             "thumbs/7.jpg", "thumbs/9.jpg"}));
  const std::vector<std::string> links = Attributes(html, "href");
  EXPECT_NE(std::find(links.begin(), links.end(), "../card/1.jpg"), links.end());
  // The time is that of the best image, 08:01, not the event's start at 08:00. "2 images" counts
  // the event, while the probabilities are the image's own, with "empty" left out.
  EXPECT_NE(
      html.find(
          "<b>2026-05-01 08:01:00</b><br><span class=\"file\">cam1/<wbr>b.jpg</span><br>2 images"
          " \u00b7 p_animal 0.95<br>deer 0.90 \u00b7 fox 0.05</figcaption>"),
      std::string::npos)
      << html;
  EXPECT_NE(html.find("<b>no camera time</b>"), std::string::npos);
}

TEST_F(ReportPagesTest, TheEmptyPageGoesByPAnimalHighestFirst) {
  const std::string html = Pages().at("empty.html");
  // p_animal 0.45, 0.30 and 0.10. Image 8 is from the other camera, so the order runs across
  // folders.
  EXPECT_EQ(Attributes(html, "src"),
            (std::vector<std::string>{"thumbs/6.jpg", "thumbs/5.jpg", "thumbs/8.jpg"}));
  EXPECT_NE(html.find("The 3 images labelled empty (p_animal below 0.50)"), std::string::npos);
}

TEST_F(ReportPagesTest, ManyEmptyImagesShowThumbnailsOfTheLikeliestOnly) {
  // Adds 502 images at indexes 11 to 512 with p_animal up to 0.0501, below the fixture's three
  // empty ones at 0.10 and more. Of 505 in all, 500 get thumbnails: those three and z501 down to
  // z5.
  for (size_t n = 0; n < kEmptyThumbnails + 2; ++n) {
    // p_animal rises with n, so the last ones come first.
    const float p = 0.0001f * static_cast<float>(n);
    Image("cam1", "z" + std::to_string(n) + ".jpg", std::nullopt, "empty", p, {1 - p, p, 0});
  }
  const std::string html = Pages().at("empty.html");
  const std::vector<std::string> shown = Attributes(html, "src");
  ASSERT_EQ(shown.size(), kEmptyThumbnails);
  EXPECT_EQ(shown.front(), "thumbs/6.jpg");  // p_animal 0.45
  // z4 to z0 are left over. input_.empty still says 3, so this 5 has to come from the images
  // themselves.
  EXPECT_NE(html.find("<h2>The other 5</h2>"), std::string::npos);
  // The rest as a table without pictures, down to z0 at 0.
  const size_t table = html.find("<table>");
  ASSERT_NE(table, std::string::npos);
  EXPECT_EQ(html.find("<img", table), std::string::npos);
  EXPECT_NE(html.find("../card/11.jpg\">cam1/<wbr>z0.jpg</a>", table), std::string::npos);

  const std::vector<size_t> wanted = ThumbnailImages(input_);
  // The binary searches below need ascending order. Equal neighbours would pass here, but the size
  // check catches them: images 1, 3 and 4 are best of both an event and a species and must count
  // once.
  EXPECT_TRUE(std::is_sorted(wanted.begin(), wanted.end()));
  // Events' and species' best images (0 1 2 3 4 7 9) and the shown empty ones.
  EXPECT_EQ(wanted.size(), 7 + kEmptyThumbnails);
  EXPECT_FALSE(std::binary_search(wanted.begin(), wanted.end(), size_t{11}));  // z0
  EXPECT_TRUE(std::binary_search(wanted.begin(), wanted.end(), size_t{6}));
}

TEST_F(ReportPagesTest, FolderPagesChartTheirEvents) {
  const std::map<std::string, std::string> pages = Pages();
  const std::string cam1 = pages.at("folder-1.html");
  EXPECT_NE(cam1.find("<h1>cam1</h1>\n<p>7 images: animal in 5, empty 2; 4 events.</p>"),
            std::string::npos)
      << cam1;
  EXPECT_EQ(cam1.find("class=\"note\""), std::string::npos);
  // The charts count events by their start: the two deer images after 08:00 are one event, so the
  // bar says 1.
  EXPECT_NE(cam1.find("<title>08:00-08:59: 1</title>"), std::string::npos);
  EXPECT_NE(cam1.find("<title>20:00-20:59: 1</title>"), std::string::npos);
  EXPECT_NE(cam1.find("<title>23:00-23:59: 1</title>"), std::string::npos);
  // The fox alone makes this 1; the two empty images of the same day belong to no event.
  EXPECT_NE(cam1.find("<title>2026-05-02: 1</title>"), std::string::npos);
  EXPECT_NE(cam1.find("1 event has no camera time and is not in the charts."), std::string::npos);
  // The row covers this folder, not the whole card: 3 of deer's 5 events, with 1 + 1 + 2 images.
  EXPECT_NE(
      cam1.find("species-1-deer.html\">deer</a></td><td class=\"n\">3</td><td class=\"n\">4</td>"),
      std::string::npos);

  const std::string cam2 = pages.at("folder-2.html");
  EXPECT_NE(cam2.find("4 images: animal in 2, empty 1, 1 could not be read; 2 events."),
            std::string::npos);
  EXPECT_NE(cam2.find("class=\"note\">The camera clock of cam&lt;2&gt; looks unset"),
            std::string::npos);
  // Its repeated times are no hours of the day: the note stands in for the charts.
  EXPECT_EQ(cam2.find("class=\"chart\""), std::string::npos);
  EXPECT_NE(cam2.find("<p class=\"muted\">Not charted: the camera clock looks unset"),
            std::string::npos);
}

TEST_F(ReportPagesTest, APictureWithoutThumbnailStillLinksToTheOriginal) {
  // Image 4 is the fox's single event, so its species page is left without any img.
  input_.images[4].thumbnail_url.clear();
  const std::string html = Pages().at("species-2-fox.html");
  EXPECT_TRUE(Attributes(html, "src").empty());
  EXPECT_NE(html.find("<a href=\"../card/4.jpg\" title=\"cam1/&lt;img src=x"), std::string::npos);
  EXPECT_NE(html.find("\"><span class=\"none\">no thumbnail</span></a>"), std::string::npos);
}

// Without boxes and clips no page carries their parts, style rules included.
TEST_F(ReportPagesTest, NoMarksWithoutBoxesOrClips) {
  for (const auto& [name, html] : Pages()) {
    EXPECT_EQ(html.find(std::string(kMarksStyle)), std::string::npos) << name;
    EXPECT_EQ(html.find("class=\"shot\""), std::string::npos) << name;
    EXPECT_EQ(html.find("animals counted"), std::string::npos) << name;
    EXPECT_EQ(html.find(">animals<"), std::string::npos) << name;
  }
}

TEST_F(ReportPagesTest, CountedAnimalsShowOnThePages) {
  input_.counted = true;
  input_.images[1].boxes = {{0, "deer", 0.9f, 0.1, 0.1, 0.2, 0.2},
                            {0, "deer", 0.8f, 0.5, 0.5, 0.2, 0.2}};
  input_.images[1].animals = 2;
  input_.images[4].animals = 0;  // a fox the detector missed
  // The event of image 1 gets 2 and the others 1, which gives deer 1 + 1 + 2 + 1 + 1 = 6, fox 1
  // and 7 in all. The totals below are set by hand and must match these sums.
  for (ReportEvent& e : input_.events) e.animals = e.best == 1 ? 2 : 1;
  input_.species[0].animals = 6;
  input_.species[1].animals = 1;
  input_.animals = 7;
  const std::map<std::string, std::string> pages = Pages();
  for (const auto& [name, html] : pages) {
    EXPECT_NE(html.find(std::string(kMarksStyle)), std::string::npos) << name;
  }
  // A reference is fine here because pages is a named map that outlives it.
  const std::string& index = pages.at("index.html");
  EXPECT_NE(index.find("<p>animals counted: 7 in 6 events (the most animal boxes in one picture "
                       "of each)</p>"),
            std::string::npos);
  EXPECT_NE(index.find("<th class=\"n\">images</th><th class=\"n\">animals</th><th class=\"n\">"
                       "folders</th>"),
            std::string::npos);
  EXPECT_NE(index.find("deer</a></td><td class=\"n\">5</td><td class=\"n\">6</td><td "
                       "class=\"n\">6</td><td class=\"n\">2</td>"),
            std::string::npos);
  const std::string& deer = pages.at("species-1-deer.html");
  EXPECT_NE(deer.find("in 2 folders, 2026-05-01 .. 2026-05-03, 6 animals counted."),
            std::string::npos);
  // b.jpg with its boxes and its count over the thumbnail, its event's count below.
  EXPECT_NE(deer.find("<span class=\"shot\"><img src=\"thumbs/1.jpg\""), std::string::npos);
  EXPECT_NE(deer.find("<span class=\"count\">2 animals</span></span></a>"), std::string::npos);
  // This 2 comes from the event, the one over the thumbnail from the image. The other deer images
  // have no count of their own, yet their captions still say "1 animal".
  EXPECT_NE(deer.find("<br>2 images \u00b7 2 animals \u00b7 p_animal 0.95"), std::string::npos);
  EXPECT_NE(deer.find("<br>1 image \u00b7 1 animal \u00b7 p_animal"), std::string::npos);
  // No count of 0 over the fox.
  EXPECT_EQ(pages.at("species-2-fox.html").find("class=\"count\""), std::string::npos);
  const std::string& cam1 = pages.at("folder-1.html");
  // cam1's four events sum to 1 + 1 + 2 + 1 = 5 animals; its deer row below leaves out the fox and
  // shows 4.
  EXPECT_NE(cam1.find("<p>7 images: animal in 5, empty 2; 4 events, 5 animals counted.</p>"),
            std::string::npos)
      << cam1;
  EXPECT_NE(cam1.find("deer</a></td><td class=\"n\">3</td><td class=\"n\">4</td><td "
                      "class=\"n\">4</td></tr>"),
            std::string::npos);
}

TEST_F(ReportPagesTest, AClipShowsItsFrameStripAndLink) {
  ReportClip clip;
  clip.best_frame = 20;
  clip.frame_time = 2.0;
  clip.duration = 4;
  // frames and frame_p_animal run in parallel: frame 20 is third in the one and has 0.99, the
  // highest score, in the other, which agrees with best_frame and the image's own p_animal.
  clip.frames = {0, 10, 20, 30, 39};
  clip.frame_p_animal = {0.1f, 0.2f, 0.99f, 0.3f, 0.0f};
  input_.images[4].clip = clip;
  input_.clips = 1;
  std::map<std::string, std::string> pages = Pages();
  // A clip is counted apart from the pictures, so 11 becomes 10 and 1, and cam1's 7 becomes 6 and
  // 1. The clip still counts among the 5 with an animal.
  EXPECT_NE(pages.at("index.html").find("<p>10 images and 1 clip in 2 folders,"),
            std::string::npos);
  EXPECT_NE(pages.at("folder-1.html").find("<p>6 images and 1 clip: animal in 5"),
            std::string::npos);
  std::string fox = pages.at("species-2-fox.html");
  EXPECT_NE(fox.find("<img src=\"thumbs/4.jpg\""), std::string::npos);
  EXPECT_NE(fox.find("<span class=\"cliptime\">clip 2.0 s</span></span></a>"), std::string::npos);
  EXPECT_NE(fox.find("<br><a href=\"../card/4.jpg\">clip</a>, frame 20 at 2.0 s of 4.0 s<svg "
                     "class=\"strip\""),
            std::string::npos)
      << fox;
  // The strip is inline SVG, so the thumbnail stays the one src on the page.
  EXPECT_EQ(Attributes(fox, "src"), std::vector<std::string>{"thumbs/4.jpg"});

  // Not decoded: its placeholder, still linking the clip.
  input_.images[4].thumbnail_url.clear();
  // Without a frame time the label over the picture shrinks to "clip" and the caption drops "at
  // 2.0 s", but the frame number and the duration remain.
  input_.images[4].clip->frame_time.reset();
  fox = Pages().at("species-2-fox.html");
  EXPECT_NE(fox.find("<span class=\"shot\"><span class=\"none\">clip: frame not decoded</span>"
                     "<span class=\"cliptime\">clip</span></span></a>"),
            std::string::npos)
      << fox;
  EXPECT_NE(fox.find("clip</a>, frame 20 of 4.0 s<svg"), std::string::npos);
}

TEST_F(ReportPagesTest, NoAnimalsNoTimes) {
  // The images keep their labels and times. The texts expected below must therefore follow the
  // species, the events and the earliest and latest times, not a fresh look at the images.
  input_.species.clear();
  input_.events.clear();
  input_.earliest.reset();
  input_.latest.reset();
  const std::map<std::string, std::string> pages = Pages();
  EXPECT_NE(pages.at("index.html").find("in 2 folders, no camera times</p>"), std::string::npos);
  EXPECT_NE(pages.at("index.html").find("<p>No animals found.</p>"), std::string::npos);
  EXPECT_NE(pages.at("folder-1.html").find("No event has a camera time."), std::string::npos);
  // "deer" is still in input_.classes; a species page exists for an entry in species, not for a
  // class of the model.
  EXPECT_FALSE(pages.contains("species-1-deer.html"));
}

}  // namespace
}  // namespace velt::exporter
