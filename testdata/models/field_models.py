"""Stand-ins with the signatures of the field's models, and their numpy twins.

Imported by make_models.py, which writes them beside the others; the twins
are imported by the tests that compare velt's boxes and rows with theirs.

Detectors take float32 RGB / 255, NCHW, letterboxed with pad 114, and look
for strongly coloured squares: a sample is "red" when its red exceeds the
larger of green and blue by more than 0.4 (likewise "blue", "green"). For
each colour k (red -> animal, blue -> person, green -> vehicle) the box
around all its samples gives three rows:
  - the box itself, objectness 0.9, class score 0.95 for k, 0.02 otherwise;
  - the box moved right by 2 pixels, objectness 0.9, score 0.85 for k: an
    overlapping box of one category, which NMS suppresses;
  - the box itself, objectness 0.9, score 0.6 for category k + 1 (mod 3)
    and 0.3 for k: an overlapping box of another category, which stays;
and RESERVE rows of zeros follow. A colour without samples has objectness 0
in its rows. YOLOv8 stand-ins give the same rows transposed, [n, 4 + C, N],
with the class scores times the objectness and no objectness row.

The classifier takes float32 RGB normalised by the ImageNet mean and std,
NCHW, and gives logits over LABELS ("blank" third) from the frame's mean
of each channel.

The chain is the YOLOv5 detector with "classifier" naming the crop
classifier: float32 RGB / 255 stretched to CROP_SIZE square, logits over
CROP_LABELS ("blank" first) from the channel means as well (CROP_W: a red
crop reads as deer, a green one as frog, a red one with much blue as deer
too, but unsure). The twin of the chain cuts each box as crop_region says,
pads what lies outside the picture, and labels as chain_label says.
"""

import math

import numpy as np
import onnx
from onnx import TensorProto, helper

CATEGORIES = ["animal", "person", "vehicle"]
RESERVE = 4
STRENGTH = 0.4
LABELS = ["deer", "fox", "blank", "boar"]
MEAN = [0.485, 0.456, 0.406]
STD = [0.229, 0.224, 0.225]
# logits = W @ [mean R, mean G, mean B, 1] of the normalised frame.
CLASSIFIER_W = np.array([[2.0, -1.0, -1.0, 0.1],
                         [3.0, -2.0, -1.5, -0.5],
                         [-1.0, 1.5, 0.5, 0.8],
                         [0.5, 0.5, -2.0, -0.2]], dtype=np.float32)


CROP_SIZE = 64
CROP_LABELS = ["blank", "deer", "frog", "boar"]
# logits = CROP_W @ [mean R, mean G, mean B, 1] of the frame (samples / 255).
CROP_W = np.array([[0.0, 0.0, 0.0, 0.0],
                   [8.0, -4.0, -4.0, 0.0],
                   [-4.0, 8.0, -4.0, 0.0],
                   [2.0, -2.0, 6.0, -2.0]], dtype=np.float32)
CROP_THRESHOLD = 0.85  # the crop classifier's threshold
CHAIN_MARGIN = 0.1


# --- numpy twins -------------------------------------------------------------

def colour_masks(frame):
    """[3, S, S] float32 masks (red, blue, green) of a [3, S, S] frame."""
    r, g, b = frame[0], frame[1], frame[2]
    red = (r - np.maximum(g, b)) > np.float32(STRENGTH)
    blue = (b - np.maximum(r, g)) > np.float32(STRENGTH)
    green = (g - np.maximum(r, b)) > np.float32(STRENGTH)
    return [m.astype(np.float32) for m in (red, blue, green)]


