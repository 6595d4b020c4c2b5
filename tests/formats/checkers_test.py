#!/usr/bin/python3
"""The format checkers pass the hand-written valid fixtures and reject each
broken variant, made from a fixture by one change, with the expected line."""

import copy
import csv
import io
import json
import os
import shutil
import subprocess
import sys
import tempfile
import unittest

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, HERE)
sys.dont_write_bytecode = True  # no __pycache__ in the source tree

import check_camtrap_dp  # noqa: E402
import check_recognition_json  # noqa: E402

FIXTURES = os.path.join(HERE, "fixtures")
RECOGNITION = os.path.join(FIXTURES, "recognition.json")
PACKAGE = os.path.join(FIXTURES, "camtrap-dp")
CARD_FILES = ("north/IMG_0001.JPG", "north/IMG_0002.JPG", "north/IMG_0003.JPG",
              "south/DSC 0007.jpeg", "south/notes.txt")


def run_checker(script, *args):
    """Runs the checker script (a file name in this folder) with args."""
    return subprocess.run([sys.executable, os.path.join(HERE, script), *args],
                          capture_output=True, text=True)


def make_card(root):
    for name in CARD_FILES:
        path = os.path.join(root, *name.split("/"))
        os.makedirs(os.path.dirname(path), exist_ok=True)
        with open(path, "wb"):
            pass


# --- recognition JSON --------------------------------------------------------

def first_detection(doc, image=0):
    return doc["images"][image]["detections"][0]


def setter(function):
    """A mutation that changes the parsed document in place."""
    def mutate(doc):
        function(doc)
        return json.dumps(doc, indent=1)
    return mutate


def text_edit(old, new):
    """A mutation of the file's text, for what a parsed document cannot hold."""
    def mutate(doc):
        with open(RECOGNITION, encoding="utf-8") as stream:
            text = stream.read()
        assert old in text, old
        return text.replace(old, new, 1)
    return mutate


def pop(container_of, key):
    return lambda doc: container_of(doc).pop(key)


def put(container_of, key, value):
    return lambda doc: container_of(doc).__setitem__(key, value)


INFO = lambda doc: doc["info"]  # noqa: E731
TOP = lambda doc: doc  # noqa: E731
DETECTION_CATEGORIES = lambda doc: doc["detection_categories"]  # noqa: E731
CLASSES = lambda doc: doc["classification_categories"]  # noqa: E731
D0 = lambda doc: first_detection(doc)  # noqa: E731
D1 = lambda doc: first_detection(doc, 1)  # noqa: E731
PAIRS0 = lambda doc: first_detection(doc)["classifications"]  # noqa: E731


def image(index):
    return lambda doc: doc["images"][index]


