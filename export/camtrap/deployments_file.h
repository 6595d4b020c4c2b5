// The deployments file of velt-export camtrap-dp: one row per camera
// folder of the run, filled in by a person (where the camera stood, its
// clock's UTC offset, optional details), and the template that starts one.
// Pure functions; safe to call from any thread.
#pragma once

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "base/error.h"
#include "export/common/zoned_time.h"

namespace velt::exporter {

// One row: a folder of a deployment of the package. Rows that share a
// deploymentID are the folders of one camera (a card's 100RECNX and
// 101RECNX): one deployment.
struct DeploymentSettings {
  int64_t line = 0;
  std::string folder;         // the run's folder text it names
  std::string deployment_id;  // as given, else DefaultDeploymentId(folder)
  std::string latitude;       // decimal degrees as given (checked to -90..90)
  std::string longitude;      // decimal degrees as given (checked to -180..180)
  double latitude_value = 0;
  double longitude_value = 0;
  int offset_minutes = 0;  // the camera clock's UTC offset
  // deploymentStart / deploymentEnd when given; a date alone starts at
  // 00:00:00 and ends at 23:59:59 of that day; without a zone of their own
  // they take the row's offset.
  std::optional<ZonedTime> start, end;
  // The other deployments columns of Camtrap DP that the row fills, by
  // name, in the table's form ("true"/"false" for booleans).
  std::map<std::string, std::string> columns;
  // Every cell as written, by column name; for the template.
  std::map<std::string, std::string> written;
};

struct DeploymentsFile {
  std::vector<DeploymentSettings> rows;      // in file order
  std::vector<std::string> missing_folders;  // folders of the run without a row, in run order
  // UserTable::FormulaWarning of each text cell (columns that are neither
  // numbers, booleans, times nor offsets), in file order.
  std::vector<std::string> warnings;
};

// The deploymentID of a folder without one: the folder with "/"
// separators ("DCIM/100MEDIA"), "root" for the card's own folder ".".
std::string DefaultDeploymentId(std::string_view folder);

// Parses a deployments file (name leads every message). Columns, by header
// name in any order: folder, latitude, longitude and utcOffset are
// required; deploymentID, deploymentStart, deploymentEnd and the optional
// deployments columns of Camtrap DP (locationID, locationName,
// coordinateUncertainty, setupBy, cameraID, cameraModel, cameraDelay,
// cameraHeight, cameraDepth, cameraTilt, cameraHeading, detectionDistance,
// timestampIssues, baitUse, featureType, habitat, deploymentGroups,
// deploymentTags, deploymentComments) may be there. Each cell is checked
// against its column's type and range; a folder must be one of folders (the
// run's, "/" and "\" alike); rows sharing a deploymentID must agree on
// latitude, longitude and utcOffset. Errors read "NAME:LINE:COLUMN: what"
// ("deployments.csv:3:2: latitude 91 is not between -90 and 90",
// "d.csv:3:2: latitude 51 of deploymentID \"a\" is not line 2's 50"), or
// "NAME:LINE: what" for a missing column.
Result<DeploymentsFile> ParseDeploymentsFile(std::string_view name, std::string_view text,
                                             const std::vector<std::string>& folders);

// A deployments file to fill in: a byte order mark (so that spreadsheets
// read it as UTF-8), the header of every column, then one row per folder in
// the given order: the cells of existing's row for that folder where it has
// one, else the folder and its default deploymentID.
std::string DeploymentsTemplate(const std::vector<std::string>& folders,
                                const DeploymentsFile* existing);

}  // namespace velt::exporter
