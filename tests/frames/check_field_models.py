#!/usr/bin/python3
"""Runs velt with the stand-ins of the field's models and compares its rows
and boxes with the numpy twins'.

    /usr/bin/python3 tests/frames/check_field_models.py VELT MODELS_DIR WORK_DIR [FRAME_DUMP]

Pictures of several sizes and aspect ratios hold strongly coloured squares
(red: animal, blue: person, green: vehicle), some at the picture's edge,
some overlapping, one none. For each detector stand-in (YOLOv5 layout,
YOLOv8 layout, one fixed at batch 1 run with -b 3) the expected boxes come
from Pillow's decode, the numpy frame (check_frames.frame), the twin's
output rows, suppression and the way back through the letterbox, all
computed here; the run table's rows and the box table must equal them. The
classifier's rows must equal its twin's to the printed digit (its mean and
matrix product may round differently in the last bit).

The chain (the YOLOv5 stand-in naming the crop classifier, once with a
square margin and once plain with a crop threshold above some boxes):
FRAME_DUMP's crop of each animal box must equal the twin's byte for byte
(field_models.crop_region and crop_pixels, then the classifier's stretch);
velt's species columns, labels and box table must equal the twin's
classification of those crops, and the annotation files name each box's
species. A badly described chain fails with the member in its message.
Exit status 0 when everything matches.
"""

import csv
import json
import math
import os
import shutil
import subprocess
import sys

import numpy as np
from PIL import Image

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, HERE)
import check_frames  # noqa: E402

RED, BLUE, GREEN = (230, 20, 30), (20, 30, 230), (20, 230, 30)
# Red to the detector, but with enough blue that the crop classifier is
# unsure of it.
BLUISH_RED = (240, 20, 130)

# (name, width, height, squares as (x, y, side, colour)).
PICTURES = [
    ("wide_animal", 1600, 1200, [(400, 300, 200, RED)]),
    ("edge_person", 1920, 1080, [(0, 0, 150, BLUE)]),
    ("edge_right_bottom", 1280, 960, [(1180, 860, 100, RED)]),
    ("nothing", 800, 1200, []),
    ("two_kinds", 1000, 500, [(700, 100, 120, GREEN), (100, 100, 100, RED)]),
    ("overlap_kinds", 2000, 1500, [(500, 500, 300, RED), (650, 600, 300, BLUE)]),
    ("tall_small", 333, 1001, [(100, 400, 80, GREEN)]),
    ("tiny", 64, 48, [(10, 10, 20, RED)]),
    ("unsure", 900, 700, [(300, 200, 150, BLUISH_RED)]),
]


def make_pictures(folder):
    rng = np.random.default_rng(7)
    os.makedirs(folder, exist_ok=True)
    for name, w, h, squares in PICTURES:
        img = np.clip(rng.normal(120, 15, (h, w, 3)), 0, 255).astype(np.uint8)
        for x, y, s, c in squares:
            img[y:y + s, x:x + s] = c
        Image.fromarray(img).save(os.path.join(folder, name + ".jpg"), quality=92)


def nms(cands, iou_limit, max_boxes=300):
    """cands: (row, category, conf, x1, y1, x2, y2) with float32 corners."""
    order = sorted(range(len(cands)), key=lambda i: (-float(cands[i][2]), cands[i][0]))
    kept = []
    for i in order:
        c = cands[i]
        suppressed = False
        for k in kept:
            if k[1] != c[1]:
                continue
            iw = max(0.0, min(float(k[5]), float(c[5])) - max(float(k[3]), float(c[3])))
            ih = max(0.0, min(float(k[6]), float(c[6])) - max(float(k[4]), float(c[4])))
            inter = iw * ih
            area = lambda b: (float(b[5]) - float(b[3])) * (float(b[6]) - float(b[4]))
            union = area(k) + area(c) - inter
            if union > 0 and inter / union > iou_limit:
                suppressed = True
                break
        if not suppressed:
            kept.append(c)
        if len(kept) == max_boxes:
            break
    return kept


