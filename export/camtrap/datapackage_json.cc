// datapackage.json of a Camtrap DP package.
#include "export/camtrap/datapackage_json.h"

#include <cstdio>
#include <utility>
#include <vector>

#include "results/summary.h"

namespace velt::exporter {
namespace {

using json::Member;
using json::Value;

// Shared by the profile and the three table schemas, so that they name the same version. The test
// spells it out again and must be changed along with it.
const std::string kSchemaBase = "https://raw.githubusercontent.com/tdwg/camtrap-dp/1.0.2/";

Value Text(std::string s) { return Value::String(std::move(s)); }

Value Strings(const std::vector<std::string>& items) {
  std::vector<Value> values;
  values.reserve(items.size());
  for (const std::string& s : items) values.push_back(Text(s));
  return Value::Array(std::move(values));
}

// The project member with velt's note after the given description, and the
// observation levels the tables hold.
Value Project(const Value& given, const PackageFacts& facts) {
  std::string description;
  if (const Value* d = given.Find("description")) description = d->text;
  char threshold[16];
  // Four significant digits hide the float's binary tail: 0.2f prints as 0.2 and not as
  // 0.200000003. Even with a sign and an exponent the text fits in 16 bytes.
  std::snprintf(threshold, sizeof threshold, "%.4g", static_cast<double>(facts.threshold));
  const std::string media_level = facts.boxes ? "one per box at or above the threshold, else "
                                                "one per image"
                                              : "one per image";
  // The limits are taken from the results code as text, so the note follows them when they change;
  // the test expects 120 s and 3 images.
  std::string note = "Classified by velt with the model " + facts.classified_by + " at threshold " +
                     threshold + ". Media-level observations: " + media_level +
                     ". Event-level observations: "
                     "images of one label in one folder, each taken at most " +
                     results::EventGapText() +
                     " after the one before (where the folder's camera clock looks unset: at "
                     "most " +
                     results::EventPlacesText() + " images apart in the card's order).";
  // With a visit gap the events are built by another rule, so the whole note is replaced and not
  // extended. A change to the shared opening has to be made in both texts.
  if (!facts.visit_gap.empty()) {
    note = "Classified by velt with the model " + facts.classified_by + " at threshold " +
           threshold + ". Media-level observations: " + media_level +
           ". Event-level observations: visits, the "
           "images of one deployment of any label, each taken at most " +
           facts.visit_gap +
           " after the one before; labelled by the class with the largest probability summed "
           "over the visit's images not labelled empty (equal sums: the class most probable in "
           "a single image, then the class listed first), with one more observation for each "
           "other class that labels at least two of its images; a visit of empty images is "
           "blank.";
  }
  std::vector<Member> members;
  // The given description is skipped because the merged one is added below; copying it too would
  // put the same member in the object twice.
  for (const Member& p : given.members) {
    if (p.name != "description") members.push_back(p);
  }
  // A given description comes first, with a blank line before the note. Without one the note
  // stands alone, with no leading break.
  members.push_back(
      Member{"description", Text(description.empty() ? note : description + "\n\n" + note)});
  members.push_back(Member{"observationLevel",
                           facts.has_events ? Strings({"media", "event"}) : Strings({"media"})});
  return Value::Object(std::move(members));
}

Value Resources() {
  std::vector<Value> resources;
  // The paths are bare file names, so the CSV files must lie beside datapackage.json under exactly
  // these names.
  for (std::string table : {"deployments", "media", "observations"}) {
    resources.push_back(Value::Object({
        Member{"name", Text(table)},
        Member{"path", Text(table + ".csv")},
        Member{"profile", Text("tabular-data-resource")},
        Member{"format", Text("csv")},
        Member{"mediatype", Text("text/csv")},
        Member{"encoding", Text("utf-8")},
        Member{"schema", Text(kSchemaBase + table + "-table-schema.json")},
    }));
  }
  return Value::Array(std::move(resources));
}

// GeoJSON puts longitude before latitude, so position takes them in that order.
Value Spatial(const DeploymentExtent& e) {
  auto position = [](double lon, double lat) {
    return Value::Array({Value::Number(lon), Value::Number(lat)});
  };
  // Exact comparison works because the bounds are copies of the values given to Add: one place,
  // even with several deployments, leaves them equal and gives a Point.
  if (e.south == e.north && e.west == e.east) {
    return Value::Object(
        {Member{"type", Text("Point")}, Member{"coordinates", position(e.west, e.south)}});
  }
  // Runs anticlockwise from the south-west corner and repeats it at the end, since a GeoJSON ring
  // must be closed.
  Value ring =
      Value::Array({position(e.west, e.south), position(e.east, e.south), position(e.east, e.north),
                    position(e.west, e.north), position(e.west, e.south)});
  // A polygon's coordinates are a list of rings, hence the extra array around this one.
  return Value::Object(
      {Member{"type", Text("Polygon")}, Member{"coordinates", Value::Array({std::move(ring)})}});
}

// The map's order sorts the output by scientific name. A null taxon stands for a label without a
// name entry and gives the name alone.
Value Taxonomic(const std::map<std::string, const Taxon*>& taxa) {
  std::vector<Value> taxonomic;
  for (const auto& [scientific_name, taxon] : taxa) {
    std::vector<Member> t{Member{"scientificName", Text(scientific_name)}};
    if (taxon != nullptr) {
      // Empty values are left out and not written as empty strings, here and for the ID and
      // vernacular names.
      if (!taxon->taxon_rank.empty()) t.push_back(Member{"taxonRank", Text(taxon->taxon_rank)});
      if (!taxon->taxon_id.empty()) t.push_back(Member{"taxonID", Text(taxon->taxon_id)});
      if (!taxon->vernacular_names.empty()) {
        std::vector<Member> v;
        v.reserve(taxon->vernacular_names.size());
        for (const auto& [language, text] : taxon->vernacular_names)
          v.push_back(Member{language, Text(text)});
        t.push_back(Member{"vernacularNames", Value::Object(std::move(v))});
      }
    }
    taxonomic.push_back(Value::Object(std::move(t)));
  }
  return Value::Array(std::move(taxonomic));
}

}  // namespace

void DeploymentExtent::Add(const ZonedTime& start, const ZonedTime& end, double latitude,
                           double longitude) {
  // Compares instants, not wall clocks, because the offsets differ: 00:00+01:00 is earlier than
  // 23:30Z of the day before. The value kept still has its own offset.
  if (!first_start || start.Instant() < first_start->Instant()) first_start = start;
  if (!last_end || end.Instant() > last_end->Instant()) last_end = end;
  // Until any is set the bounds hold no real value, so the first deployment sets all four. The
  // flag must therefore change last.
  if (!any || latitude < south) south = latitude;
  if (!any || latitude > north) north = latitude;
  if (!any || longitude < west) west = longitude;
  if (!any || longitude > east) east = longitude;
  any = true;
}

// Requires that facts.extent has had at least one Add, since both of its times are dereferenced
// below. The project's own members are kept, and the derived ones follow them.
json::Value DatapackageJson(const ProjectFile& project, const PackageFacts& facts) {
  std::vector<Member> members = project.package.members;
  for (Member& m : members) {
    // Rewritten in place, so the member keeps its position; a package without one does not gain
    // it.
    if (m.name == "project") m.value = Project(m.value, facts);
  }
  members.push_back(Member{"profile", Text(kSchemaBase + "camtrap-dp-profile.json")});
  members.push_back(Member{"created", Text(FormatUtc(facts.created))});
  members.push_back(Member{"resources", Resources()});
  members.push_back(Member{"spatial", Spatial(facts.extent)});
  // The first ten characters are the date as YYYY-MM-DD at the deployment's own offset, which can
  // differ from the UTC date.
  members.push_back(Member{
      "temporal", Value::Object({
                      Member{"start", Text(FormatZoned(*facts.extent.first_start).substr(0, 10))},
                      Member{"end", Text(FormatZoned(*facts.extent.last_end).substr(0, 10))},
                  })});
  members.push_back(Member{"taxonomic", Taxonomic(facts.taxa)});
  return Value::Object(std::move(members));
}

}  // namespace velt::exporter
