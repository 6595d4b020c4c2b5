#!/usr/bin/python3
"""Checks a recognition JSON file (format version 1.6) as Timelapse imports it.

    check_recognition_json.py FILE [--card DIR]

Exits 0 when the file passes every check, else prints one line per violation,
"FILE: path.to.field: what is wrong", and exits 1. With --card, every image
path must name a file below DIR.

The rules are those the format's own validator enforces (with its warnings
counted as faults), the format document's "must"s, and what the Timelapse
importer needs to read the file the way it was meant.

From Python: check_file(path, card=None) gives the same lines;
check_document(doc, card=None) gives "path.to.field: what is wrong" for an
already parsed document (parse with parse_json to keep ints and floats apart).
"""

import json
import math
import os
import re
import sys

sys.dont_write_bytecode = True  # no __pycache__ beside the checkers
import checker_command  # noqa: E402

FORMAT_VERSION = "1.6"
TOP_LEVEL_KEYS = ("info", "detection_categories", "classification_categories",
                  "classification_category_descriptions", "images")
VIDEO_EXTENSIONS = (".mp4", ".avi", ".mpeg", ".mpg", ".mov", ".mkv", ".flv")
IMAGE_EXTENSIONS = (".jpg", ".jpeg")
CATEGORY_ID = re.compile(r"[0-9]+\Z")
EXIF_TIME = re.compile(r"\d{4}:\d{2}:\d{2} \d{2}:\d{2}:\d{2}\Z")


class _NotJson(ValueError):
    pass


def _reject_constant(name):
    raise _NotJson(f"{name} is not a JSON number")


def _pairs(pairs):
    keys = [key for key, _ in pairs]
    duplicates = sorted({key for key in keys if keys.count(key) > 1})
    if duplicates:
        raise _NotJson(f"duplicate key {json.dumps(duplicates[0])} in one object")
    return dict(pairs)


def parse_json(text):
    """Parses text as strict JSON: ints stay int, numbers with a fraction or
    exponent become float; NaN, Infinity and duplicate keys raise ValueError."""
    return json.loads(text, parse_constant=_reject_constant, object_pairs_hook=_pairs)


def _is_number(value):
    return isinstance(value, (int, float)) and not isinstance(value, bool)


def _is_int(value):
    return isinstance(value, int) and not isinstance(value, bool)


def _key(path, key):
    return f"{path}[{json.dumps(key)}]"


def _describe(value):
    if value is None:
        return "null"
    if isinstance(value, bool):
        return "a boolean"
    if _is_int(value):
        return f"{value}, an integer"
    if isinstance(value, float):
        return f"{value!r}"
    if isinstance(value, str):
        return f"the string {json.dumps(value)}"
    if isinstance(value, list):
        return "an array"
    return "an object"


