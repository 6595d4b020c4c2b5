#!/usr/bin/python3
"""Checks velt's model frames against an independent numpy computation.

    /usr/bin/python3 tests/frames/check_frames.py FRAME_DUMP WORK_DIR

Makes JPEG pictures of several kinds (YCbCr 4:2:0, 4:2:2 and 4:4:4, gray,
progressive) and sizes with Pillow, has FRAME_DUMP make each description's
frame of each, and compares it byte for byte with the frame computed here:
Pillow's decode (libjpeg's RGB with its default smooth chroma upsampling),
the placement (letterbox, stretch, centre crop), the bilinear taps of the
half-pixel convention in 11-bit fixed point, the element type and layout.
Exit status 0 when every frame is equal, 1 otherwise. With VELT_RUNNER
set (Wine, for the Windows build) FRAME_DUMP runs through it.
"""

import json
import math
import os
import subprocess
import sys

import numpy as np
from PIL import Image

ONE = 2048
# The Windows build's programs run under Wine: VELT_RUNNER names it.
RUNNER = os.environ["VELT_RUNNER"].split() if os.environ.get("VELT_RUNNER") else []


def round_even(v):
    return int(round(v))  # Python's round: halves to even


def placement(model_input, w, h):
    fw, fh = model_input["width"], model_input["height"]
    mode = model_input.get("resize", "stretch")
    if mode == "letterbox":
        r = min(fh / h, fw / w)
        rw = min(max(round_even(w * r), 1), fw)
        rh = min(max(round_even(h * r), 1), fh)
        return rw, rh, round_even((fw - rw) / 2 - 0.1), round_even((fh - rh) / 2 - 0.1)
    if mode == "centre-crop":
        s = math.floor(min(fw, fh) / model_input.get("crop_fraction", 0.875))
        if w <= h:
            rw, rh = s, int(s * h / w)
        else:
            rw, rh = int(s * w / h), s
        rw, rh = max(rw, fw), max(rh, fh)
        return rw, rh, -round_even((rw - fw) / 2), -round_even((rh - fh) / 2)
    return fw, fh, 0, 0


def taps(src, resized, offset, out):
    """src0, src1, w0, w1 and a padding mask for each output index."""
    u = np.arange(out, dtype=np.int64) - offset
    pad = (u < 0) | (u >= resized)
    f = (u.astype(np.float64) + 0.5) * (src / resized) - 0.5
    s = np.floor(f).astype(np.int64)
    a = f - s
    low = s < 0
    s[low], a[low] = 0, 0
    high = s >= src - 1
    s[high], a[high] = src - 1, 0
    s1 = np.minimum(s + 1, src - 1)
    w1 = np.round(a * ONE).astype(np.int64)  # numpy rounds halves to even
    s[pad], s1[pad] = 0, 0
    return s, s1, ONE - w1, w1, pad


def frame(model_input, rgb):
    h, w, _ = rgb.shape
    fw, fh = model_input["width"], model_input["height"]
    rw, rh, x, y = placement(model_input, w, h)
    xs0, xs1, xw0, xw1, xpad = taps(w, rw, x, fw)
    ys0, ys1, yw0, yw1, ypad = taps(h, rh, y, fh)
    pad = model_input.get("pad", 114)
    p = rgb.astype(np.int64)
    hs0 = xw0[None, :, None] * p[:, xs0, :] + xw1[None, :, None] * p[:, xs1, :]
    hs0[:, xpad, :] = pad * ONE
    out = (yw0[:, None, None] * hs0[ys0] + yw1[:, None, None] * hs0[ys1] + (1 << 21)) >> 22
    out[ypad] = pad
    out = out.astype(np.uint8)
    if model_input.get("planes", "rgb") == "rg":
        out = out[:, :, :2]
    c = out.shape[2]
    if model_input.get("type", "float32") == "float32":
        scale = np.float32(model_input.get("scale", 1))
        mean = np.array(model_input.get("mean", [0] * c), dtype=np.float32)
        std = np.array(model_input.get("std", [1] * c), dtype=np.float32)
        out = (out.astype(np.float32) * scale - mean) / std
    if model_input.get("layout", "nchw") == "nchw":
        out = np.transpose(out, (2, 0, 1))
    return np.ascontiguousarray(out)


