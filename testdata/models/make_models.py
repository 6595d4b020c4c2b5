#!/usr/bin/python3
"""Writes velt's test models and their descriptions into this folder.

Run with Debian's python3-onnx and python3-numpy:

    /usr/bin/python3 testdata/models/make_models.py [--out DIR] [--only NAME...]

Every graph takes "rg", uint8 [n, 2, 512, 910] (red plane, then green), and
gives "p_animal", "rep" and "p_members" unless its purpose is to lack one.
The output is deterministic: the same script writes the same bytes.
"""

import argparse
import json
import os

import numpy as np
import onnx
from onnx import TensorProto, helper, numpy_helper

import field_models as field

OPSET = 17
HEIGHT, WIDTH = 512, 910
PLANE = HEIGHT * WIDTH


class Graph:
    """Collects nodes and initializers with generated names."""

    def __init__(self):
        self.nodes = []
        self.inits = []
        self.count = 0

    def name(self, hint):
        self.count += 1
        return f"{hint}_{self.count}"

    def const(self, value, dtype=np.float32, hint="c"):
        n = self.name(hint)
        self.inits.append(numpy_helper.from_array(np.asarray(value, dtype=dtype), n))
        return n

    def op(self, op_type, inputs, hint=None, out=None, **attrs):
        o = out or self.name(hint or op_type.lower())
        self.nodes.append(helper.make_node(op_type, inputs, [o], **attrs))
        return o

    def model(self, outputs, doc):
        rg = helper.make_tensor_value_info("rg", TensorProto.UINT8, ["n", 2, HEIGHT, WIDTH])
        graph = helper.make_graph(self.nodes, "velt", [rg], outputs, self.inits)
        m = helper.make_model(graph, opset_imports=[helper.make_opsetid("", OPSET)],
                              producer_name="velt make_models.py", doc_string=doc)
        m.ir_version = 8
        onnx.checker.check_model(m)
        return m


def out(name, elem, shape):
    return helper.make_tensor_value_info(name, elem, shape)


def plane_means(g):
    """[n, 2]: the mean of each plane divided by 255, as [r, g] per frame.

    The sum is divided by the sample count and then by 255 in two steps, so
    that a constant plane of value v gives exactly float32(v) / 255 whenever
    the sum itself is exact in float32 (v = 32, 64, 96, 128, 160, 192, 224).
    """
    x = g.op("Cast", ["rg"], to=TensorProto.FLOAT)
    s = g.op("ReduceSum", [x, g.const([2, 3], np.int64)], keepdims=0)
    m = g.op("Div", [s, g.const(float(PLANE))])
    return g.op("Div", [m, g.const(255.0)])


def column(g, t, i):
    """[n, 1]: column i of a [n, k] tensor."""
    return g.op("Slice", [t, g.const([i], np.int64), g.const([i + 1], np.int64),
                          g.const([1], np.int64)])


def simple_model(g, classes=4, members=True, p_type=TensorProto.FLOAT, scalar_p=False,
                 fail_bright=False):
    """The known-function model.

    With r and g the plane means / 255 of a frame (see plane_means):
      p_animal = r, shape [n] (or one value for the whole batch: the mean of r)
      rep      = [g, r, g, r * g] for four classes, shape [n, 4]; other counts
                 repeat the pattern [g, r, g, r * g, g, r, ...]
      p_members = [r, g, r * g], shape [n, 3]
    With fail_bright, a batch holding a frame whose red mean is above 0.9
    makes the run fail (a Gather index out of bounds), so tests can make a
    chosen model call fail.
    """
    f = plane_means(g)
    r = column(g, f, 0)
    gr = column(g, f, 1)
    rg = g.op("Mul", [r, gr])
    pattern = [gr, r, gr, rg]
    rep = g.op("Concat", [pattern[i % 4] for i in range(classes)], out="rep_f", axis=1)
    if fail_bright:
        bright = g.op("Greater", [g.op("ReduceMax", [r], keepdims=0), g.const(0.9)])
        index = g.op("Mul", [g.op("Cast", [bright], to=TensorProto.INT64), g.const(10, np.int64)])
        one = g.op("Gather", [g.const([1.0]), index], axis=0)
        r = g.op("Mul", [r, one])
    if scalar_p:
        p = g.op("ReduceMean", [r], keepdims=0, out="p_f")
    else:
        p = g.op("Reshape", [r, g.const([-1], np.int64)], out="p_f")
    outputs = [("p_animal", p, ["n"] if not scalar_p else []), ("rep", rep, ["n", classes])]
    if members:
        outputs.append(("p_members", g.op("Concat", [r, gr, rg], axis=1, out="m_f"), ["n", 3]))
    infos = []
    for name, src, shape in outputs:
        elem = p_type if name == "p_animal" else TensorProto.FLOAT
        if elem == TensorProto.FLOAT:
            g.op("Identity", [src], out=name)
        else:
            g.op("Cast", [src], out=name, to=elem)
        infos.append(out(name, elem, shape))
    return infos