RECOGNITION_CASES = [
    # (name, mutation, expected line without the file name)
    ("top level not an object", lambda doc: json.dumps([doc]),
     "document: is an array, not an object"),
    ("format_version a number", setter(put(INFO, "format_version", 1.6)),
     "info.format_version: is 1.6, not a string (a number is rejected from 1.6 on)"),
    ("format_version old", setter(put(INFO, "format_version", "1.5")),
     'info.format_version: is "1.5", not "1.6"'),
    ("format_version missing", setter(pop(INFO, "format_version")),
     "info.format_version: is missing"),
    ("info missing", setter(pop(TOP, "info")),
     "info: is missing (Timelapse then imports nothing)"),
    ("detector not a string", setter(put(INFO, "detector", 3)),
     "info.detector: is 3, an integer, not a string"),
    ("threshold out of range", setter(lambda d: d["info"]["detector_metadata"].__setitem__(
        "typical_detection_threshold", 60)),
     "info.detector_metadata.typical_detection_threshold: is 60, outside 0 to 1"),
    ("conservative above typical", setter(lambda d: d["info"]["detector_metadata"].__setitem__(
        "conservative_detection_threshold", 0.7)),
     "info.detector_metadata.conservative_detection_threshold: is 0.7, "
     "above typical_detection_threshold 0.6"),
    ("extra top-level key", setter(put(TOP, "events", [])),
     "events: is not a key of the format (the validator warns about it)"),
    ("detection_categories missing", setter(pop(TOP, "detection_categories")),
     "detection_categories: is missing"),
    ("category 0 declared", setter(put(DETECTION_CATEGORIES, "0", "empty")),
     'detection_categories["0"]: ID "0" is Timelapse\'s "Empty"; use IDs from "1"'),
    ("category ID not an integer", setter(put(DETECTION_CATEGORIES, "a", "person")),
     'detection_categories["a"]: the ID is not a non-negative integer written as a string'),
    ("category ID negative", setter(put(DETECTION_CATEGORIES, "-1", "person")),
     'detection_categories["-1"]: the ID is not a non-negative integer written as a string'),
    ("category name blank", setter(put(DETECTION_CATEGORIES, "2", " ")),
     'detection_categories["2"]: the name is blank'),
    ("category name not a string", setter(put(DETECTION_CATEGORIES, "2", None)),
     'detection_categories["2"]: is null, not a string'),
    ("class name equals a detection name", setter(put(CLASSES, "3", "animal")),
     'classification_categories["3"]: the name "animal" is also a detection category name'),
    ("class names repeat", setter(put(CLASSES, "3", "fox")),
     'classification_categories["3"]: repeats the name "fox" of ID "2" (Timelapse asks to merge them)'),
    ("class ID not an integer", setter(put(CLASSES, "x1", "stoat")),
     'classification_categories["x1"]: the ID is not a non-negative integer written as a string'),
    ("classifications without their table", setter(pop(TOP, "classification_categories")),
     "images[0].detections[0].classifications: is used but the file has no "
     "classification_categories"),
    ("description of an unknown class", setter(put(TOP, "classification_category_descriptions",
                                                   {"1": "a", "2": "b", "3": "c", "4": "d"})),
     'classification_category_descriptions["4"]: describes an ID that classification_categories lacks'),
    ("descriptions miss a class", setter(put(TOP, "classification_category_descriptions",
                                             {"1": "a", "2": "b"})),
     'classification_category_descriptions: has no entry for classification category "3"'),
    ("images missing", setter(pop(TOP, "images")), "images: is missing"),
    ("images not an array", setter(put(TOP, "images", {})),
     "images: is an object, not an array"),
    ("image without file", setter(pop(image(2), "file")), "images[2].file: is missing"),
    ("absolute path", setter(put(image(0), "file", "/north/IMG_0001.JPG")),
     'images[0].file: "/north/IMG_0001.JPG" is not a relative path'),
    ("drive letter", setter(put(image(0), "file", "C:/north/IMG_0001.JPG")),
     'images[0].file: "C:/north/IMG_0001.JPG" is not a relative path'),
    ("backslash", setter(put(image(0), "file", "north\\IMG_0001.JPG")),
     'images[0].file: "north\\\\IMG_0001.JPG" has a backslash; separate with "/"'),
    ("parent folder", setter(put(image(0), "file", "north/../north/IMG_0001.JPG")),
     'images[0].file: "north/../north/IMG_0001.JPG" has an empty, "." or ".." component'),
    ("doubled slash", setter(put(image(0), "file", "north//IMG_0001.JPG")),
     'images[0].file: "north//IMG_0001.JPG" has an empty, "." or ".." component'),
    ("not a JPEG name", setter(put(image(2), "file", "north/IMG_0003.png")),
     'images[2].file: "north/IMG_0003.png" is not a .jpg or .jpeg name (Timelapse takes any '
     'other name for a video)'),
    ("file listed twice", setter(put(image(2), "file", "north/IMG_0001.JPG")),
     'images[2].file: "north/IMG_0001.JPG" is listed again (first at images[0])'),
    ("video without frame rate", setter(put(image(2), "file", "north/CLIP_0003.MP4")),
     "images[2].frame_rate: is missing for a video"),
    ("failure with an empty detections list", setter(put(image(3), "detections", [])),
     "images[3].detections: must be null when failure is set"),
    ("failure without detections", setter(pop(image(3), "detections")),
     "images[3].detections: is missing; write null beside a failure"),
    ("failure not a string", setter(put(image(3), "failure", 42)),
     "images[3].failure: is 42, an integer, not a string"),
    ("null detections without failure", setter(put(image(2), "detections", None)),
     "images[2].detections: is null, not an array (no failure is given)"),
    ("null failure and null detections", setter(lambda d: d["images"][3].__setitem__(
        "failure", None)),
     "images[3].detections: is null, not an array (no failure is given)"),
    ("detections missing", setter(pop(image(2), "detections")),
     "images[2].detections: is missing"),
    ("conf an integer", setter(put(D1, "conf", 1)),
     "images[1].detections[0].conf: is 1, an integer; write it with a decimal point"),
    ("conf a string", setter(put(D0, "conf", "0.93")),
     'images[0].detections[0].conf: is the string "0.93", not a number'),
    ("conf above 1", setter(put(D0, "conf", 1.5)),
     "images[0].detections[0].conf: is 1.5, outside 0 to 1"),
    ("conf missing", setter(pop(D0, "conf")), "images[0].detections[0].conf: is missing"),
    ("conf NaN", text_edit('"conf": 0.93', '"conf": NaN'),
     "document: is not valid JSON: NaN is not a JSON number"),
    ("duplicate key", text_edit('"conf": 0.93', '"conf": 0.93, "conf": 0.5'),
     'document: is not valid JSON: duplicate key "conf" in one object'),
    ("category undeclared", setter(put(D0, "category", "2")),
     'images[0].detections[0].category: "2" is not a key of detection_categories'),
    ("category an integer", setter(put(D0, "category", 1)),
     "images[0].detections[0].category: is 1, an integer, not a string"),
    ("bbox missing", setter(pop(D0, "bbox")), "images[0].detections[0].bbox: is missing"),
    ("bbox null", setter(put(D0, "bbox", None)),
     "images[0].detections[0].bbox: is not an array of 4 numbers [x_min, y_min, width, height]"),
    ("bbox of three", setter(put(D0, "bbox", [0.0, 0.0, 1.0])),
     "images[0].detections[0].bbox: is not an array of 4 numbers [x_min, y_min, width, height]"),
    ("bbox in pixels", setter(put(D0, "bbox", [0, 0, 640, 480])),
     "images[0].detections[0].bbox: [0, 0, 640, 480] has a value outside 0 to 1 "
     "(boxes are relative)"),
    ("bbox past the edge", setter(put(D0, "bbox", [0.5, 0.0, 0.6, 1.0])),
     "images[0].detections[0].bbox: [0.5, 0.0, 0.6, 1.0] reaches past the image"),
    ("bbox without area", setter(put(D0, "bbox", [0.5, 0.0, 0.0, 1.0])),
     "images[0].detections[0].bbox: [0.5, 0.0, 0.0, 1.0] has no area"),
    ("classifications unsorted", setter(lambda d: PAIRS0(d).reverse()),
     "images[0].detections[0].classifications[1][1]: 0.12 is above the one before (0.05); "
     "sort by descending confidence"),
    ("classifications null", setter(put(D0, "classifications", None)),
     "images[0].detections[0].classifications: is null, not an array (omit it or write [])"),
    ("class ID an integer", setter(lambda d: PAIRS0(d)[0].__setitem__(0, 2)),
     "images[0].detections[0].classifications[0][0]: is 2, an integer, not a string"),
    ("class ID undeclared", setter(lambda d: PAIRS0(d)[0].__setitem__(0, "9")),
     'images[0].detections[0].classifications[0][0]: "9" is not a key of classification_categories'),
    ("class ID listed twice", setter(lambda d: PAIRS0(d)[1].__setitem__(0, "2")),
     'images[0].detections[0].classifications[1][0]: "2" is listed twice'),
    ("class confidence an integer", setter(lambda d: D1(d).__setitem__(
        "classifications", [["2", 1], ["3", 0.0]])),
     "images[1].detections[0].classifications[0][1]: is 1, an integer; write it with a "
     "decimal point"),
    ("classification not a pair", setter(lambda d: PAIRS0(d).__setitem__(2, ["3"])),
     "images[0].detections[0].classifications[2]: is not a pair [category_id, confidence]"),
    ("image datetime with dashes", setter(put(image(0), "datetime", "2026-03-03 21:14:05")),
     'images[0].datetime: is the string "2026-03-03 21:14:05", not null or "YYYY:MM:DD HH:MM:SS"'),
]


