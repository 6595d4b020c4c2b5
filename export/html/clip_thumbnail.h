// The thumbnail of a video clip for the report: the frame the run reported
// as the clip's best, decoded from the clip itself. Functions without
// shared state; calls on different clips and thumbnail files need no
// coordination.
#pragma once

#include <cstdint>
#include <filesystem>

#include "base/error.h"
#include "prep/thumbnail.h"

namespace velt::exporter {

struct ClipThumbnail {
  prep::ThumbnailFile file = prep::ThumbnailFile::kMade;
  double time = 0;  // the frame's time in the clip, in seconds
};

// Makes the thumbnail of the frame numbered frame of the clip at clip
// (video::Clip::DecodeFrame, one decoder thread: the report makes several
// thumbnails at once) into the file at thumbnail, written as
// prep::WriteThumbnail writes one, with the JPEG comment "SOURCE frame N at
// US": SOURCE prep::SourceComment of the clip's size, modification time and
// its first and last MiB (a clip is not read whole for it), US the frame's
// time in microseconds. A thumbnail whose comment is that of the same
// frame of the same clip is kept (kUpToDate), its time read back from the
// comment, and the clip is not decoded.
// Errors: "stat CLIP: ..." and "read CLIP: ..." from the file system;
// "CLIP: no frame classified" for a frame below 0; "CLIP: frame N: WHAT"
// for a clip that cannot be opened or decoded there (video::Clip's
// messages, "no frame 40 (the clip has 40)"), or libjpeg's message; then
// no file is left behind. REQUIRES: thumbnail's folder exists.
Result<ClipThumbnail> UpdateClipThumbnail(const std::filesystem::path& clip, int64_t frame,
                                          const std::filesystem::path& thumbnail);

}  // namespace velt::exporter