def box_of(mask):
    """(cx, cy, w, h, any) of a mask, float32, as the graph computes them."""
    h, w = mask.shape
    cols = mask.max(axis=0)
    rows = mask.max(axis=1)
    ix = np.arange(w, dtype=np.float32)
    iy = np.arange(h, dtype=np.float32)
    big = np.float32(max(w, h))
    x1 = (cols * ix + (np.float32(1) - cols) * big).min()
    x2 = (cols * (ix + np.float32(1))).max()
    y1 = (rows * iy + (np.float32(1) - rows) * big).min()
    y2 = (rows * (iy + np.float32(1))).max()
    f = np.float32
    return ((x1 + x2) * f(0.5), (y1 + y2) * f(0.5), x2 - x1, y2 - y1, cols.max())


def detector_rows(frame):
    """[rows, 8] float32: the YOLOv5 rows of one [3, S, S] frame."""
    f = np.float32
    out = []
    for k, mask in enumerate(colour_masks(frame)):
        cx, cy, w, h, any_ = box_of(mask)
        obj = any_ * f(0.9)
        main = [f(0.02)] * 3
        main[k] = f(0.95)
        moved = [f(0.02)] * 3
        moved[k] = f(0.85)
        other = [f(0.02)] * 3
        other[k] = f(0.3)
        other[(k + 1) % 3] = f(0.6)
        out.append([cx, cy, w, h, obj] + main)
        out.append([cx + f(2), cy, w, h, obj] + moved)
        out.append([cx, cy, w, h, obj] + other)
    out += [[f(0)] * 8] * RESERVE
    return np.array(out, dtype=np.float32)


def detector_v8_rows(frame):
    """[4 + C, rows] float32: the YOLOv8 output of one frame."""
    v5 = detector_rows(frame)
    scores = v5[:, 5:] * v5[:, 4:5]
    return np.ascontiguousarray(np.concatenate([v5[:, :4], scores], axis=1).T)


def classifier_logits(frame, weights=CLASSIFIER_W):
    """[len(LABELS)] float32 logits of one normalised [3, S, S] frame."""
    means = frame.reshape(3, -1).mean(axis=1, dtype=np.float32)
    return weights @ np.concatenate([means, [np.float32(1)]]).astype(np.float32)


def crop_classifier_logits(frame):
    return classifier_logits(frame, CROP_W)


def crop_region(box, width, height, margin, square):
    """(x0, y0, x1, y1): the pixels cut for a box (x, y, w, h normalised)."""
    x, y, w, h = box
    bw, bh = w * width, h * height
    left, right = x * width - margin * bw, (x + w) * width + margin * bw
    top, bottom = y * height - margin * bh, (y + h) * height + margin * bh
    if square:
        side = max(right - left, bottom - top)
        cx, cy = (left + right) / 2, (top + bottom) / 2
        left, right, top, bottom = cx - side / 2, cx + side / 2, cy - side / 2, cy + side / 2
    x0, y0, x1, y1 = math.floor(left), math.floor(top), math.ceil(right), math.ceil(bottom)
    if not square:
        x0, y0, x1, y1 = max(x0, 0), max(y0, 0), min(x1, width), min(y1, height)
    x0, y0 = min(x0, width - 1), min(y0, height - 1)
    return x0, y0, max(x1, x0 + 1, 1), max(y1, y0 + 1, 1)


def crop_pixels(rgb, region, pad):
    """[y1 - y0, x1 - x0, 3] uint8: the region of rgb, pad outside it."""
    x0, y0, x1, y1 = region
    h, w, _ = rgb.shape
    out = np.full((y1 - y0, x1 - x0, 3), pad, dtype=np.uint8)
    sx0, sy0, sx1, sy1 = max(x0, 0), max(y0, 0), min(x1, w), min(y1, h)
    out[sy0 - y0:sy1 - y0, sx0 - x0:sx1 - x0] = rgb[sy0:sy1, sx0:sx1]
    return out


def softmax(logits):
    """float32 probabilities of float32 logits, computed in double."""
    x = logits.astype(np.float64)
    e = np.exp(x - x.max())
    return (e / e.sum()).astype(np.float32)