class RecognitionJsonTest(unittest.TestCase):
    def setUp(self):
        self.tmp = tempfile.mkdtemp()
        self.addCleanup(shutil.rmtree, self.tmp)
        with open(RECOGNITION, encoding="utf-8") as stream:
            self.doc = check_recognition_json.parse_json(stream.read())

    def write(self, text):
        path = os.path.join(self.tmp, "recognitions.json")
        with open(path, "w", encoding="utf-8") as stream:
            stream.write(text)
        return path

    def test_fixture_passes(self):
        card = os.path.join(self.tmp, "card")
        make_card(card)
        self.assertEqual(check_recognition_json.check_file(RECOGNITION, card), [])

    def test_each_broken_variant_is_rejected(self):
        for name, mutate, expected in RECOGNITION_CASES:
            with self.subTest(name):
                path = self.write(mutate(copy.deepcopy(self.doc)))
                self.assertIn(f"{path}: {expected}", check_recognition_json.check_file(path))

    def test_card_must_hold_every_file(self):
        card = os.path.join(self.tmp, "card")
        make_card(card)
        os.remove(os.path.join(card, "north", "IMG_0002.JPG"))
        lines = check_recognition_json.check_file(RECOGNITION, card)
        self.assertEqual(lines, [f'{RECOGNITION}: images[1].file: "north/IMG_0002.JPG" is not a '
                                 f'file of the card {card}'])

    def test_name_that_timelapse_takes_for_another_tool(self):
        path = os.path.join(self.tmp, "image_recognition_file.json")
        shutil.copy(RECOGNITION, path)
        self.assertEqual(check_recognition_json.check_file(path), [
            f"{path}: document: Timelapse warns that a file of this name was written by AddaxAI "
            "outside Timelapse; name it otherwise"])

    def test_not_utf8_and_unreadable(self):
        path = os.path.join(self.tmp, "latin1.json")
        with open(path, "wb") as stream:
            stream.write(b'{"info": "caf\xe9"}')
        self.assertEqual(check_recognition_json.check_file(path),
                         [f"{path}: document: is not UTF-8 (at byte offset 13)"])
        missing = os.path.join(self.tmp, "none.json")
        self.assertEqual(check_recognition_json.check_file(missing),
                         [f"{missing}: document: cannot be read: No such file or directory"])

    def test_command(self):
        script = "check_recognition_json.py"
        card = os.path.join(self.tmp, "card")
        make_card(card)
        ok = run_checker(script, RECOGNITION, "--card", card)
        self.assertEqual((ok.returncode, ok.stdout, ok.stderr), (0, "", ""))
        doc = copy.deepcopy(self.doc)
        first_detection(doc)["conf"] = 1
        doc["images"][1]["detections"] = None
        path = self.write(json.dumps(doc))
        bad = run_checker(script, path)
        self.assertEqual(bad.returncode, 1)
        self.assertEqual(bad.stdout.splitlines(), [
            f"{path}: images[0].detections[0].conf: is 1, an integer; write it with a decimal point",
            f"{path}: images[1].detections: is null, not an array (no failure is given)"])
        usage = run_checker(script)
        self.assertEqual(usage.returncode, 2)