def expected_boxes(desc, picture_path, field):
    model_input = desc["input"]
    out = desc["output"]
    rgb = np.asarray(Image.open(picture_path).convert("RGB"))
    h, w, _ = rgb.shape
    frame = check_frames.frame(model_input, rgb)
    rows = field.detector_rows(frame)
    if out["kind"] == "yolov8":
        table = field.detector_v8_rows(frame).T  # back to one row per box, no objectness
    else:
        table = rows
    f32 = np.float32
    lowest = f32(out["min_confidence"])
    cands = []
    for i, r in enumerate(table):
        if out["kind"] == "yolov5":
            obj = r[4]
            if not obj > lowest:
                continue
            scores = r[5:]
        else:
            obj = None
            scores = r[4:]
        cat = int(np.argmax(scores))  # the first of equal scores
        conf = f32(obj * scores[cat]) if obj is not None else scores[cat]
        if not conf > lowest:
            continue
        cx, cy, bw, bh = r[0], r[1], r[2], r[3]
        cands.append((i, cat, conf, cx - bw / f32(2), cy - bh / f32(2), cx + bw / f32(2),
                      cy + bh / f32(2)))
    kept = nms(cands, float(f32(out["nms_iou"])))
    rw, rh, px, py = check_frames.placement(model_input, w, h)
    r = min(model_input["height"] / h, model_input["width"] / w)
    boxes = []
    for _, cat, conf, x1, y1, x2, y2 in kept:
        bx = lambda v: min(max((float(v) - px) / r, 0.0), float(w))
        by = lambda v: min(max((float(v) - py) / r, 0.0), float(h))
        X1, X2, Y1, Y2 = bx(x1), bx(x2), by(y1), by(y2)
        boxes.append((out["categories"][cat], float(conf), X1 / w, Y1 / h, (X2 - X1) / w,
                      (Y2 - Y1) / h))
    return boxes


def f32text(v, decimals):
    return "%.*f" % (decimals, float(np.float32(v)))


def detector_row(desc, boxes):
    """The run table's cells after the folder: label, p_animal, p_empty, the others."""
    cats = [c for c in desc["output"]["categories"] if c != "animal"]
    best = {c: np.float32(0) for c in desc["output"]["categories"]}
    for cat, conf, *_ in boxes:
        best[cat] = max(best[cat], np.float32(conf))
    p_empty = np.float32(1) - best["animal"]
    p = [p_empty] + [best[c] for c in cats]
    thr = np.float32(desc["threshold"])
    if not thr > np.float32(1) - p_empty:
        label = "animal"
    else:
        label, top = "empty", None
        for c, v in zip(cats, p[1:]):
            if v >= thr and (top is None or v > top):
                label, top = c, v
    cells = [label, f32text(np.float32(1) - p[0], 4)] + [f32text(v, 4) for v in p]
    return cells


def run_velt(velt, model, card, out_csv, extra=()):
    cmd = check_frames.RUNNER + [velt, "-readonly", "-model", model, "-o", out_csv, *extra, card]
    run = subprocess.run(cmd, capture_output=True, text=True)
    if run.returncode != 0:
        raise SystemExit(f"{' '.join(cmd)} failed: {run.stderr}")
    return run.stderr


def read_csv(path):
    with open(path, newline="", encoding="utf-8") as f:
        return list(csv.reader(f))


def close(got, want, tolerance):
    return len(got) == len(want) and all(abs(float(g) - float(w)) <= tolerance
                                         for g, w in zip(got, want))


