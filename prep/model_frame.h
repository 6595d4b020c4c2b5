// The frame that a model's description asks for, made from a JPEG file's
// bytes: RGB (or red and green) from libjpeg's own colour conversion,
// placed by a letterbox, a stretch or a centre crop with the bilinear
// resampler, as uint8 or float32 samples in NCHW or NHWC order. The crop
// box frame of red and green goes the way LoadInto makes it. Pure; calls
// on different buffers need no coordination.
#pragma once

#include <cstdint>
#include <span>

#include "base/error.h"
#include "model/model_io.h"
#include "prep/prep.h"

namespace velt::prep {

// Decodes a whole JPEG file and writes the frame `in` describes into frame,
// every byte of it on success (on failure the frame holds whatever part was
// made). The frame, in.width x in.height x channels samples:
//  - the picture is placed by model::PlaceInFrame; frame pixels outside the
//    resized picture take in.pad in every channel (letterbox only);
//  - each sample is prep::LinearTaps' bilinear mix of the decoded RGB
//    picture (libjpeg's RGB: smooth chroma upsampling, integer IDCT), red
//    first; planes rg keep red and green;
//  - float32 samples are (v * in.scale - in.mean[c]) / in.std[c] in float,
//    uint8 samples are v;
//  - NCHW: channel planes one after the other; NHWC: channels interleaved.
// A description of the crop box (in.resize kCropBox) is LoadInto's frame.
//
// Only the samples the taps read are made: gray and YCbCr pictures of the
// common layouts are decoded to their raw planes and the picked samples
// upsampled and converted there (DecodeRgbColumns); others through
// libjpeg's RGB rows. Large float frames (4 MB and more) are written with
// streaming stores, past the caches.
//
// Memory besides the frame, flat in the number of pictures: libjpeg's state
// (for a progressive file its coefficients of the whole picture, 2 bytes a
// sample, as every decode of such a file holds), two bands of raw planes
// (48 bytes a picture column for 4:2:0, 192 at most) or one batch of 16
// RGB rows (48 bytes a column, 112 for CMYK), 2 bytes a picture row, about
// 200 bytes a frame column (taps, picked columns and samples, sums) and 24
// a frame row: 419 KB measured for a 1280 x 1280 frame of a 4000 x 3000
// 4:2:0 picture (letterbox_bench).
//
// Errors: the decoder's message, as LoadInto's.
// REQUIRES: frame.size() == in.FrameBytes(); in as model::ReadModelIo
// accepts it.
Result<PictureSize> MakeFrame(std::span<const uint8_t> data, const model::ModelInput& in,
                              std::span<uint8_t> frame);

// MakeFrame for a picture already decoded to RGB (a video frame): width x
// height pixels of 3 bytes, R G B, rows of stride bytes, placed and
// resampled as a JPEG picture of those pixels is; for the crop box,
// LoadRgbInto. Fails with "empty picture" for a side of 0.
// REQUIRES: frame.size() == in.FrameBytes(), stride >= 3 * width, rgb holds
// height rows.
Result<PictureSize> MakeFrameFromRgb(std::span<const uint8_t> rgb, int64_t width, int64_t height,
                                     int64_t stride, const model::ModelInput& in,
                                     std::span<uint8_t> frame);

}  // namespace velt::prep