# --- Camtrap DP ---------------------------------------------------------------

class Package:
    """A package read into memory: datapackage.json and each table's rows
    (header first), so that a test can change one thing and write it out."""

    def __init__(self, folder):
        with open(os.path.join(folder, "datapackage.json"), encoding="utf-8") as stream:
            self.meta = json.load(stream)
        self.tables = {}
        for name in check_camtrap_dp.TABLES:
            with open(os.path.join(folder, f"{name}.csv"), encoding="utf-8", newline="") as stream:
                self.tables[name] = list(csv.reader(stream))
        self.raw = {}  # table name -> bytes written in place of the rows

    def set(self, table, row, column, value):
        rows = self.tables[table]
        rows[row][rows[0].index(column)] = value

    def find(self, table, key):
        """The index of the row whose first cell is key."""
        return [row[0] for row in self.tables[table]].index(key)

    def write(self, folder):
        os.makedirs(folder)
        with open(os.path.join(folder, "datapackage.json"), "w", encoding="utf-8") as stream:
            json.dump(self.meta, stream, indent=1)
        for name, rows in self.tables.items():
            text = io.StringIO()
            csv.writer(text, lineterminator="\n").writerows(rows)
            data = self.raw.get(name, text.getvalue().encode("utf-8"))
            with open(os.path.join(folder, f"{name}.csv"), "wb") as stream:
                stream.write(data)


def cell(table, key, column, value):
    return lambda p: p.set(table, p.find(table, key), column, value)


def meta(function):
    return lambda p: function(p.meta)


def swap_columns(table, a, b):
    def mutate(p):
        for row in p.tables[table]:
            row[a], row[b] = row[b], row[a]
    return mutate


def drop_row(table, key):
    return lambda p: p.tables[table].pop(p.find(table, key))


def with_bom(table):
    def mutate(p):
        text = io.StringIO()
        csv.writer(text, lineterminator="\n").writerows(p.tables[table])
        p.raw[table] = b"\xef\xbb\xbf" + text.getvalue().encode("utf-8")
    return mutate


def resource(name):
    return lambda m: next(r for r in m["resources"] if r["name"] == name)


def both(*functions):
    def mutate(p):
        for function in functions:
            function(p)
    return mutate


# n2 as a 4 s clip: its observation spans it, and so does its event.
AS_CLIP = both(cell("media", "n2", "fileMediatype", "video/mp4"),
               cell("observations", "n2_1", "eventEnd", "2026-03-03T21:14:54+01:00"),
               cell("observations", "north_1", "eventEnd", "2026-03-03T20:14:54Z"))

M = "media.csv"
D = "deployments.csv"
O = "observations.csv"
P = "datapackage.json"