def chain_expected(desc, cls_desc, dump, picture_path, field, work):
    """(boxes with species, row cells after the folder, crop differences)."""
    member = desc["classifier"]
    margin, square = member.get("margin", 0), member.get("square", False)
    crop_thr = np.float32(member.get("crop_threshold", desc["threshold"]))
    cls_input = cls_desc["input"]
    labels, empty = cls_desc["rep"], cls_desc["empty"]
    reported = [l for l in labels if l != empty]
    rgb = np.asarray(Image.open(picture_path).convert("RGB"))
    h, w, _ = rgb.shape
    boxes = expected_boxes(desc, picture_path, field)
    chosen = [i for i, b in enumerate(boxes)
              if b[0] == "animal" and np.float32(b[1]) >= crop_thr]
    frames = [check_frames.frame(cls_input, field.crop_pixels(
        rgb, field.crop_region(boxes[i][2:], w, h, margin, square), cls_input.get("pad", 114)))
        for i in chosen]
    differences = 0
    if chosen:
        # velt's own cut of the same boxes, through the tool.
        out = os.path.join(work, "crops.bin")
        args = [",".join(repr(v) for v in boxes[i][2:]) + f",{margin!r},{int(square)}"
                for i in chosen]
        run = subprocess.run(check_frames.RUNNER + [dump, json.dumps(cls_input), picture_path, out]
                             + args, capture_output=True, text=True)
        got = np.fromfile(out, dtype=np.float32) if run.returncode == 0 else None
        want = np.concatenate([f.ravel() for f in frames])
        if got is None or not np.array_equal(got, want):
            print(f"crops of {picture_path}: velt's cut differs from the twin's "
                  f"({run.stderr.strip() or 'frames'})")
            differences += 1
    species = {}
    for i, f in zip(chosen, frames):
        probs = field.softmax(field.crop_classifier_logits(f))
        name, p = field.box_species(labels, probs, empty, cls_desc["threshold"])
        species[i] = (name, p, [probs[labels.index(l)] for l in reported])
    cells = detector_row(desc, boxes)
    top = next((i for i, b in enumerate(boxes) if b[0] == "animal"), None)
    columns = species[top][2] if top in species else [np.float32(0)] * len(reported)
    label = field.chain_label(cells[0], [(b[0], species[i][0] if i in species else None)
                                         for i, b in enumerate(boxes)])
    row = [label] + cells[1:3] + [f32text(v, 4) for v in columns] + cells[3:]
    table = []
    for i, (cat, conf, x, y, bw, bh) in enumerate(boxes):
        cell = [cat, "%.3f" % conf, "%.4f" % x, "%.4f" % y, "%.4f" % bw, "%.4f" % bh]
        cell += [species[i][0], f32text(species[i][1], 3)] if i in species else ["", ""]
        table.append(cell)
    return table, row, differences