def picture(w, h, seed):
    """A camera-like picture: gradients, noise and a strongly coloured square."""
    rng = np.random.default_rng(seed)
    yy, xx = np.mgrid[0:h, 0:w]
    img = np.stack([xx * 255 // max(w - 1, 1), yy * 255 // max(h - 1, 1),
                    (xx + yy) * 255 // max(w + h - 2, 1)], axis=2).astype(np.int64)
    img += rng.integers(-40, 40, size=img.shape)
    s = max(min(w, h) // 4, 1)
    img[h // 3:h // 3 + s, w // 2:w // 2 + s] = (230, 20, 40)
    return Image.fromarray(np.clip(img, 0, 255).astype(np.uint8), "RGB")


KINDS = [
    ("420", dict(subsampling=2, quality=90)),
    ("422", dict(subsampling=1, quality=85)),
    ("444", dict(subsampling=0, quality=95)),
    ("gray", dict(quality=90)),
    ("progressive", dict(subsampling=2, quality=80, progressive=True)),
]
SIZES = [(640, 480), (1001, 333), (333, 1001), (17, 9), (1920, 1080), (4000, 3000)]
INPUTS = [
    {"width": 640, "height": 640, "resize": "letterbox", "scale": 1 / 255},
    {"width": 1280, "height": 1280, "resize": "letterbox", "pad": 114, "type": "uint8",
     "layout": "nhwc"},
    {"width": 480, "height": 480, "resize": "stretch", "layout": "nhwc", "scale": 1 / 255,
     "mean": [0.5, 0.5, 0.5], "std": [0.5, 0.5, 0.5]},
    {"width": 224, "height": 224, "resize": "centre-crop", "scale": 1 / 255,
     "mean": [0.485, 0.456, 0.406], "std": [0.229, 0.224, 0.225]},
    {"width": 320, "height": 200, "resize": "stretch", "planes": "rg", "type": "uint8"},
    {"width": 300, "height": 100, "resize": "centre-crop", "crop_fraction": 1, "type": "uint8"},
]


def main():
    dump, work = sys.argv[1], sys.argv[2]
    os.makedirs(work, exist_ok=True)
    failures = 0
    checked = 0
    for i, (w, h) in enumerate(SIZES):
        for kind, options in KINDS:
            if (w, h) == (4000, 3000) and kind != "420":
                continue  # one 12-megapixel picture is enough
            path = os.path.join(work, f"{w}x{h}_{kind}.jpg")
            pic = picture(w, h, i)
            (pic.convert("L") if kind == "gray" else pic).save(path, "JPEG", **options)
            rgb = np.asarray(Image.open(path).convert("RGB"))
            for n, model_input in enumerate(INPUTS):
                out = os.path.join(work, "frame.bin")
                run = subprocess.run(RUNNER + [dump, json.dumps(model_input), path, out],
                                     capture_output=True, text=True)
                if run.returncode != 0:
                    print(f"{path} input {n}: frame_dump failed: {run.stderr}")
                    failures += 1
                    continue
                want = frame(model_input, rgb)
                got = np.fromfile(out, dtype=want.dtype).reshape(want.shape) \
                    if os.path.getsize(out) == want.nbytes else None
                checked += 1
                if got is None or not np.array_equal(got, want):
                    diff = "size" if got is None else int(np.count_nonzero(got != want))
                    print(f"{path} input {n} {json.dumps(model_input)}: frames differ ({diff})")
                    failures += 1
    print(f"{checked} frames checked, {failures} failures")
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())