def box_species(labels, probs, empty, threshold):
    """(species, probability): the best label but the empty one, "animal" below threshold."""
    best = None
    for i, label in enumerate(labels):
        if label != empty and (best is None or probs[i] > probs[best]):
            best = i
    p = probs[best]
    return (labels[best] if p >= np.float32(threshold) else "animal"), p


def chain_label(detector_label, boxes):
    """boxes: (category, species or None), most confident first."""
    if detector_label != "animal":
        return detector_label
    for category, species in boxes:
        if category == "animal":
            return species or "animal"
    return "animal"


# --- graphs -------------------------------------------------------------------

def _box_rows(g, x, size):
    """[n, rows, 8] as detector_rows computes it, for x of [n, 3, S, S]."""
    chan = [g.op("Gather", [x, g.const(c, np.int64)], axis=1) for c in range(3)]  # [n, S, S]
    ix = g.const(np.arange(size, dtype=np.float32))
    ix1 = g.const(np.arange(1, size + 1, dtype=np.float32))
    big = g.const(float(size))
    one = g.const(1.0)
    unsq = lambda t: g.op("Unsqueeze", [t, g.const([1], np.int64)])  # [n] -> [n, 1]
    rows = []
    for k, (a, b, c) in enumerate([(0, 1, 2), (2, 0, 1), (1, 0, 2)]):
        diff = g.op("Sub", [chan[a], g.op("Max", [chan[b], chan[c]])])
        mask = g.op("Cast", [g.op("Greater", [diff, g.const(STRENGTH)])], to=TensorProto.FLOAT)
        cols = g.op("ReduceMax", [mask], axes=[1], keepdims=0)  # [n, S]
        rws = g.op("ReduceMax", [mask], axes=[2], keepdims=0)
        ends = []
        for m in (cols, rws):
            lo = g.op("Add", [g.op("Mul", [m, ix]), g.op("Mul", [g.op("Sub", [one, m]), big])])
            ends.append(g.op("ReduceMin", [lo], axes=[1], keepdims=0))
            ends.append(g.op("ReduceMax", [g.op("Mul", [m, ix1])], axes=[1], keepdims=0))
        x1, x2, y1, y2 = ends
        cx = g.op("Mul", [g.op("Add", [x1, x2]), g.const(0.5)])
        cy = g.op("Mul", [g.op("Add", [y1, y2]), g.const(0.5)])
        w = g.op("Sub", [x2, x1])
        h = g.op("Sub", [y2, y1])
        any_ = g.op("ReduceMax", [cols], axes=[1], keepdims=0)
        obj = g.op("Mul", [any_, g.const(0.9)])
        zero = g.op("Mul", [any_, g.const(0.0)])
        const = lambda v: g.op("Add", [zero, g.const(v)])
        def scores(own, value, second=None, second_value=None):
            s = []
            for j in range(3):
                v = 0.02
                if j == own:
                    v = value
                if j == second:
                    v = second_value
                s.append(const(v))
            return s
        moved_cx = g.op("Add", [cx, g.const(2.0)])
        for fields in ([cx, cy, w, h, obj] + scores(k, 0.95),
                       [moved_cx, cy, w, h, obj] + scores(k, 0.85),
                       [cx, cy, w, h, obj] + scores(k, 0.3, (k + 1) % 3, 0.6)):
            row = g.op("Concat", [unsq(t) for t in fields], axis=1)  # [n, 8]
            rows.append(g.op("Unsqueeze", [row, g.const([1], np.int64)]))  # [n, 1, 8]
    reserve = g.op("Mul", [g.op("Slice", [rows[0], g.const([0], np.int64), g.const([1], np.int64),
                                          g.const([1], np.int64)]), g.const(0.0)])
    reserve = g.op("Tile", [reserve, g.const([1, RESERVE, 1], np.int64)])
    return g.op("Concat", rows + [reserve], axis=1)  # [n, rows, 8]