class _Checker:
    def __init__(self, card):
        self.card = card
        self.out = []
        self.detection_names = {}
        self.classification_ids = None  # None: the table is absent

    def fault(self, path, message):
        self.out.append(f"{path}: {message}")

    def check(self, doc):
        if not isinstance(doc, dict):
            self.fault("document", f"is {_describe(doc)}, not an object")
            return self.out
        for key in doc:
            if key not in TOP_LEVEL_KEYS:
                self.fault(key, "is not a key of the format (the validator warns about it)")
        self.check_info(doc)
        self.detection_names = self.check_categories(doc, "detection_categories", True)
        classes = self.check_categories(doc, "classification_categories", False)
        if classes is not None:
            self.classification_ids = set(classes)
            self.check_class_names(classes)
        self.check_descriptions(doc, classes)
        self.check_images(doc)
        return self.out

    def check_info(self, doc):
        if "info" not in doc:
            self.fault("info", "is missing (Timelapse then imports nothing)")
            return
        info = doc["info"]
        if not isinstance(info, dict):
            self.fault("info", f"is {_describe(info)}, not an object")
            return
        version = info.get("format_version")
        if "format_version" not in info:
            self.fault("info.format_version", "is missing")
        elif not isinstance(version, str):
            self.fault("info.format_version",
                       f"is {_describe(version)}, not a string (a number is rejected from 1.6 on)")
        elif version != FORMAT_VERSION:
            self.fault("info.format_version", f"is {json.dumps(version)}, not \"{FORMAT_VERSION}\"")
        for key in ("detector", "detection_completion_time", "classifier",
                    "classification_completion_time", "summary_report"):
            if key in info and not isinstance(info[key], str):
                self.fault(f"info.{key}", f"is {_describe(info[key])}, not a string")
        self.check_metadata(info, "detector_metadata",
                            ("typical_detection_threshold", "conservative_detection_threshold"))
        self.check_metadata(info, "classifier_metadata", ("typical_classification_threshold",))
        meta = info.get("detector_metadata")
        if isinstance(meta, dict):
            if "megadetector_version" in meta and not isinstance(meta["megadetector_version"], str):
                self.fault("info.detector_metadata.megadetector_version",
                           f"is {_describe(meta['megadetector_version'])}, not a string")
            if "image_size" in meta and not _is_int(meta["image_size"]):
                self.fault("info.detector_metadata.image_size",
                           f"is {_describe(meta['image_size'])}, not an integer")
            typical = meta.get("typical_detection_threshold")
            conservative = meta.get("conservative_detection_threshold")
            if (_is_number(typical) and _is_number(conservative) and conservative > typical):
                self.fault("info.detector_metadata.conservative_detection_threshold",
                           f"is {conservative!r}, above typical_detection_threshold {typical!r}")

    def check_metadata(self, info, name, thresholds):
        if name not in info:
            return
        meta = info[name]
        path = f"info.{name}"
        if not isinstance(meta, dict):
            self.fault(path, f"is {_describe(meta)}, not an object")
            return
        for key in thresholds:
            if key not in meta:
                continue
            value = meta[key]
            if not _is_number(value):
                self.fault(f"{path}.{key}", f"is {_describe(value)}, not a number")
            elif not 0 <= value <= 1:
                self.fault(f"{path}.{key}", f"is {value!r}, outside 0 to 1")

    def check_categories(self, doc, name, required):
        """Returns {id: name} of the valid entries, or None when absent."""
        if name not in doc:
            if required:
                self.fault(name, "is missing")
                return {}
            return None
        table = doc[name]
        if not isinstance(table, dict):
            self.fault(name, f"is {_describe(table)}, not an object")
            return {}
        valid = {}
        seen = {}
        for key, value in table.items():
            path = _key(name, key)
            if not CATEGORY_ID.match(key):
                self.fault(path, "the ID is not a non-negative integer written as a string")
                continue
            if required and key == "0":
                self.fault(path, "ID \"0\" is Timelapse's \"Empty\"; use IDs from \"1\"")
            if not isinstance(value, str):
                self.fault(path, f"is {_describe(value)}, not a string")
                continue
            if not value.strip():
                self.fault(path, "the name is blank")
                continue
            if value in seen:
                self.fault(path, f"repeats the name {json.dumps(value)} of ID "
                           f"{json.dumps(seen[value])} (Timelapse asks to merge them)")
            seen.setdefault(value, key)
            valid[key] = value
        return valid

    def check_class_names(self, classes):
        detection_names = set(self.detection_names.values())
        for key, value in classes.items():
            if value in detection_names:
                self.fault(_key("classification_categories", key),
                           f"the name {json.dumps(value)} is also a detection category name")

    def check_descriptions(self, doc, classes):
        name = "classification_category_descriptions"
        if name not in doc:
            return
        table = doc[name]
        if not isinstance(table, dict):
            self.fault(name, f"is {_describe(table)}, not an object")
            return
        classes = classes or {}
        for key, value in table.items():
            if key not in classes:
                self.fault(_key(name, key), "describes an ID that classification_categories lacks")
            if not isinstance(value, str):
                self.fault(_key(name, key), f"is {_describe(value)}, not a string")
        for key in classes:
            if key not in table:
                self.fault(name, f"has no entry for classification category {json.dumps(key)}")

    def check_images(self, doc):
        if "images" not in doc:
            self.fault("images", "is missing")
            return
        images = doc["images"]
        if not isinstance(images, list):
            self.fault("images", f"is {_describe(images)}, not an array")
            return
        first_index = {}
        for index, image in enumerate(images):
            path = f"images[{index}]"
            if not isinstance(image, dict):
                self.fault(path, f"is {_describe(image)}, not an object")
                continue
            name = self.check_file_path(image, path)
            if name is not None:
                if name in first_index:
                    self.fault(f"{path}.file",
                               f"{json.dumps(name)} is listed again (first at images[{first_index[name]}])")
                first_index.setdefault(name, index)
            self.check_image(image, path, name)

    def check_file_path(self, image, path):
        if "file" not in image:
            self.fault(f"{path}.file", "is missing")
            return None
        name = image["file"]
        where = f"{path}.file"
        if not isinstance(name, str):
            self.fault(where, f"is {_describe(name)}, not a string")
            return None
        if not name:
            self.fault(where, "is empty")
            return name
        if "\\" in name:
            self.fault(where, f"{json.dumps(name)} has a backslash; separate with \"/\"")
        if name.startswith("/") or re.match(r"[A-Za-z]:", name) or name.startswith("~"):
            self.fault(where, f"{json.dumps(name)} is not a relative path")
        elif any(part in ("", ".", "..") for part in name.split("/")):
            self.fault(where, f"{json.dumps(name)} has an empty, \".\" or \"..\" component")
        elif self.card is not None and not os.path.isfile(os.path.join(self.card, *name.split("/"))):
            self.fault(where, f"{json.dumps(name)} is not a file of the card {self.card}")
        return name

    def check_image(self, image, path, name):
        video = isinstance(name, str) and name.lower().endswith(VIDEO_EXTENSIONS)
        if (isinstance(name, str) and not video
                and not name.lower().endswith(IMAGE_EXTENSIONS)):
            self.fault(f"{path}.file", f"{json.dumps(name)} is not a .jpg or .jpeg name "
                       "(Timelapse takes any other name for a video)")
        failed = image.get("failure") is not None
        if failed:
            if not isinstance(image["failure"], str):
                self.fault(f"{path}.failure", f"is {_describe(image['failure'])}, not a string")
            elif not image["failure"].strip():
                self.fault(f"{path}.failure", "is blank")
            if "detections" not in image:
                self.fault(f"{path}.detections", "is missing; write null beside a failure")
            elif image["detections"] is not None:
                self.fault(f"{path}.detections", "must be null when failure is set")
        else:
            detections = image.get("detections")
            if "detections" not in image:
                self.fault(f"{path}.detections", "is missing")
            elif not isinstance(detections, list):
                self.fault(f"{path}.detections",
                           f"is {_describe(detections)}, not an array (no failure is given)")
            else:
                for index, detection in enumerate(detections):
                    self.check_detection(detection, f"{path}.detections[{index}]", video)
        for key in ("width", "height"):
            if key in image and not (_is_int(image[key]) and image[key] > 0):
                self.fault(f"{path}.{key}", f"is {_describe(image[key])}, not a positive integer")
        if "datetime" in image and image["datetime"] is not None:
            stamp = image["datetime"]
            if not (isinstance(stamp, str) and EXIF_TIME.match(stamp)):
                self.fault(f"{path}.datetime",
                           f"is {_describe(stamp)}, not null or \"YYYY:MM:DD HH:MM:SS\"")
        if video:
            self.check_video(image, path, failed)

    def check_video(self, image, path, failed):
        rate = image.get("frame_rate")
        if "frame_rate" not in image:
            self.fault(f"{path}.frame_rate", "is missing for a video")
        elif not _is_number(rate) or (rate <= 0 and not failed):
            self.fault(f"{path}.frame_rate", f"is {_describe(rate)}, not a number above 0")
        frames = image.get("frames_processed")
        if "frames_processed" not in image:
            self.fault(f"{path}.frames_processed", "is missing for a video")
        elif not (isinstance(frames, list) and all(_is_int(f) for f in frames)):
            self.fault(f"{path}.frames_processed", "is not an array of integers")

    def check_detection(self, detection, path, video):
        if not isinstance(detection, dict):
            self.fault(path, f"is {_describe(detection)}, not an object")
            return
        for key in ("category", "conf", "bbox"):
            if key not in detection:
                self.fault(f"{path}.{key}", "is missing")
        if "category" in detection:
            category = detection["category"]
            if not isinstance(category, str):
                self.fault(f"{path}.category", f"is {_describe(category)}, not a string")
            elif category not in self.detection_names:
                self.fault(f"{path}.category",
                           f"{json.dumps(category)} is not a key of detection_categories")
        if "conf" in detection:
            self.check_confidence(detection["conf"], f"{path}.conf", float_only=True)
        if "bbox" in detection:
            self.check_box(detection["bbox"], f"{path}.bbox")
        if "classifications" in detection:
            self.check_classifications(detection["classifications"], f"{path}.classifications")
        if video:
            frame = detection.get("frame_number")
            if not (_is_int(frame) and frame >= 0):
                self.fault(f"{path}.frame_number",
                           f"is {_describe(frame) if 'frame_number' in detection else 'missing'}, "
                           "not an integer from 0 for a video")

    def check_confidence(self, value, path, float_only):
        if float_only and not isinstance(value, float):
            if _is_int(value):
                self.fault(path, f"is {value}, an integer; write it with a decimal point")
            else:
                self.fault(path, f"is {_describe(value)}, not a number")
        elif not _is_number(value):
            self.fault(path, f"is {_describe(value)}, not a number")
        elif not (math.isfinite(value) and 0 <= value <= 1):
            self.fault(path, f"is {value!r}, outside 0 to 1")

    def check_box(self, box, path):
        if not (isinstance(box, list) and len(box) == 4 and all(_is_number(v) for v in box)):
            self.fault(path, "is not an array of 4 numbers [x_min, y_min, width, height]")
            return
        x, y, width, height = box
        if not all(0 <= v <= 1 for v in box):
            self.fault(path, f"{box} has a value outside 0 to 1 (boxes are relative)")
        elif width <= 0 or height <= 0:
            self.fault(path, f"{box} has no area")
        elif x + width > 1 + 1e-9 or y + height > 1 + 1e-9:
            self.fault(path, f"{box} reaches past the image")

    def check_classifications(self, pairs, path):
        if not isinstance(pairs, list):
            self.fault(path, f"is {_describe(pairs)}, not an array (omit it or write [])")
            return
        if pairs and self.classification_ids is None:
            self.fault(path, "is used but the file has no classification_categories")
        previous = None
        seen = set()
        for index, pair in enumerate(pairs):
            where = f"{path}[{index}]"
            if not (isinstance(pair, list) and len(pair) == 2):
                self.fault(where, "is not a pair [category_id, confidence]")
                previous = None
                continue
            category, conf = pair
            if not isinstance(category, str):
                self.fault(f"{where}[0]", f"is {_describe(category)}, not a string")
            elif not CATEGORY_ID.match(category):
                self.fault(f"{where}[0]", f"{json.dumps(category)} is not an integer written as a string")
            elif self.classification_ids is not None and category not in self.classification_ids:
                self.fault(f"{where}[0]",
                           f"{json.dumps(category)} is not a key of classification_categories")
            elif category in seen:
                self.fault(f"{where}[0]", f"{json.dumps(category)} is listed twice")
            seen.add(category)
            self.check_confidence(conf, f"{where}[1]", float_only=True)
            if _is_number(conf):
                if previous is not None and conf > previous:
                    self.fault(f"{where}[1]",
                               f"{conf!r} is above the one before ({previous!r}); "
                               "sort by descending confidence")
                previous = conf