def demo_model(g):
    """Reacts to warm, fur-coloured areas in front of green vegetation.

    Per sample, warmth w = sigmoid(40 (R - G - 0.08)) with R, G in 0..1; the
    frame's warm share a = mean(w). p_animal = sigmoid(60 (a - 0.06)): a green
    or grey frame is empty, one with a red-brown patch over about a tenth of
    it shows an animal. Over the warm samples, their brightness b and redness
    d pick the class: fox for strong red (d > 0.2), boar for dark (b < 0.25),
    deer for a middle brown, other otherwise.
    """
    x = g.op("Cast", ["rg"], to=TensorProto.FLOAT)
    x = g.op("Mul", [x, g.const(1.0 / 255.0)])
    red = g.op("Gather", [x, g.const(0, np.int64)], axis=1)    # [n, 512, 910]
    green = g.op("Gather", [x, g.const(1, np.int64)], axis=1)
    diff = g.op("Sub", [red, green])
    w = g.op("Sigmoid", [g.op("Mul", [g.op("Sub", [diff, g.const(0.08)]), g.const(40.0)])])
    mean = lambda t: g.op("ReduceMean", [t], axes=[1, 2], keepdims=0)  # [n]
    share = mean(w)
    p = g.op("Sigmoid", [g.op("Mul", [g.op("Sub", [share, g.const(0.06)]), g.const(60.0)])],
             out="p_animal")
    bright = g.op("Mul", [g.op("Add", [red, green]), g.const(0.5)])
    denom = g.op("Add", [share, g.const(1e-6)])
    b = g.op("Div", [mean(g.op("Mul", [w, bright])), denom])
    d = g.op("Div", [mean(g.op("Mul", [w, diff])), denom])
    fox = g.op("Mul", [g.op("Sub", [d, g.const(0.2)]), g.const(20.0)])
    boar = g.op("Mul", [g.op("Sub", [g.const(0.25), b]), g.const(20.0)])
    deer = g.op("Sub", [g.const(3.0), g.op("Mul", [
        g.op("Add", [g.op("Abs", [g.op("Sub", [b, g.const(0.45)])]),
                     g.op("Abs", [g.op("Sub", [d, g.const(0.12)])])]), g.const(20.0)])])
    zero = g.op("Mul", [share, g.const(0.0)])
    empty = g.op("Sub", [zero, g.const(10.0)])  # replaced by 1 - p_animal anyway
    cols = [g.op("Unsqueeze", [c, g.const([1], np.int64)]) for c in (empty, deer, fox, boar, zero)]
    g.op("Softmax", [g.op("Concat", cols, axis=1)], axis=1, out="rep")
    feats = [g.op("Unsqueeze", [c, g.const([1], np.int64)]) for c in (share, b, d)]
    g.op("Concat", feats, axis=1, out="p_members")
    return [out("p_animal", TensorProto.FLOAT, ["n"]), out("rep", TensorProto.FLOAT, ["n", 5]),
            out("p_members", TensorProto.FLOAT, ["n", 3])]


