// Builds the payload of an EXIF APP1 segment holding capture times, for test
// pictures and the sample card.
#pragma once

#include <string>

namespace velt::prep {

// "Exif\0\0" followed by a little-endian TIFF block whose IFD0 holds
// DateTime (when date_time is not empty) and a pointer to an Exif
// sub-directory holding DateTimeOriginal (when original is not empty).
// Each text is written as given plus a terminating NUL, so pass the 19
// characters "YYYY:MM:DD hh:mm:ss". The bytes are held in a string, as a
// prep::Segment takes them.
std::string ExifSegment(const std::string& original, const std::string& date_time = "");

}  // namespace velt::prep