def check_document(doc, card=None):
    """Returns the violations of a parsed document as "path.to.field: what is
    wrong" lines; an empty list when it passes. card: a folder that must hold
    every image path, or None."""
    return _Checker(card).check(doc)


def check_file(path, card=None):
    """Returns the violations of the file at path as "FILE: path.to.field: what
    is wrong" lines; an empty list when it passes."""
    try:
        with open(path, "rb") as stream:
            raw = stream.read()
    except OSError as error:
        return [f"{path}: document: cannot be read: {error.strerror}"]
    try:
        text = raw.decode("utf-8")
    except UnicodeDecodeError as error:
        return [f"{path}: document: is not UTF-8 (at byte offset {error.start})"]
    try:
        doc = parse_json(text)
    except ValueError as error:
        return [f"{path}: document: is not valid JSON: {error}"]
    lines = check_document(doc, card)
    if os.path.basename(path) == "image_recognition_file.json":
        lines.insert(0, "document: Timelapse warns that a file of this name was written by "
                     "AddaxAI outside Timelapse; name it otherwise")
    return [f"{path}: {line}" for line in lines]


def main(argv):
    args = checker_command.parse_arguments(
        argv, "check_recognition_json.py FILE [--card DIR]", "--card")
    if args is None:
        return 2
    path, card = args
    if card is not None and not os.path.isdir(card):
        return checker_command.refuse("check_recognition_json.py", card, "not a folder")
    return checker_command.report(check_file(path, card))


if __name__ == "__main__":
    sys.exit(main(sys.argv))