def check_chain(velt, dump, models, work, card, field):
    """The chain's checks; returns the number of differences."""
    failures = 0

    def check(what, got, want, same=None):
        nonlocal failures
        if not (same(got, want) if same else got == want):
            failures += 1
            print(f"{what}:\n  velt {got}\n  twin {want}")

    with open(os.path.join(models, "chain.json"), encoding="utf-8") as f:
        chain = json.load(f)
    with open(os.path.join(models, "crop_classifier.json"), encoding="utf-8") as f:
        cls_desc = json.load(f)
    # The plain chain: no margin, no square, a crop threshold above the
    # boxes of the second category, the classifier named by an absolute path.
    plain = dict(chain, name="chain-plain-1",
                 classifier={"model": os.path.abspath(os.path.join(models, "crop_classifier.onnx")),
                             "crop_threshold": 0.6})
    shutil.copyfile(os.path.join(models, "chain.onnx"), os.path.join(work, "chain_plain.onnx"))
    with open(os.path.join(work, "chain_plain.json"), "w", encoding="utf-8") as f:
        json.dump(plain, f)
    reported = ["p_" + l for l in cls_desc["rep"] if l != cls_desc["empty"]]
    seen = []
    for name, model, desc, extra in (
            ("chain", os.path.join(models, "chain.onnx"), chain, ["-b", "3"]),
            ("chain_plain", os.path.join(work, "chain_plain.onnx"), plain, [])):
        out_csv = os.path.join(work, name + ".csv")
        run_velt(velt, model, card, out_csv, extra)
        rows = read_csv(out_csv)
        check(f"{name} header", rows[0], ["file", "folder", "time", "label", "p_animal", "p_empty"]
              + reported + ["p_person", "p_vehicle", "error"])
        table = {r[0]: r for r in rows[1:]}
        boxes = read_csv(os.path.join(work, name + "_boxes.csv"))
        check(f"{name} box header", boxes[0], ["file", "category", "confidence", "x", "y", "width",
                                               "height", "species", "species_confidence"])
        by_file = {}
        for r in boxes[1:]:
            by_file.setdefault(r[0], []).append(r[1:])
        for pic, *_ in PICTURES:
            file = pic + ".jpg"
            want_boxes, want_row, crop_diffs = chain_expected(
                desc, cls_desc, dump, os.path.join(card, file), field, work)
            failures += crop_diffs
            got_boxes = by_file.get(file, [])
            # The classifier's probabilities may round differently in the
            # last bit (the runtime's mean and product against numpy's).
            check(f"{name} boxes of {file}", [b[:7] for b in got_boxes],
                  [b[:7] for b in want_boxes])
            check(f"{name} species confidences of {file}", [b[7] for b in got_boxes],
                  [b[7] for b in want_boxes],
                  lambda g, w: all((a == b == "") or (a and b and abs(float(a) - float(b)) <= 1.5e-3)
                                   for a, b in zip(g, w)) and len(g) == len(w))
            got_row = table[file][3:-1]
            check(f"{name} row of {file}", [got_row[0]] + got_row[1:3] + got_row[3 + len(reported):],
                  [want_row[0]] + want_row[1:3] + want_row[3 + len(reported):])
            check(f"{name} species columns of {file}", got_row[3:3 + len(reported)],
                  want_row[3:3 + len(reported)], lambda g, w: close(g, w, 1.5e-4))
            seen.append((name, want_row[0], sum(1 for b in want_boxes if b[6] not in ("", "animal"))))
    # The cases the pictures are there for.
    labels = {label for _, label, _ in seen}
    check("a picture whose classifier is unsure is labelled animal", "animal" in labels, True)
    check("two species on one picture", any(n >= 2 for _, _, n in seen), True)
    check("two species among the labels", {"deer", "frog"} <= labels, True)

    # The annotation files name each box's species.
    card_copy = os.path.join(work, "chain_card")
    shutil.rmtree(card_copy, ignore_errors=True)
    shutil.copytree(card, card_copy)
    cmd = check_frames.RUNNER + [velt, "-model", os.path.join(models, "chain.onnx"),
                                 "-o", os.path.join(work, "chain_beside.csv"), card_copy]
    run = subprocess.run(cmd, capture_output=True, text=True)
    check("chain run beside the images", run.returncode, 0)
    # The summary counts the species' pictures as animals.
    animals = sum(1 for n, label, _ in seen if n == "chain"
                  and label not in ("empty", "person", "vehicle"))
    check("chain summary", f"animal in {animals} images," in run.stdout, True)
    want_boxes, _, _ = chain_expected(chain, cls_desc, dump, os.path.join(card, "two_kinds.jpg"),
                                      field, work)
    with open(os.path.join(card_copy, "two_kinds.jpg.data"), encoding="utf-8") as f:
        segments = json.load(f)[1:]
    got = sorted(label["species"] for seg in segments for label in seg[4])
    want = sorted(b[6] if b[6] not in ("", "animal") else b[0] for b in want_boxes
                  if float(b[1]) >= chain["threshold"])
    check("species in two_kinds.jpg.data", got, want)

    # Badly described chains: the message names the member.
    bad_cases = [
        ({"model": "missing.onnx"}, '"classifier"."model" "missing.onnx": '),
        ({"margin": 0.1}, '"classifier"."model" is missing'),
        ({"model": "crop_classifier.onnx", "margin": 2}, '"classifier"."margin" is 2, not a number'),
        ({"model": "crop_classifier.onnx", "square": 1}, '"classifier"."square" is a number'),
        ({"model": "crop_classifier.onnx", "crop_threshold": 0},
         '"classifier"."crop_threshold" is 0, not a number above 0 up to 1'),
        ({"model": "chain.onnx"}, '"classifier"."model" "chain.onnx": "classifier" is for detectors'),
        ({"model": "detector_v5.onnx"},
         '"classifier"."model" "detector_v5.onnx": is a detector, not a classifier'),
        ({"model": "clash.onnx"}, '"classifier"."model" "clash.onnx": its class "vehicle" is a '
         'column of the detector\'s too'),
    ]
    bad_dir = os.path.join(work, "bad")
    shutil.rmtree(bad_dir, ignore_errors=True)
    os.makedirs(bad_dir)
    for other in ("chain", "detector_v5", "crop_classifier"):
        for ext in (".onnx", ".json"):
            shutil.copyfile(os.path.join(models, other + ext), os.path.join(bad_dir, other + ext))
    shutil.copyfile(os.path.join(models, "crop_classifier.onnx"), os.path.join(bad_dir, "clash.onnx"))
    with open(os.path.join(bad_dir, "clash.json"), "w", encoding="utf-8") as f:
        json.dump(dict(cls_desc, rep=["blank", "deer", "vehicle", "boar"]), f)
    for k, (member, message) in enumerate(bad_cases):
        with open(os.path.join(bad_dir, f"bad{k}.json"), "w", encoding="utf-8") as f:
            json.dump(dict(chain, classifier=member), f)
        shutil.copyfile(os.path.join(models, "chain.onnx"), os.path.join(bad_dir, f"bad{k}.onnx"))
        cmd = check_frames.RUNNER + [velt, "-readonly", "-model", os.path.join(bad_dir, f"bad{k}.onnx"),
                                     "-o", os.path.join(work, "bad.csv"), card]
        run = subprocess.run(cmd, capture_output=True, text=True)
        check(f"bad chain {member}", (run.returncode != 0, "model description: " + message in run.stderr),
              (True, True))
        if run.returncode == 0 or message not in run.stderr:
            print("   its message:", run.stderr.strip())
    return failures