CAMTRAP_CASES = [
    # (name, mutation, expected line with the folder left out)
    ("required property missing", meta(lambda m: m.pop("temporal")), f"{P}: temporal: is missing"),
    ("profile of another version", meta(lambda m: m.__setitem__(
        "profile", "https://raw.githubusercontent.com/tdwg/camtrap-dp/1.0/camtrap-dp-profile.json")),
     f'{P}: profile: is the string "https://raw.githubusercontent.com/tdwg/camtrap-dp/1.0/'
     f'camtrap-dp-profile.json", not "{check_camtrap_dp.PROFILE_URL}"'),
    ("created without time", meta(lambda m: m.__setitem__("created", "2026-03-14")),
     f'{P}: created: is the string "2026-03-14", not an RFC 3339 date-time'),
    ("name with capitals", meta(lambda m: m.__setitem__("name", "Velt")),
     f'{P}: name: is the string "Velt", not lowercase [-a-z0-9._/]'),
    ("no contributors", meta(lambda m: m.__setitem__("contributors", [])),
     f"{P}: contributors: has 0 items, fewer than 1"),
    ("contributor without title", meta(lambda m: m["contributors"][1].pop("title")),
     f"{P}: contributors[1].title: is null, not a title"),
    ("contributor role unknown", meta(lambda m: m["contributors"][0].__setitem__("role", "boss")),
     f'{P}: contributors[0].role: is the string "boss", not one of contact, principalInvestigator, '
     'rightsHolder, publisher, contributor'),
    ("contributor e-mail", meta(lambda m: m["contributors"][0].__setitem__("email", "ada")),
     f'{P}: contributors[0].email: is the string "ada", not an e-mail address'),
    ("one licence", meta(lambda m: m["licenses"].pop()), f"{P}: licenses: has 1 items, fewer than 2"),
    ("licence without scope", meta(lambda m: m["licenses"][0].pop("scope")),
     f"{P}: licenses[0].scope: is null, not data or media"),
    ("licence with name and path", meta(lambda m: m["licenses"][1].__setitem__("name", "CC-BY-4.0")),
     f"{P}: licenses[1]: needs exactly one of name and path"),
    ("sampling design unknown", meta(lambda m: m["project"].__setitem__("samplingDesign", "random")),
     f'{P}: project.samplingDesign: is the string "random", not one of simpleRandom, '
     'systematicRandom, clusteredRandom, experimental, targeted, opportunistic'),
    ("project title missing", meta(lambda m: m["project"].pop("title")),
     f"{P}: project.title: is missing"),
    ("capture method empty", meta(lambda m: m["project"].__setitem__("captureMethod", [])),
     f"{P}: project.captureMethod: is empty"),
    ("capture method repeated", meta(lambda m: m["project"]["captureMethod"].append(
        "activityDetection")), f"{P}: project.captureMethod: repeats an item"),
    ("individualAnimals a string", meta(lambda m: m["project"].__setitem__(
        "individualAnimals", "no")),
     f'{P}: project.individualAnimals: is the string "no", not true or false'),
    ("observation level not listed", meta(lambda m: m["project"].__setitem__(
        "observationLevel", ["media"])),
     f'{P}: project.observationLevel: lacks "event", which observations use'),
    ("observation level unknown", meta(lambda m: m["project"]["observationLevel"].append("burst")),
     f'{P}: project.observationLevel[2]: is the string "burst", not one of media, event'),
    ("table schema of another version", meta(lambda m: resource("media")(m).__setitem__(
        "schema", "https://raw.githubusercontent.com/tdwg/camtrap-dp/1.0/media-table-schema.json")),
     f'{P}: resources[1].schema: is the string "https://raw.githubusercontent.com/tdwg/camtrap-dp/'
     f'1.0/media-table-schema.json", not "{check_camtrap_dp.BASE_URL}media-table-schema.json"'),
    ("table schema of another table", meta(lambda m: resource("media")(m).__setitem__(
        "schema", check_camtrap_dp.BASE_URL + "deployments-table-schema.json")),
     f'{P}: resources[1].schema: is the string "{check_camtrap_dp.BASE_URL}deployments-table-'
     f'schema.json", not "{check_camtrap_dp.BASE_URL}media-table-schema.json"'),
    ("table not tabular", meta(lambda m: resource("media")(m).pop("profile")),
     f'{P}: resources[1].profile: is null, not "tabular-data-resource"'),
    ("table missing", meta(lambda m: m["resources"].pop()),
     f"{P}: resources: has no observations table"),
    ("too few resources", meta(lambda m: m["resources"].pop()),
     f"{P}: resources: has 2 items, fewer than 3"),
    ("resource path upwards", meta(lambda m: resource("media")(m).__setitem__(
        "path", "../media.csv")),
     f'{P}: resources[1].path: is the string "../media.csv", not a relative path without a '
     'leading ".", "/", "~" or any ".."'),
    ("taxon missing", meta(lambda m: m["taxonomic"].pop()),
     f'{P}: taxonomic: lacks "Vulpes vulpes", which observations use'),
    ("taxon listed twice", meta(lambda m: m["taxonomic"].append({"scientificName": "Meles meles"})),
     f'{P}: taxonomic[2].scientificName: "Meles meles" is listed twice'),
    ("taxon rank unknown", meta(lambda m: m["taxonomic"][0].__setitem__("taxonRank", "tribe")),
     f'{P}: taxonomic[0].taxonRank: is the string "tribe", not one of kingdom, phylum, class, '
     'order, family, genus, species, subspecies'),
    ("vernacular name key", meta(lambda m: m["taxonomic"][0].__setitem__(
        "vernacularNames", {"en": "badger"})),
     f'{P}: taxonomic[0].vernacularNames: key "en" is not a three-letter language code'),
    ("temporal start late", meta(lambda m: m["temporal"].__setitem__("start", "2026-03-02")),
     f'{P}: temporal.start: is "2026-03-02", but the deployments start on '
     '2026-03-01T12:00:00+01:00'),
    ("temporal end not a date", meta(lambda m: m["temporal"].__setitem__("end", "13/03/2026")),
     f'{P}: temporal.end: is the string "13/03/2026", not a date YYYY-MM-DD'),
    ("spatial ring open", meta(lambda m: m["spatial"]["coordinates"][0].pop()),
     f"{P}: spatial.coordinates[0]: is not a closed ring of at least 4 positions"),
    ("spatial lat and lon swapped", meta(lambda m: m["spatial"].__setitem__(
        "coordinates", [[[y, x] for x, y in m["spatial"]["coordinates"][0]]])),
     f'{P}: spatial: does not cover deployment "north" at latitude 50.8101, longitude 4.3512'),
    ("spatial type unknown", meta(lambda m: m["spatial"].__setitem__("type", "Box")),
     f'{P}: spatial.type: is the string "Box", not a GeoJSON type'),
    ("related identifier", meta(lambda m: m.__setitem__("relatedIdentifiers", [
        {"relationType": "Cites", "relatedIdentifier": "x", "relatedIdentifierType": "doi"}])),
     f'{P}: relatedIdentifiers[0].relatedIdentifierType: is the string "doi", not one of '
     + ", ".join(check_camtrap_dp.IDENTIFIER_TYPES)),
    ("header order", swap_columns("media", 1, 2),
     f'{M}: line 1: column 2 is "captureMethod", expected "deploymentID"'),
    ("header short", lambda p: [row.pop() for row in p.tables["deployments"]],
     f'{D}: line 1: 23 columns, the first missing one is "deploymentComments"'),
    ("header long", lambda p: [row.append("") for row in p.tables["observations"]],
     f'{O}: line 1: 29 columns, expected 28 (extra "")'),
    ("row short", lambda p: p.tables["media"][2].pop(), f"{M}: line 3: 10 cells, the header has 11"),
    ("byte order mark", with_bom("media"),
     f"{M}: document: starts with a byte order mark; write UTF-8 without one"),
    ("required cell empty", cell("media", "n2", "timestamp", ""),
     f"{M}: line 3.timestamp: is empty; the column is required"),
    ("required cell NA", cell("deployments", "south", "latitude", "NA"),
     f'{D}: line 3.latitude: is "NA", which reads as empty; the column is required'),
    ("timestamp without zone", cell("media", "n1", "timestamp", "2026-03-03T21:14:05"),
     f'{M}: line 2.timestamp: "2026-03-03T21:14:05" is not YYYY-MM-DDTHH:MM:SS with a zone '
     '(Z or +hh:mm) and without fractional seconds'),
    ("timestamp with fraction", cell("media", "n1", "timestamp", "2026-03-03T21:14:05.5+01:00"),
     f'{M}: line 2.timestamp: "2026-03-03T21:14:05.5+01:00" is not YYYY-MM-DDTHH:MM:SS with a '
     'zone (Z or +hh:mm) and without fractional seconds'),
    ("timestamp with a space", cell("media", "n1", "timestamp", "2026-03-03 21:14:05+01:00"),
     f'{M}: line 2.timestamp: "2026-03-03 21:14:05+01:00" is not YYYY-MM-DDTHH:MM:SS with a '
     'zone (Z or +hh:mm) and without fractional seconds'),
    ("impossible date", cell("deployments", "north", "deploymentEnd", "2026-02-30T18:00:00+01:00"),
     f'{D}: line 2.deploymentEnd: "2026-02-30T18:00:00+01:00" is not YYYY-MM-DDTHH:MM:SS with a '
     'zone (Z or +hh:mm) and without fractional seconds'),
    ("latitude above 90", cell("deployments", "north", "latitude", "91"),
     f"{D}: line 2.latitude: 91 is above the maximum 90"),
    ("longitude below -180", cell("deployments", "south", "longitude", "-180.5"),
     f"{D}: line 3.longitude: -180.5 is below the minimum -180"),
    ("decimal comma", cell("deployments", "north", "latitude", "50,8101"),
     f'{D}: line 2.latitude: "50,8101" is not a number'),
    ("integer with a point", cell("deployments", "south", "coordinateUncertainty", "30.0"),
     f'{D}: line 3.coordinateUncertainty: "30.0" is not an integer'),
    ("integer below minimum", cell("deployments", "south", "coordinateUncertainty", "0"),
     f"{D}: line 3.coordinateUncertainty: 0 is below the minimum 1"),
    ("heading above 360", cell("deployments", "south", "cameraHeading", "361"),
     f"{D}: line 3.cameraHeading: 361 is above the maximum 360"),
    ("boolean spelled yes", cell("media", "n1", "filePublic", "yes"),
     f'{M}: line 2.filePublic: "yes" is not true or false'),
    ("feature type unknown", cell("deployments", "south", "featureType", "trail"),
     f'{D}: line 3.featureType: "trail" is not one of roadPaved, roadDirt, trailHiking, '
     'trailGame, roadUnderpass, roadOverpass, roadBridge, culvert, burrow, nestSite, carcass, '
     'waterSource, fruitingTree'),
    ("capture method unknown", cell("media", "n1", "captureMethod", "motion"),
     f'{M}: line 2.captureMethod: "motion" is not one of activityDetection, timeLapse'),
    ("observation type unknown", cell("observations", "n1_1", "observationType", "bird"),
     f'{O}: line 2.observationType: "bird" is not one of animal, human, vehicle, blank, '
     'unknown, unclassified'),
    ("observation level unknown in table", cell("observations", "n1_1", "observationLevel",
                                               "sequence"),
     f'{O}: line 2.observationLevel: "sequence" is not one of media, event'),
    ("probability above 1", cell("observations", "n1_1", "classificationProbability", "1.2"),
     f"{O}: line 2.classificationProbability: 1.2 is above the maximum 1"),
    ("probability negative", cell("observations", "n3_1", "classificationProbability", "-0.1"),
     f"{O}: line 4.classificationProbability: -0.1 is below the minimum 0"),
    ("count zero", cell("observations", "north_1", "count", "0"),
     f"{O}: line 6.count: 0 is below the minimum 1"),
    ("bbox width zero", cell("observations", "n1_1", "bboxWidth", "0"),
     f"{O}: line 2.bboxWidth: 0 is below the minimum 1e-15"),
    ("bbox partial", cell("observations", "n1_1", "bboxHeight", ""),
     f"{O}: line 2.bboxX: give all four of bboxX, bboxY, bboxWidth and bboxHeight, or none"),
    ("bbox past the edge", cell("observations", "n1_1", "bboxX", "0.5"),
     f"{O}: line 2.bboxWidth: the box reaches past the image"),
    ("classification time without zone", cell("observations", "n1_1", "classificationTimestamp",
                                             "2026-03-14T09:30:00"),
     f'{O}: line 2.classificationTimestamp: "2026-03-14T09:30:00" is not YYYY-MM-DDTHH:MM:SS '
     'with a zone (Z or +hh:mm) and without fractional seconds'),
    ("file path absolute", cell("media", "n1", "filePath", "/north/IMG_0001.JPG"),
     f'{M}: line 2.filePath: "/north/IMG_0001.JPG" does not match the filePath pattern'),
    ("file path with two dots in a name", cell("media", "n1", "filePath", "north/IMG..0001.JPG"),
     f'{M}: line 2.filePath: "north/IMG..0001.JPG" does not match the filePath pattern'),
    ("file path from home", cell("media", "n1", "filePath", "~/north/IMG_0001.JPG"),
     f'{M}: line 2.filePath: "~/north/IMG_0001.JPG" does not match the filePath pattern'),
    ("file path with backslash", cell("media", "n1", "filePath", "north\\IMG_0001.JPG"),
     f'{M}: line 2.filePath: "north\\\\IMG_0001.JPG" is not a relative path with "/" separators'),
    ("media type bare", cell("media", "n1", "fileMediatype", "jpeg"),
     f'{M}: line 2.fileMediatype: "jpeg" does not match the fileMediatype pattern'),
    ("deployment ID repeated", cell("deployments", "south", "deploymentID", "north"),
     f'{D}: line 3.deploymentID: "north" repeats line 2'),
    ("media ID repeated", cell("media", "n2", "mediaID", "n1"),
     f'{M}: line 3.mediaID: "n1" repeats line 2'),
    ("observation ID repeated", cell("observations", "n2_1", "observationID", "n1_1"),
     f'{O}: line 3.observationID: "n1_1" repeats line 2'),
    ("media of an unknown deployment", cell("media", "s1", "deploymentID", "east"),
     f'{M}: line 5.deploymentID: "east" is not a deploymentID of deployments'),
    ("observation of an unknown deployment", cell("observations", "north_1", "deploymentID", "east"),
     f'{O}: line 6.deploymentID: "east" is not a deploymentID of deployments'),
    ("observation of unknown media", cell("observations", "n3_1", "mediaID", "n9"),
     f'{O}: line 4.mediaID: "n9" is not a mediaID of media'),
    ("observation in another deployment than its media", cell("observations", "s1_1",
                                                             "deploymentID", "north"),
     f'{O}: line 5.deploymentID: "north" is not the deployment of its media ("south")'),
    ("media before its deployment", cell("media", "n1", "timestamp", "2026-03-01T11:59:59+01:00"),
     f"{M}: line 2.timestamp: 2026-03-01T11:59:59+01:00 is outside its deployment's "
     "2026-03-01T12:00:00+01:00 to 2026-03-13T18:00:00+01:00"),
    ("media after its deployment in another zone", cell("media", "s1", "timestamp",
                                                       "2026-03-12T07:00:01Z"),
     f"{M}: line 5.timestamp: 2026-03-12T07:00:01Z is outside its deployment's "
     "2026-03-02T08:00:00+01:00 to 2026-03-12T08:00:00+01:00"),
    ("deployment ends before it starts", cell("deployments", "south", "deploymentEnd",
                                              "2026-03-01T08:00:00+01:00"),
     f"{D}: line 3.deploymentEnd: is before deploymentStart"),
    ("camera height and depth", cell("deployments", "north", "cameraDepth", "1.5"),
     f"{D}: line 2.cameraDepth: is set beside cameraHeight; give one of them"),
    ("media without observation", drop_row("observations", "n3_1"),
     f'{M}: line 4.mediaID: "n3" has no media-level observation'),
    ("media-level row without media", cell("observations", "n3_1", "mediaID", ""),
     f"{O}: line 4.mediaID: is empty on a media-level observation"),
    ("event-level row with media", cell("observations", "north_1", "mediaID", "n1"),
     f"{O}: line 6.mediaID: is set on an event-level observation"),
    ("observation ends before it starts", cell("observations", "n2_1", "eventEnd",
                                                     "2026-03-03T21:14:49+01:00"),
     f"{O}: line 3.eventEnd: is before eventStart"),
    ("media-level row beside its media's time", both(
        cell("observations", "n2_1", "eventStart", "2026-03-03T21:14:51+01:00"),
        cell("observations", "n2_1", "eventEnd", "2026-03-03T21:14:52+01:00")),
     f"{O}: line 3.eventStart: 2026-03-03T21:14:51+01:00 to 2026-03-03T21:14:52+01:00 does not "
     "span its media's timestamp 2026-03-03T21:14:50+01:00"),
    ("event starts after its first media", cell("observations", "north_1", "eventStart",
                                               "2026-03-03T20:14:06Z"),
     f'{O}: line 6.eventStart: 2026-03-03T20:14:06Z is not the first time of event "north_1", '
     '2026-03-03T21:14:05+01:00 (mediaID "n1")'),
    ("event ends before its last media", cell("observations", "north_1", "eventEnd",
                                             "2026-03-03T20:14:49Z"),
     f'{O}: line 6.eventEnd: 2026-03-03T20:14:49Z is not the last time of event "north_1", '
     '2026-03-03T21:14:50+01:00 (mediaID "n2")'),
    ("event ends after its last media", cell("observations", "north_1", "eventEnd",
                                            "2026-03-03T20:20:00Z"),
     f'{O}: line 6.eventEnd: 2026-03-03T20:20:00Z is not the last time of event "north_1", '
     '2026-03-03T21:14:50+01:00 (mediaID "n2")'),
    ("event row without eventID", cell("observations", "north_1", "eventID", ""),
     f"{O}: line 6.eventID: is empty on an event-level observation, so no media-level "
     "observation can name its media"),
    ("event row of no media", cell("observations", "north_1", "eventID", "north_9"),
     f'{O}: line 6.eventID: "north_9" is the eventID of no media-level observation, so its '
     'media are unknown'),
    ("optional cell spelled NA", cell("deployments", "south", "locationName", "NA"),
     f'{D}: line 3.locationName: "NA" reads as empty; write an empty cell for no value'),
    ("observation of a clip before it", both(AS_CLIP, cell("observations", "n2_1", "eventStart",
                                                           "2026-03-03T21:14:49+01:00")),
     f"{O}: line 3.eventStart: 2026-03-03T21:14:49+01:00 is before its video's timestamp "
     "2026-03-03T21:14:50+01:00"),
    ("event ends before its clip's observation", both(AS_CLIP, cell("observations", "north_1",
                                                                    "eventEnd",
                                                                    "2026-03-03T20:14:50Z")),
     f'{O}: line 6.eventEnd: 2026-03-03T20:14:50Z is before the end of event "north_1"\'s media '
     "and their observations, 2026-03-03T21:14:54+01:00"),
    ("event across deployments", cell("observations", "s1_1", "eventID", "north_1"),
     f'{O}: line 6.deploymentID: event "north_1" also holds media of deployment "south"'),
]


