// Where a picture lands in a model's frame: the size it is resized to, the
// offset of that resized picture in the frame, and the gains that map frame
// coordinates back to the picture. One definition for prep, which makes the
// frame, and for the detections, which map boxes back. Pure; thread-safe.
#pragma once

#include <cstdint>

#include "model/model_io.h"

namespace velt::model {

struct Placement {
  // The picture is resized to resized_w x resized_h and its top-left pixel
  // put at (x, y) of the frame; x and y are negative when the frame shows
  // only the middle of it (a centre crop). Frame pixels outside the resized
  // picture are padding.
  int64_t resized_w = 0, resized_h = 0;
  int64_t x = 0, y = 0;
  // Picture coordinate = (frame coordinate - x) / gain_x, likewise y.
  double gain_x = 1, gain_y = 1;
};

// The placement of a w x h picture (w, h >= 1) in a frame of fw x fh:
//  - letterbox: r = min(fw / w, fh / h) (above 1 for small pictures); the
//    resized size is (round(w r), round(h r)), rounding halves to even; the
//    padding dw = (fw - resized_w) / 2 is split as x = round(dw - 0.1) on
//    the left (likewise y = round(dh - 0.1) at the top); gains r. The full
//    frame is padded, not only to a multiple of the network's stride.
//  - stretch: resized to fw x fh, at (0, 0); gains fw / w and fh / h.
//  - centre crop: the shorter side becomes s = floor(min(fw, fh) /
//    crop_fraction), the longer one floor(s x longer / shorter), each at
//    least the frame's side; the frame
//    cuts out the middle, x = -round((resized_w - fw) / 2) (halves to even),
//    likewise y; gains resized / picture size.
// REQUIRES: in.resize is not kCropBox (that frame has its own path, and no
// detector takes it).
Placement PlaceInFrame(const ModelInput& in, int64_t w, int64_t h);

}  // namespace velt::model