def main():
    velt, models, work = sys.argv[1], sys.argv[2], sys.argv[3]
    sys.path.insert(0, models)
    import field_models as field  # noqa: E402
    import json

    card = os.path.join(work, "card")
    make_pictures(card)
    failures = 0

    def check(what, got, want):
        nonlocal failures
        if got != want:
            failures += 1
            print(f"{what}:\n  velt {got}\n  twin {want}")

    for name, extra in (("detector_v5", ["-b", "4"]), ("detector_v8", []),
                        ("detector_b1", ["-b", "3"])):
        with open(os.path.join(models, name + ".json"), encoding="utf-8") as f:
            desc = json.load(f)
        out_csv = os.path.join(work, name + ".csv")
        stderr = run_velt(velt, os.path.join(models, name + ".onnx"), card, out_csv, extra)
        if name == "detector_b1":
            check("batch-1 header", "(the graph takes one frame at a time)" in stderr, True)
        table = {r[0]: r for r in read_csv(out_csv)[1:]}
        boxes = read_csv(os.path.join(work, name + "_boxes.csv"))
        check(f"{name} box header", boxes[0],
              ["file", "category", "confidence", "x", "y", "width", "height"])
        by_file = {}
        for r in boxes[1:]:
            by_file.setdefault(r[0], []).append(r[1:])
        for pic, *_ in PICTURES:
            file = pic + ".jpg"
            want = expected_boxes(desc, os.path.join(card, file), field)
            want_cells = [[c, "%.3f" % conf, "%.4f" % x, "%.4f" % y, "%.4f" % bw, "%.4f" % bh]
                          for c, conf, x, y, bw, bh in want]
            check(f"{name} boxes of {file}", by_file.get(file, []), want_cells)
            check(f"{name} row of {file}", table[file][3:-1], detector_row(desc, want))
        if name == "detector_v5":
            # velt-export labels the table again by the boxes' rule.
            relabelled = dict(desc, threshold=0.6)
            animals = sum(detector_row(relabelled, expected_boxes(desc, os.path.join(card, p + ".jpg"),
                                                                  field))[0] == "animal"
                          for p, *_ in PICTURES)
            export = os.path.join(os.path.dirname(velt), "velt-export" + os.path.splitext(velt)[1])
            run = subprocess.run(check_frames.RUNNER + [export, "summary", "-model",
                                 os.path.join(models, name + ".onnx"), "-threshold", "0.6", out_csv],
                                 capture_output=True, text=True)
            check("velt-export summary -threshold 0.6",
                  f"animal in {animals} images," in run.stdout, True)
            # The recognition JSON for Timelapse holds the twin's boxes and
            # passes the format's checker.
            out_json = os.path.join(work, "recognitions.json")
            run = subprocess.run(check_frames.RUNNER + [export, "timelapse", "-model",
                                 os.path.join(models, name + ".onnx"), "-o", out_json, out_csv],
                                 capture_output=True, text=True)
            check("velt-export timelapse", run.returncode, 0)
            checker = os.path.join(HERE, "..", "formats", "check_recognition_json.py")
            run = subprocess.run([sys.executable, checker, out_json, "--card", card],
                                 capture_output=True, text=True)
            check("recognition checker", (run.returncode, run.stdout + run.stderr), (0, run.stdout + run.stderr))
            with open(out_json, encoding="utf-8") as f:
                recognitions = json.load(f)
            cats = desc["output"]["categories"]
            for entry in recognitions["images"]:
                want = expected_boxes(desc, os.path.join(card, entry["file"]), field)
                want = [{"category": str(cats.index(c) + 1), "conf": float("%.3f" % conf),
                         "bbox": [float("%.4f" % v) for v in (x, y, bw, bh)]}
                        for c, conf, x, y, bw, bh in want if conf >= min(0.01, desc["threshold"])]
                check(f"timelapse detections of {entry['file']}", entry["detections"], want)

    with open(os.path.join(models, "classifier_rgb.json"), encoding="utf-8") as f:
        desc = json.load(f)
    out_csv = os.path.join(work, "classifier.csv")
    run_velt(velt, os.path.join(models, "classifier_rgb.onnx"), card, out_csv, ["-b", "3"])
    rows = read_csv(out_csv)
    labels = desc["rep"]
    empty = desc["empty"]
    others = [l for l in labels if l != empty]
    check("classifier header", rows[0],
          ["file", "folder", "time", "label", "p_animal", "p_empty"] +
          ["p_" + l for l in others] + ["error"])
    for r in rows[1:]:
        rgb = np.asarray(Image.open(os.path.join(card, r[0])).convert("RGB"))
        logits = field.classifier_logits(check_frames.frame(desc["input"], rgb)).astype(np.float64)
        e = np.exp(logits - logits.max())
        probs = dict(zip(labels, (e / e.sum()).astype(np.float32)))
        p = [probs[empty]] + [probs[l] for l in others]
        got = [float(v) for v in r[4:-1]]
        want = [float(np.float32(1) - p[0])] + [float(v) for v in p]
        if any(abs(g - x) > 1.5e-4 for g, x in zip(got, want)):
            check(f"classifier row of {r[0]}", got, want)
        thr = np.float32(desc["threshold"])
        label = "empty" if thr > np.float32(1) - p[0] else others[int(np.argmax(p[1:]))]
        check(f"classifier label of {r[0]}", r[3], label)

    if len(sys.argv) > 4:
        failures += check_chain(velt, sys.argv[4], models, work, card, field)

    print(f"{len(PICTURES)} pictures, 3 detectors, a classifier and a chain: "
          f"{failures} differences")
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())