class CamtrapDpTest(unittest.TestCase):
    def setUp(self):
        self.tmp = tempfile.mkdtemp()
        self.addCleanup(shutil.rmtree, self.tmp)

    def test_fixture_passes(self):
        card = os.path.join(self.tmp, "card")
        make_card(card)
        self.assertEqual(check_camtrap_dp.check_package(PACKAGE, card), [])

    def test_each_broken_variant_is_rejected(self):
        for index, (name, mutate, expected) in enumerate(CAMTRAP_CASES):
            with self.subTest(name):
                package = Package(PACKAGE)
                mutate(package)
                folder = os.path.join(self.tmp, f"case{index}")
                package.write(folder)
                lines = [line.replace(folder + os.sep, "", 1)
                         for line in check_camtrap_dp.check_package(folder)]
                self.assertIn(expected, lines)

    def test_clip_passes(self):
        # A clip's observations span it, from its timestamp on (a box at a
        # frame's time too), and its event ends with the latest of them.
        for variant in (AS_CLIP, both(AS_CLIP, cell("observations", "n2_1", "eventStart",
                                                    "2026-03-03T21:14:52+01:00"))):
            package = Package(PACKAGE)
            variant(package)
            folder = os.path.join(self.tmp, "clip")
            package.write(folder)
            self.assertEqual(check_camtrap_dp.check_package(folder), [])
            shutil.rmtree(folder)

    def test_rewritten_fixture_passes(self):
        # The cases above change one thing of this rewrite; it must pass as it is.
        folder = os.path.join(self.tmp, "same")
        Package(PACKAGE).write(folder)
        self.assertEqual(check_camtrap_dp.check_package(folder), [])

    def test_media_root_must_hold_local_files(self):
        card = os.path.join(self.tmp, "card")
        make_card(card)
        os.remove(os.path.join(card, "south", "DSC 0007.jpeg"))
        self.assertEqual(check_camtrap_dp.check_package(PACKAGE, card), [
            f'{os.path.join(PACKAGE, "media.csv")}: line 5.filePath: "south/DSC 0007.jpeg" is not a '
            f'file below {card}'])

    def test_missing_table_and_package(self):
        folder = os.path.join(self.tmp, "pkg")
        Package(PACKAGE).write(folder)
        os.remove(os.path.join(folder, "media.csv"))
        self.assertEqual(check_camtrap_dp.check_package(folder), [
            f"{os.path.join(folder, 'media.csv')}: document: cannot be read: No such file or directory"])
        os.remove(os.path.join(folder, "datapackage.json"))
        self.assertEqual(check_camtrap_dp.check_package(folder), [
            f"{os.path.join(folder, 'datapackage.json')}: document: cannot be read: "
            "No such file or directory"])

    def test_command(self):
        script = "check_camtrap_dp.py"
        ok = run_checker(script, PACKAGE)
        self.assertEqual((ok.returncode, ok.stdout, ok.stderr), (0, "", ""))
        package = Package(PACKAGE)
        package.set("media", 1, "filePublic", "1")
        package.set("deployments", 2, "coordinateUncertainty", "0")
        folder = os.path.join(self.tmp, "bad")
        package.write(folder)
        bad = run_checker(script, folder)
        self.assertEqual(bad.returncode, 1)
        self.assertEqual(bad.stdout.splitlines(), [
            f"{folder}/deployments.csv: line 3.coordinateUncertainty: 0 is below the minimum 1",
            f'{folder}/media.csv: line 2.filePublic: "1" is not true or false'])
        usage = run_checker(script, os.path.join(self.tmp, "none"))
        self.assertEqual(usage.returncode, 2)


if __name__ == "__main__":
    unittest.main()