def detector(g, size, v8=False, batch="n", input_name="images", output_name="output"):
    """A square-finding detector; returns (inputs, outputs) value infos."""
    rows = _box_rows(g, input_name, size)
    count = 9 + RESERVE
    if v8:
        box = g.op("Slice", [rows, g.const([0], np.int64), g.const([4], np.int64),
                             g.const([2], np.int64)])
        obj = g.op("Slice", [rows, g.const([4], np.int64), g.const([5], np.int64),
                             g.const([2], np.int64)])
        cls = g.op("Slice", [rows, g.const([5], np.int64), g.const([8], np.int64),
                             g.const([2], np.int64)])
        rows = g.op("Concat", [box, g.op("Mul", [cls, obj])], axis=2)
        g.op("Transpose", [rows], perm=[0, 2, 1], out=output_name)
        shape = [batch, 4 + len(CATEGORIES), count]
    else:
        g.op("Identity", [rows], out=output_name)
        shape = [batch, count, 5 + len(CATEGORIES)]
    inputs = [helper.make_tensor_value_info(input_name, TensorProto.FLOAT, [batch, 3, size, size])]
    outputs = [helper.make_tensor_value_info(output_name, TensorProto.FLOAT, shape)]
    return inputs, outputs


def classifier(g, size, input_name="input", output_name="logits", weights=CLASSIFIER_W,
               labels=LABELS):
    x = g.op("ReduceMean", [input_name], axes=[2, 3], keepdims=0)  # [n, 3]
    ones = g.op("Add", [g.op("Mul", [g.op("Slice", [x, g.const([0], np.int64),
                                                    g.const([1], np.int64),
                                                    g.const([1], np.int64)]),
                                     g.const(0.0)]), g.const(1.0)])
    feats = g.op("Concat", [x, ones], axis=1)  # [n, 4]
    g.op("MatMul", [feats, g.const(weights.T.copy())], out=output_name)
    inputs = [helper.make_tensor_value_info(input_name, TensorProto.FLOAT, ["n", 3, size, size])]
    outputs = [helper.make_tensor_value_info(output_name, TensorProto.FLOAT, ["n", len(labels)])]
    return inputs, outputs


def finish(g, inputs, outputs, doc, opset):
    graph = helper.make_graph(g.nodes, "velt", inputs, outputs, g.inits)
    m = helper.make_model(graph, opset_imports=[helper.make_opsetid("", opset)],
                          producer_name="velt make_models.py", doc_string=doc)
    m.ir_version = 8
    onnx.checker.check_model(m)
    return m


def detector_description(name, size, kind, threshold=0.2, tensors=("images", "output")):
    return {
        "name": name,
        "threshold": threshold,
        "input": {"tensor": tensors[0], "planes": "rgb", "width": size, "height": size,
                  "resize": "letterbox", "pad": 114, "layout": "nchw", "type": "float32",
                  "scale": 1 / 255},
        "output": {"tensor": tensors[1], "kind": kind, "categories": CATEGORIES,
                   "min_confidence": 0.005, "nms_iou": 0.45},
    }


def classifier_description(name, size):
    return {
        "name": name,
        "rep": LABELS,
        "threshold": 0.5,
        "input": {"planes": "rgb", "width": size, "height": size, "resize": "centre-crop",
                  "crop_fraction": 0.875, "layout": "nchw", "type": "float32",
                  "scale": 1 / 255, "mean": MEAN, "std": STD},
        "output": {"kind": "logits"},
        "empty": "blank",
    }


def crop_classifier_description(name):
    return {
        "name": name,
        "rep": CROP_LABELS,
        "threshold": CROP_THRESHOLD,
        "input": {"planes": "rgb", "width": CROP_SIZE, "height": CROP_SIZE, "resize": "stretch",
                  "pad": 114, "layout": "nchw", "type": "float32", "scale": 1 / 255},
        "output": {"kind": "logits"},
        "empty": "blank",
    }


def chain_description(name, classifier="crop_classifier.onnx"):
    d = detector_description(name, 640, "yolov5")
    d["classifier"] = {"model": classifier, "margin": CHAIN_MARGIN, "square": True}
    return d
