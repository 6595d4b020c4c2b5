// The methods of the annotation file model that need no I/O. Pure functions.
#include "datafile/data_file.h"

namespace velt::datafile {

bool Segment::HasFilterLabel(std::string_view filter) const {
  for (const Label& l : labels) {
    if (l.filter == filter) return true;
  }
  return false;
}

}  // namespace velt::datafile