class Cnn:
    """A MobileNetV2-shaped network with random weights, for benchmarks."""

    # (expansion, channels, repeats, stride) per stage, as in MobileNetV2.
    STAGES = [(1, 16, 1, 1), (6, 24, 2, 2), (6, 32, 3, 2), (6, 64, 4, 2),
              (6, 96, 3, 1), (6, 160, 3, 2), (6, 320, 1, 1)]

    def __init__(self, g, width, rng):
        self.g, self.width, self.rng = g, width, rng
        self.macs = 0

    def ch(self, c):
        return max(8, int(c * self.width + 4) // 8 * 8)

    def conv(self, x, cin, cout, k, stride, h, w, groups=1, relu=True):
        fan_in = cin // groups * k * k
        wt = self.rng.normal(0, np.sqrt(2.0 / fan_in), (cout, cin // groups, k, k))
        bias = self.rng.normal(0, 0.01, cout)
        pad = k // 2
        y = self.g.op("Conv", [x, self.g.const(wt, hint="w"), self.g.const(bias, hint="b")],
                      kernel_shape=[k, k], strides=[stride, stride], pads=[pad] * 4,
                      group=groups)
        oh, ow = (h + 2 * pad - k) // stride + 1, (w + 2 * pad - k) // stride + 1
        self.macs += oh * ow * cout * (cin // groups) * k * k
        if relu:
            y = self.g.op("Clip", [y, self.g.const(0.0), self.g.const(6.0)])
        return y, oh, ow

    def build(self, classes):
        g = self.g
        x = g.op("Cast", ["rg"], to=TensorProto.FLOAT)
        x = g.op("Sub", [g.op("Mul", [x, g.const(1.0 / 127.5)]), g.const(1.0)])
        x, h, w, cin = self.trunk(x, 2, HEIGHT, WIDTH)
        last = self.ch(1280)
        x, h, w = self.conv(x, cin, last, 1, 1, h, w)
        x = g.op("Flatten", [g.op("GlobalAveragePool", [x])], axis=1)
        k = 1 + classes + 3
        fc = self.rng.normal(0, np.sqrt(1.0 / last), (last, k))
        self.macs += last * k
        y = g.op("Gemm", [x, g.const(fc, hint="fc"), g.const(np.zeros(k), hint="fcb")])
        logit = g.op("Reshape", [column(g, y, 0), g.const([-1], np.int64)])
        g.op("Sigmoid", [logit], out="p_animal")
        sl = lambda a, b: g.op("Slice", [y, g.const([a], np.int64), g.const([b], np.int64),
                                         g.const([1], np.int64)])
        g.op("Softmax", [sl(1, 1 + classes)], axis=1, out="rep")
        g.op("Softmax", [sl(1 + classes, k)], axis=1, out="p_members")
        return [out("p_animal", TensorProto.FLOAT, ["n"]),
                out("rep", TensorProto.FLOAT, ["n", classes]),
                out("p_members", TensorProto.FLOAT, ["n", 3])]

    def trunk(self, x, planes, h, w):
        """The stem and the inverted residual stages: (x, h, w, channels)."""
        g = self.g
        cin = self.ch(32)
        x, h, w = self.conv(x, planes, cin, 3, 2, h, w)
        for t, c, n, s in self.STAGES:
            cout = self.ch(c)
            for i in range(n):
                stride = s if i == 0 else 1
                hidden = cin * t
                y, yh, yw = x, h, w
                if t != 1:
                    y, yh, yw = self.conv(y, cin, hidden, 1, 1, yh, yw)
                y, yh, yw = self.conv(y, hidden, hidden, 3, stride, yh, yw, groups=hidden)
                y, yh, yw = self.conv(y, hidden, cout, 1, 1, yh, yw, relu=False)
                if stride == 1 and cin == cout:
                    y = g.op("Add", [x, y])
                x, h, w, cin = y, yh, yw, cout
        return x, h, w, cin

    def yolo(self, size, categories, output="output"):
        """A detector of real cost: the trunk on float32 RGB [n, 3, size, size]
        and a YOLOv5-layout head, [n, (size / 32)^2, 5 + categories], sigmoid."""
        g = self.g
        x, h, w, cin = self.trunk("images", 3, size, size)
        k = 5 + categories
        x, h, w = self.conv(x, cin, k, 1, 1, h, w, relu=False)
        x = g.op("Reshape", [x, g.const([0, k, -1], np.int64)])
        g.op("Sigmoid", [g.op("Transpose", [x], perm=[0, 2, 1])], out=output)
        return ([helper.make_tensor_value_info("images", TensorProto.FLOAT, ["n", 3, size, size])],
                [out(output, TensorProto.FLOAT, ["n", h * w, k])])

    def classifier(self, size, labels):
        """A species classifier of real cost: the trunk on float32 RGB
        [n, 3, size, size], global pooling and logits [n, labels]."""
        g = self.g
        x, h, w, cin = self.trunk("input", 3, size, size)
        last = self.ch(1280)
        x, h, w = self.conv(x, cin, last, 1, 1, h, w)
        x = g.op("Flatten", [g.op("GlobalAveragePool", [x])], axis=1)
        fc = self.rng.normal(0, np.sqrt(1.0 / last), (last, labels))
        self.macs += last * labels
        g.op("Gemm", [x, g.const(fc, hint="fc"), g.const(np.zeros(labels), hint="fcb")],
             out="logits")
        return ([helper.make_tensor_value_info("input", TensorProto.FLOAT, ["n", 3, size, size])],
                [out("logits", TensorProto.FLOAT, ["n", labels])])


FOUR = ["empty", "deer", "fox", "boar"]
FIVE = ["empty", "deer", "fox", "boar", "other"]


def description(name, rep, members=("r", "g", "rg"), threshold=0.5):
    return {"name": name, "members": list(members), "rep": rep, "threshold": threshold}


def make(name):
    """Returns (model, description) for one model name."""
    g = Graph()
    if name == "simple":
        return g.model(simple_model(g), "p_animal and rep are known functions of the plane means"), \
            description("simple-1", FOUR)
    if name == "no_members":
        return g.model(simple_model(g, members=False), "lacks the output p_members"), \
            description("no-members-1", FOUR)
    if name == "wrong_classes":
        return g.model(simple_model(g, classes=6), "rep has 6 columns; the description 5"), \
            description("wrong-classes-1", ["empty", "deer", "fox", "boar", "hare"])
    if name == "not_float":
        return g.model(simple_model(g, p_type=TensorProto.DOUBLE), "p_animal is float64"), \
            description("not-float-1", FOUR)
    if name == "scalar_p":
        return g.model(simple_model(g, scalar_p=True), "p_animal is one value per batch"), \
            description("scalar-p-1", FOUR)
    if name == "fail_bright":
        return g.model(simple_model(g, fail_bright=True), "fails on a batch with a bright frame"), \
            description("fail-bright-1", FOUR)
    if name == "velt":
        return g.model(demo_model(g), "demo: warm, fur-coloured areas read as animals"), \
            description("demo-1", FIVE, members=("warm share", "brightness", "redness"))
    if name == "bench_cnn":
        cnn = Cnn(g, 0.5, np.random.default_rng(20240601))
        m = g.model(cnn.build(len(FIVE)), "MobileNetV2-shaped, random weights, for benchmarks")
        print(f"bench_cnn: {2 * cnn.macs / 1e9:.2f} GFLOPs per frame")
        return m, description("bench-cnn-1", FIVE, members=("a", "b", "c"))
    if name == "detector_v5":
        ins, outs = field.detector(g, 640)
        return field.finish(g, ins, outs, "finds coloured squares; YOLOv5 layout", OPSET), \
            field.detector_description("detector-v5-1", 640, "yolov5")
    if name == "detector_v8":
        ins, outs = field.detector(g, 320, v8=True, output_name="output0")
        return field.finish(g, ins, outs, "finds coloured squares; YOLOv8 layout", OPSET), \
            field.detector_description("detector-v8-1", 320, "yolov8", tensors=("images", "output0"))
    if name == "detector_b1":
        ins, outs = field.detector(g, 640, batch=1)
        return field.finish(g, ins, outs, "detector_v5 with its batch fixed at 1", OPSET), \
            field.detector_description("detector-b1-1", 640, "yolov5")
    if name == "classifier_rgb":
        ins, outs = field.classifier(g, 224)
        return field.finish(g, ins, outs, "logits from the channel means; blank third", OPSET), \
            field.classifier_description("classifier-rgb-1", 224)
    if name == "chain":
        ins, outs = field.detector(g, 640)
        return field.finish(g, ins, outs, "detector_v5 naming crop_classifier", OPSET), \
            field.chain_description("chain-1")
    if name == "crop_classifier":
        ins, outs = field.classifier(g, field.CROP_SIZE, weights=field.CROP_W,
                                     labels=field.CROP_LABELS)
        return field.finish(g, ins, outs, "the chain's classifier: logits from channel means",
                            OPSET), field.crop_classifier_description("crop-classifier-1")
    if name == "bench_yolo":
        cnn = Cnn(g, 0.5, np.random.default_rng(20270103))
        ins, outs = cnn.yolo(640, 3)
        m = field.finish(g, ins, outs, "MobileNetV2 trunk, YOLOv5 head, random weights", OPSET)
        print(f"bench_yolo: {2 * cnn.macs / 1e9:.2f} GFLOPs per frame")
        d = field.detector_description("bench-yolo-1", 640, "yolov5")
        d["output"]["min_confidence"] = 0.5
        return m, d
    if name == "bench_chain":
        # bench_yolo's cost, and the square finder's boxes, so that the
        # chain's crops follow from the pictures (the trunk's output is
        # added times zero).
        cnn = Cnn(g, 0.5, np.random.default_rng(20270103))
        cnn.yolo(640, 3, output="trunk")
        rows = field._box_rows(g, "images", 640)
        zero = g.op("Mul", [g.op("ReduceMax", ["trunk"], axes=[1, 2], keepdims=1), g.const(0.0)])
        g.op("Add", [rows, zero], out="output")
        ins = [helper.make_tensor_value_info("images", TensorProto.FLOAT, ["n", 3, 640, 640])]
        outs = [out("output", TensorProto.FLOAT, ["n", 9 + field.RESERVE, 8])]
        m = field.finish(g, ins, outs, "bench_yolo's cost, the square finder's boxes", OPSET)
        print(f"bench_chain: {2 * cnn.macs / 1e9:.2f} GFLOPs per frame")
        d = field.detector_description("bench-chain-1", 640, "yolov5")
        d["classifier"] = {"model": "bench_crop_classifier.onnx", "margin": 0.1, "square": True}
        return m, d
    if name == "bench_crop_classifier":
        labels = [f"species{i:02d}" for i in range(40)]
        labels[2] = "blank"
        cnn = Cnn(g, 0.5, np.random.default_rng(20270104))
        ins, outs = cnn.classifier(224, len(labels))
        m = field.finish(g, ins, outs, "MobileNetV2-shaped classifier, random weights", OPSET)
        print(f"bench_crop_classifier: {2 * cnn.macs / 1e9:.2f} GFLOPs per frame")
        return m, {"name": "bench-crop-classifier-1", "rep": labels, "threshold": 0.5,
                   "input": {"planes": "rgb", "width": 224, "height": 224, "resize": "stretch",
                             "layout": "nchw", "type": "float32", "scale": 1 / 255,
                             "mean": field.MEAN, "std": field.STD},
                   "output": {"kind": "logits"}, "empty": "blank",
                   "columns": labels[:2] + labels[3:6]}
    raise SystemExit(f"unknown model {name}")


NAMES = ["simple", "no_members", "wrong_classes", "not_float", "scalar_p", "fail_bright", "velt",
         "bench_cnn", "detector_v5", "detector_v8", "detector_b1", "classifier_rgb", "bench_yolo", "chain", "crop_classifier", "bench_chain",
         "bench_crop_classifier"]


def main():
    ap = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    ap.add_argument("--out", default=os.path.dirname(os.path.abspath(__file__)))
    ap.add_argument("--only", nargs="*", default=NAMES)
    args = ap.parse_args()
    os.makedirs(args.out, exist_ok=True)
    for name in args.only:
        model, desc = make(name)
        onnx.save(model, os.path.join(args.out, name + ".onnx"))
        with open(os.path.join(args.out, name + ".json"), "w", encoding="utf-8", newline="\n") as f:
            json.dump(desc, f, indent=2)
            f.write("\n")


if __name__ == "__main__":
    main()
