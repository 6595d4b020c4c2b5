#!/usr/bin/python3
"""Checks a Camera Trap Data Package (Camtrap DP 1.0.2) folder.

    check_camtrap_dp.py DIR [--media-root ROOT]

Exits 0 when the package passes every check, else prints one line per
violation, "FILE: path.to.field: what is wrong", and exits 1. Table fields are
named "line N.column" (N counts the header as line 1). With --media-root, every
filePath that is not a URL must name a file below ROOT.

Checked: datapackage.json (the profile's required properties, their types,
formats, patterns and enums), the three tables (header order, cell count,
required cells, types, datetimes with a zone and without fractions, enums,
ranges, patterns, primary keys) and the rules across them (foreign keys, media
inside their deployment's time, observations spanning their media (on a
video: starting at or after its timestamp), events spanning exactly their
media (with a video: from the first timestamp to at least the last and the
end of every media-level observation of its media), levels and taxa declared in datapackage.json,
temporal and spatial covering the deployments).

From Python: check_package(folder, media_root=None) gives the same lines.
"""

import csv
import datetime
import gzip
import io
import json
import os
import re
import sys

sys.dont_write_bytecode = True  # no __pycache__ beside the checkers
import checker_command  # noqa: E402

VERSION = "1.0.2"
BASE_URL = f"https://raw.githubusercontent.com/tdwg/camtrap-dp/{VERSION}/"
PROFILE_URL = BASE_URL + "camtrap-dp-profile.json"
TABLES = ("deployments", "media", "observations")
MISSING = ("", "NA", "NaN", "nan")

NAME_PATTERN = re.compile(r"[-a-z0-9._/]+\Z")
LICENSE_NAME_PATTERN = re.compile(r"[-a-zA-Z0-9._]+\Z")
URI_PATTERN = re.compile(r"[A-Za-z][A-Za-z0-9+.-]*:[^\s]+\Z")
EMAIL_PATTERN = re.compile(r"[^@\s]+@[^@\s]+\.[^@\s]+\Z")
DATE_PATTERN = re.compile(r"\d{4}-\d{2}-\d{2}\Z")
RFC3339_PATTERN = re.compile(
    r"\d{4}-\d{2}-\d{2}[Tt]\d{2}:\d{2}:\d{2}(\.\d+)?([Zz]|[+-]\d{2}:\d{2})\Z")
DATETIME_PATTERN = re.compile(r"\d{4}-\d{2}-\d{2}T\d{2}:\d{2}:\d{2}(Z|[+-]\d{2}:?\d{2})\Z")
INTEGER_PATTERN = re.compile(r"[+-]?\d+\Z")
NUMBER_PATTERN = re.compile(r"[+-]?(\d+(\.\d*)?|\.\d+)([eE][+-]?\d+)?\Z")
# The table schema's filePath pattern: no leading ".", "/" or "~", no "..".
FILE_PATH_PATTERN = re.compile(r"(?=^[^./~])(^((?!\.{2}).)*$).*\Z")
# Data Package resource and contributor paths follow the same rule.
PATH_PATTERN = FILE_PATH_PATTERN
MEDIATYPE_PATTERN = re.compile(r"(image|video|audio)/.*\Z")
URL_PATTERN = re.compile(r"[A-Za-z][A-Za-z0-9+.-]*://")

ROLES = ("contact", "principalInvestigator", "rightsHolder", "publisher", "contributor")
SAMPLING_DESIGNS = ("simpleRandom", "systematicRandom", "clusteredRandom", "experimental",
                    "targeted", "opportunistic")
CAPTURE_METHODS = ("activityDetection", "timeLapse")
OBSERVATION_LEVELS = ("media", "event")
TAXON_RANKS = ("kingdom", "phylum", "class", "order", "family", "genus", "species",
               "subspecies")
RELATION_TYPES = (
    "IsCitedBy", "Cites", "IsSupplementTo", "IsSupplementedBy", "IsContinuedBy", "Continues",
    "IsNewVersionOf", "IsPreviousVersionOf", "IsPartOf", "HasPart", "IsPublishedIn",
    "IsReferencedBy", "References", "IsDocumentedBy", "Documents", "IsCompiledBy", "Compiles",
    "IsVariantFormOf", "IsOriginalFormOf", "IsIdenticalTo", "HasMetadata", "IsMetadataFor",
    "Reviews", "IsReviewedBy", "IsDerivedFrom", "IsSourceOf", "Describes", "IsDescribedBy",
    "HasVersion", "IsVersionOf", "Requires", "IsRequiredBy", "Obsoletes", "IsObsoletedBy")
RESOURCE_TYPES = (
    "Audiovisual", "Book", "BookChapter", "Collection", "ComputationalNotebook",
    "ConferencePaper", "ConferenceProceeding", "DataPaper", "Dataset", "Dissertation", "Event",
    "Image", "InteractiveResource", "Journal", "JournalArticle", "Model",
    "OutputManagementPlan", "PeerReview", "PhysicalObject", "Preprint", "Report", "Service",
    "Software", "Sound", "Standard", "Text", "Workflow", "Other")
IDENTIFIER_TYPES = (
    "ARK", "arXiv", "bibcode", "DOI", "EAN13", "EISSN", "Handle", "IGSN", "ISBN", "ISSN", "ISTC",
    "LISSN", "LSID", "PMID", "PURL", "UPC", "URL", "URN", "w3id")
GEOMETRY_DEPTH = {"Point": 0, "MultiPoint": 1, "LineString": 1, "MultiLineString": 2,
                  "Polygon": 2, "MultiPolygon": 3}


class Field:
    """One column: type is string, number, integer, boolean, datetime or any."""

    def __init__(self, name, kind="string", required=False, unique=False, enum=None,
                 minimum=None, maximum=None, pattern=None):
        self.name = name
        self.kind = kind
        self.required = required
        self.unique = unique
        self.enum = enum
        self.minimum = minimum
        self.maximum = maximum
        self.pattern = pattern


SCHEMAS = {
    "deployments": [
        Field("deploymentID", required=True, unique=True),
        Field("locationID"),
        Field("locationName"),
        Field("latitude", "number", required=True, minimum=-90, maximum=90),
        Field("longitude", "number", required=True, minimum=-180, maximum=180),
        Field("coordinateUncertainty", "integer", minimum=1),
        Field("deploymentStart", "datetime", required=True),
        Field("deploymentEnd", "datetime", required=True),
        Field("setupBy"),
        Field("cameraID"),
        Field("cameraModel"),
        Field("cameraDelay", "integer", minimum=0),
        Field("cameraHeight", "number", minimum=0),
        Field("cameraDepth", "number", minimum=0),
        Field("cameraTilt", "integer", minimum=-90, maximum=90),
        Field("cameraHeading", "integer", minimum=0, maximum=360),
        Field("detectionDistance", "number", minimum=0),
        Field("timestampIssues", "boolean"),
        Field("baitUse", "boolean"),
        Field("featureType", enum=(
            "roadPaved", "roadDirt", "trailHiking", "trailGame", "roadUnderpass",
            "roadOverpass", "roadBridge", "culvert", "burrow", "nestSite", "carcass",
            "waterSource", "fruitingTree")),
        Field("habitat"),
        Field("deploymentGroups"),
        Field("deploymentTags"),
        Field("deploymentComments"),
    ],
    "media": [
        Field("mediaID", required=True, unique=True),
        Field("deploymentID", required=True),
        Field("captureMethod", enum=CAPTURE_METHODS),
        Field("timestamp", "datetime", required=True),
        Field("filePath", required=True, pattern=FILE_PATH_PATTERN),
        Field("filePublic", "boolean", required=True),
        Field("fileName"),
        Field("fileMediatype", required=True, pattern=MEDIATYPE_PATTERN),
        Field("exifData", "any"),
        Field("favorite", "boolean"),
        Field("mediaComments"),
    ],
    "observations": [
        Field("observationID", required=True, unique=True),
        Field("deploymentID", required=True),
        Field("mediaID"),
        Field("eventID"),
        Field("eventStart", "datetime", required=True),
        Field("eventEnd", "datetime", required=True),
        Field("observationLevel", required=True, enum=OBSERVATION_LEVELS),
        Field("observationType", required=True, enum=(
            "animal", "human", "vehicle", "blank", "unknown", "unclassified")),
        Field("cameraSetupType", enum=("setup", "calibration")),
        Field("scientificName"),
        Field("count", "integer", minimum=1),
        Field("lifeStage", enum=("adult", "subadult", "juvenile")),
        Field("sex", enum=("female", "male")),
        Field("behavior"),
        Field("individualID"),
        Field("individualPositionRadius", "number", minimum=0),
        Field("individualPositionAngle", "number", minimum=-90, maximum=90),
        Field("individualSpeed", "number", minimum=0),
        Field("bboxX", "number", minimum=0, maximum=1),
        Field("bboxY", "number", minimum=0, maximum=1),
        Field("bboxWidth", "number", minimum=1e-15, maximum=1),
        Field("bboxHeight", "number", minimum=1e-15, maximum=1),
        Field("classificationMethod", enum=("human", "machine")),
        Field("classifiedBy"),
        Field("classificationTimestamp", "datetime"),
        Field("classificationProbability", "number", minimum=0, maximum=1),
        Field("observationTags"),
        Field("observationComments"),
    ],
}


def parse_datetime(text):
    """Returns the aware datetime a table cell holds, or None when the cell is
    not %Y-%m-%dT%H:%M:%S%z (a zone, no fraction)."""
    if not DATETIME_PATTERN.match(text):
        return None
    try:
        return datetime.datetime.strptime(text, "%Y-%m-%dT%H:%M:%S%z")
    except ValueError:
        return None


def _is_date(text):
    if not (isinstance(text, str) and DATE_PATTERN.match(text)):
        return False
    try:
        datetime.date.fromisoformat(text)
    except ValueError:
        return False
    return True


def _is_rfc3339(text):
    if not (isinstance(text, str) and RFC3339_PATTERN.match(text)):
        return False
    try:
        datetime.datetime.fromisoformat(text.upper().replace("Z", "+00:00"))
    except ValueError:
        return False
    return True


def _describe(value):
    if value is None:
        return "null"
    if isinstance(value, bool):
        return "a boolean"
    if isinstance(value, (int, float)):
        return f"the number {value!r}"
    if isinstance(value, str):
        return f"the string {json.dumps(value)}"
    if isinstance(value, list):
        return "an array"
    return "an object"


def _is_number(value):
    return isinstance(value, (int, float)) and not isinstance(value, bool)


class Table:
    """A table read back: its file name and its rows as {column: cell} with
    the line number of each row."""

    def __init__(self, file):
        self.file = file
        self.rows = []  # (line, {name: text}), only rows with the header's cell count

    def value(self, row, name):
        text = row.get(name, "")
        return "" if text in MISSING else text


class _Checker:
    def __init__(self, folder, media_root):
        self.folder = folder
        self.media_root = media_root
        self.out = []
        self.package_file = os.path.join(folder, "datapackage.json")

    def fault(self, file, path, message):
        self.out.append(f"{file}: {path}: {message}")

    def meta(self, path, message):
        self.fault(self.package_file, path, message)

    # --- datapackage.json -------------------------------------------------

    def check(self):
        package = self.read_package()
        if package is None:
            return self.out
        tables = {}
        for name in TABLES:
            file = self.table_files.get(name)
            if file is not None:
                table = self.read_table(name, file)
                if table is not None:
                    tables[name] = table
        if len(tables) == len(TABLES):
            self.check_across(package, tables)
        return self.out

    def read_package(self):
        try:
            with open(self.package_file, "rb") as stream:
                raw = stream.read()
        except OSError as error:
            self.meta("document", f"cannot be read: {error.strerror}")
            return None
        try:
            package = json.loads(raw.decode("utf-8"), parse_constant=_reject_constant)
        except (UnicodeDecodeError, ValueError) as error:
            self.meta("document", f"is not valid UTF-8 JSON: {error}")
            return None
        if not isinstance(package, dict):
            self.meta("document", f"is {_describe(package)}, not an object")
            return None
        for key in ("resources", "profile", "created", "contributors", "project", "spatial",
                    "temporal", "taxonomic"):
            if key not in package:
                self.meta(key, "is missing")
        if "profile" in package and package["profile"] != PROFILE_URL:
            self.meta("profile", f"is {_describe(package['profile'])}, not \"{PROFILE_URL}\"")
        if "created" in package and not _is_rfc3339(package["created"]):
            self.meta("created", f"is {_describe(package['created'])}, not an RFC 3339 date-time")
        self.check_strings(package, "", ("id", "title", "description", "version", "image",
                                         "bibliographicCitation"))
        if "name" in package and not (isinstance(package["name"], str)
                                      and NAME_PATTERN.match(package["name"])):
            self.meta("name", f"is {_describe(package['name'])}, not lowercase [-a-z0-9._/]")
        if "homepage" in package:
            self.check_uri(package["homepage"], "homepage")
        if "coordinatePrecision" in package and not _is_number(package["coordinatePrecision"]):
            self.meta("coordinatePrecision", f"is {_describe(package['coordinatePrecision'])}, "
                      "not a number")
        self.check_string_list(package, "keywords", min_items=1)
        self.check_string_list(package, "references", min_items=0)
        self.table_files = self.check_resources(package.get("resources"))
        self.check_contributors(package.get("contributors"))
        self.check_sources(package.get("sources"))
        self.check_licenses(package.get("licenses"))
        self.check_project(package.get("project"))
        self.check_spatial(package.get("spatial"))
        self.check_temporal(package.get("temporal"))
        self.check_taxonomic(package.get("taxonomic"))
        self.check_related(package.get("relatedIdentifiers"))
        return package

    def check_strings(self, obj, path, keys):
        for key in keys:
            if key in obj and not isinstance(obj[key], str):
                self.meta(f"{path}{key}", f"is {_describe(obj[key])}, not a string")

    def check_uri(self, value, path):
        if not (isinstance(value, str) and URI_PATTERN.match(value)):
            self.meta(path, f"is {_describe(value)}, not a URI")

    def check_string_list(self, obj, key, min_items):
        if key not in obj:
            return
        value = obj[key]
        if not (isinstance(value, list) and all(isinstance(v, str) for v in value)):
            self.meta(key, "is not an array of strings")
        elif len(value) < min_items:
            self.meta(key, f"has {len(value)} items, fewer than {min_items}")

    def check_objects(self, value, path, min_items=0):
        """Returns the items of an array of objects, reporting what is not."""
        if not isinstance(value, list):
            self.meta(path, f"is {_describe(value)}, not an array")
            return []
        if len(value) < min_items:
            self.meta(path, f"has {len(value)} items, fewer than {min_items}")
        items = []
        for index, item in enumerate(value):
            if isinstance(item, dict):
                items.append((f"{path}[{index}]", item))
            else:
                self.meta(f"{path}[{index}]", f"is {_describe(item)}, not an object")
        return items

    def check_enum(self, obj, key, path, allowed):
        if key in obj and obj[key] not in allowed:
            self.meta(f"{path}.{key}", f"is {_describe(obj[key])}, not one of {', '.join(allowed)}")

    def check_resources(self, resources):
        files = {}
        if resources is None:
            return files
        items = self.check_objects(resources, "resources", min_items=3)
        for path, item in items:
            name = item.get("name")
            if not isinstance(name, str) or not NAME_PATTERN.match(name):
                self.meta(f"{path}.name", f"is {_describe(name)}, not lowercase [-a-z0-9._/]")
                continue
            if ("path" in item) == ("data" in item):
                self.meta(path, "needs exactly one of path and data")
            if "path" in item and not (isinstance(item["path"], str)
                                       and PATH_PATTERN.match(item["path"])):
                self.meta(f"{path}.path", f"is {_describe(item['path'])}, not a relative path "
                          "without a leading \".\", \"/\", \"~\" or any \"..\"")
            if name not in TABLES:
                continue
            if name in files:
                self.meta(path, f"lists the table {name} a second time")
                continue
            if "profile" not in item or item["profile"] != "tabular-data-resource":
                self.meta(f"{path}.profile",
                          f"is {_describe(item.get('profile'))}, not \"tabular-data-resource\"")
            wanted = f"{BASE_URL}{name}-table-schema.json"
            if item.get("schema") != wanted:
                self.meta(f"{path}.schema", f"is {_describe(item.get('schema'))}, not \"{wanted}\"")
            if isinstance(item.get("path"), str) and PATH_PATTERN.match(item["path"]):
                files[name] = item["path"]
            elif "path" not in item:
                self.meta(f"{path}.path", "is missing")
        for name in TABLES:
            if name not in files and isinstance(resources, list):
                if not any(isinstance(r, dict) and r.get("name") == name for r in resources):
                    self.meta("resources", f"has no {name} table")
        return files

    def check_contributors(self, contributors):
        if contributors is None:
            return
        for path, item in self.check_objects(contributors, "contributors", min_items=1):
            if not isinstance(item.get("title"), str) or not item["title"].strip():
                self.meta(f"{path}.title", f"is {_describe(item.get('title'))}, not a title")
            self.check_enum(item, "role", path, ROLES)
            self.check_strings(item, f"{path}.", ("organization",))
            if "email" in item and not (isinstance(item["email"], str)
                                        and EMAIL_PATTERN.match(item["email"])):
                self.meta(f"{path}.email", f"is {_describe(item['email'])}, not an e-mail address")
            if "path" in item and not (isinstance(item["path"], str)
                                       and (URI_PATTERN.match(item["path"])
                                            or PATH_PATTERN.match(item["path"]))):
                self.meta(f"{path}.path", f"is {_describe(item['path'])}, not a URL or relative path")

    def check_sources(self, sources):
        if sources is None:
            return
        for path, item in self.check_objects(sources, "sources"):
            self.check_strings(item, f"{path}.", ("title", "path", "email", "version"))

    def check_licenses(self, licenses):
        if licenses is None:
            return
        for path, item in self.check_objects(licenses, "licenses", min_items=2):
            if item.get("scope") not in ("data", "media"):
                self.meta(f"{path}.scope", f"is {_describe(item.get('scope'))}, not data or media")
            if ("name" in item) == ("path" in item):
                self.meta(path, "needs exactly one of name and path")
            if "name" in item and not (isinstance(item["name"], str)
                                       and LICENSE_NAME_PATTERN.match(item["name"])):
                self.meta(f"{path}.name", f"is {_describe(item['name'])}, not [-a-zA-Z0-9._]")
            if "path" in item:
                self.check_uri(item["path"], f"{path}.path")

    def check_project(self, project):
        if project is None:
            return
        if not isinstance(project, dict):
            self.meta("project", f"is {_describe(project)}, not an object")
            return
        for key in ("title", "samplingDesign", "captureMethod", "individualAnimals",
                    "observationLevel"):
            if key not in project:
                self.meta(f"project.{key}", "is missing")
        self.check_strings(project, "project.", ("id", "title", "acronym", "description"))
        if "path" in project:
            self.check_uri(project["path"], "project.path")
        self.check_enum(project, "samplingDesign", "project", SAMPLING_DESIGNS)
        if "individualAnimals" in project and not isinstance(project["individualAnimals"], bool):
            self.meta("project.individualAnimals",
                      f"is {_describe(project['individualAnimals'])}, not true or false")
        for key, allowed, min_items, unique in (("captureMethod", CAPTURE_METHODS, 1, True),
                                                ("observationLevel", OBSERVATION_LEVELS, 0, False)):
            if key not in project:
                continue
            value = project[key]
            if not isinstance(value, list):
                self.meta(f"project.{key}", f"is {_describe(value)}, not an array")
                continue
            if len(value) < min_items:
                self.meta(f"project.{key}", "is empty")
            if unique and len(set(map(json.dumps, value))) != len(value):
                self.meta(f"project.{key}", "repeats an item")
            for index, item in enumerate(value):
                if item not in allowed:
                    self.meta(f"project.{key}[{index}]",
                              f"is {_describe(item)}, not one of {', '.join(allowed)}")

    def check_spatial(self, spatial):
        if spatial is None:
            return
        self.check_geojson(spatial, "spatial")

    def check_geojson(self, value, path):
        if not isinstance(value, dict):
            self.meta(path, f"is {_describe(value)}, not a GeoJSON object")
            return
        kind = value.get("type")
        if kind == "Feature":
            if "geometry" not in value:
                self.meta(f"{path}.geometry", "is missing")
            elif value["geometry"] is not None:
                self.check_geojson(value["geometry"], f"{path}.geometry")
        elif kind == "FeatureCollection":
            features = value.get("features")
            if not isinstance(features, list):
                self.meta(f"{path}.features", "is not an array")
                return
            for index, feature in enumerate(features):
                if not (isinstance(feature, dict) and feature.get("type") == "Feature"):
                    self.meta(f"{path}.features[{index}]", "is not a Feature")
                else:
                    self.check_geojson(feature, f"{path}.features[{index}]")
        elif kind == "GeometryCollection":
            geometries = value.get("geometries")
            if not isinstance(geometries, list):
                self.meta(f"{path}.geometries", "is not an array")
                return
            for index, geometry in enumerate(geometries):
                self.check_geojson(geometry, f"{path}.geometries[{index}]")
        elif kind in GEOMETRY_DEPTH:
            self.check_coordinates(value.get("coordinates"), GEOMETRY_DEPTH[kind], kind,
                                   f"{path}.coordinates")
        else:
            self.meta(f"{path}.type", f"is {_describe(kind)}, not a GeoJSON type")

    def check_coordinates(self, value, depth, kind, path):
        if depth == 0:
            if not (isinstance(value, list) and len(value) >= 2
                    and all(_is_number(v) for v in value)):
                self.meta(path, "is not a position [longitude, latitude]")
            elif not (-180 <= value[0] <= 180 and -90 <= value[1] <= 90):
                self.meta(path, f"{value} is not [longitude, latitude] in range")
            return
        if not isinstance(value, list):
            self.meta(path, f"is {_describe(value)}, not an array")
            return
        ring = (kind in ("Polygon", "MultiPolygon") and depth == 1)
        line = (kind in ("LineString", "MultiLineString") and depth == 1)
        if ring and (len(value) < 4 or value[0] != value[-1]):
            self.meta(path, "is not a closed ring of at least 4 positions")
        if line and len(value) < 2:
            self.meta(path, "has fewer than 2 positions")
        for index, item in enumerate(value):
            self.check_coordinates(item, depth - 1, kind, f"{path}[{index}]")

    def check_temporal(self, temporal):
        if temporal is None:
            return
        if not isinstance(temporal, dict):
            self.meta("temporal", f"is {_describe(temporal)}, not an object")
            return
        for key in ("start", "end"):
            if key not in temporal:
                self.meta(f"temporal.{key}", "is missing")
            elif not _is_date(temporal[key]):
                self.meta(f"temporal.{key}", f"is {_describe(temporal[key])}, not a date YYYY-MM-DD")

    def check_taxonomic(self, taxonomic):
        if taxonomic is None:
            return
        seen = set()
        for path, item in self.check_objects(taxonomic, "taxonomic"):
            name = item.get("scientificName")
            if not isinstance(name, str) or not name.strip():
                self.meta(f"{path}.scientificName", f"is {_describe(name)}, not a name")
            elif name in seen:
                self.meta(f"{path}.scientificName", f"{json.dumps(name)} is listed twice")
            seen.add(name)
            self.check_strings(item, f"{path}.", ("taxonID", "kingdom", "phylum", "class",
                                                  "order", "family", "genus"))
            self.check_enum(item, "taxonRank", path, TAXON_RANKS)
            if "vernacularNames" in item:
                names = item["vernacularNames"]
                if not isinstance(names, dict):
                    self.meta(f"{path}.vernacularNames", f"is {_describe(names)}, not an object")
                    continue
                for key, value in names.items():
                    if not re.fullmatch(r"[a-z]{3}", key):
                        self.meta(f"{path}.vernacularNames", f"key {json.dumps(key)} is not a "
                                  "three-letter language code")
                    elif not isinstance(value, str):
                        self.meta(f"{path}.vernacularNames.{key}", f"is {_describe(value)}, "
                                  "not a string")

    def check_related(self, related):
        if related is None:
            return
        for path, item in self.check_objects(related, "relatedIdentifiers"):
            for key in ("relationType", "relatedIdentifier", "relatedIdentifierType"):
                if key not in item:
                    self.meta(f"{path}.{key}", "is missing")
            self.check_strings(item, f"{path}.", ("relatedIdentifier",))
            self.check_enum(item, "relationType", path, RELATION_TYPES)
            self.check_enum(item, "relatedIdentifierType", path, IDENTIFIER_TYPES)
            self.check_enum(item, "resourceTypeGeneral", path, RESOURCE_TYPES)

    # --- the tables -------------------------------------------------------

    def read_table(self, name, relative):
        path = os.path.join(self.folder, *relative.split("/"))
        try:
            with open(path, "rb") as stream:
                raw = stream.read()
            if relative.endswith(".gz"):
                raw = gzip.decompress(raw)
        except (OSError, EOFError) as error:
            self.fault(path, "document", f"cannot be read: {getattr(error, 'strerror', error)}")
            return None
        if raw.startswith(b"\xef\xbb\xbf"):
            self.fault(path, "document", "starts with a byte order mark; write UTF-8 without one")
            raw = raw[3:]
        try:
            text = raw.decode("utf-8")
        except UnicodeDecodeError as error:
            self.fault(path, "document", f"is not UTF-8 (at byte offset {error.start})")
            return None
        table = Table(path)
        schema = SCHEMAS[name]
        names = [field.name for field in schema]
        reader = csv.reader(io.StringIO(text, newline=""), strict=True)
        try:
            header = next(reader, None)
            if header is None:
                self.fault(path, "line 1", "the header is missing")
                return None
            if header != names:
                self.fault(path, "line 1", self.header_difference(header, names))
                return None
            unique = {field.name: {} for field in schema if field.unique}
            for row in reader:
                line = reader.line_num
                if len(row) != len(names):
                    self.fault(path, f"line {line}", f"{len(row)} cells, the header has {len(names)}")
                    continue
                cells = dict(zip(names, row))
                for field in schema:
                    self.check_cell(table, field, cells[field.name], line)
                for column, seen in unique.items():
                    value = table.value(cells, column)
                    if not value:
                        continue
                    if value in seen:
                        self.fault(path, f"line {line}.{column}",
                                   f"{json.dumps(value)} repeats line {seen[value]}")
                    else:
                        seen[value] = line
                table.rows.append((line, cells))
        except csv.Error as error:
            self.fault(path, f"line {reader.line_num}", f"is not CSV: {error}")
            return None
        return table

    @staticmethod
    def header_difference(header, names):
        for index, (got, want) in enumerate(zip(header, names)):
            if got != want:
                return f"column {index + 1} is {json.dumps(got)}, expected {json.dumps(want)}"
        if len(header) < len(names):
            return f"{len(header)} columns, the first missing one is {json.dumps(names[len(header)])}"
        return f"{len(header)} columns, expected {len(names)} (extra {json.dumps(header[len(names)])})"

    def check_cell(self, table, field, text, line):
        where = f"line {line}.{field.name}"
        if text in MISSING:
            if field.required:
                message = "is empty" if text == "" else f"is {json.dumps(text)}, which reads as empty"
                self.fault(table.file, where, f"{message}; the column is required")
            elif text:
                self.fault(table.file, where, f"{json.dumps(text)} reads as empty; write an empty "
                           "cell for no value")
            return
        kind = field.kind
        number = None
        if kind == "integer":
            if not INTEGER_PATTERN.match(text):
                self.fault(table.file, where, f"{json.dumps(text)} is not an integer")
                return
            number = int(text)
        elif kind == "number":
            if not NUMBER_PATTERN.match(text):
                self.fault(table.file, where, f"{json.dumps(text)} is not a number")
                return
            number = float(text)
        elif kind == "boolean":
            if text not in ("true", "false"):
                self.fault(table.file, where, f"{json.dumps(text)} is not true or false")
            return
        elif kind == "datetime":
            if parse_datetime(text) is None:
                self.fault(table.file, where, f"{json.dumps(text)} is not YYYY-MM-DDTHH:MM:SS "
                           "with a zone (Z or +hh:mm) and without fractional seconds")
            return
        if number is not None:
            if field.minimum is not None and number < field.minimum:
                self.fault(table.file, where, f"{text} is below the minimum {field.minimum}")
            if field.maximum is not None and number > field.maximum:
                self.fault(table.file, where, f"{text} is above the maximum {field.maximum}")
        if field.enum is not None and text not in field.enum:
            self.fault(table.file, where, f"{json.dumps(text)} is not one of {', '.join(field.enum)}")
        if field.pattern is not None and not field.pattern.match(text):
            self.fault(table.file, where, f"{json.dumps(text)} does not match the {field.name} "
                       "pattern")

    # --- across tables and with datapackage.json --------------------------

    def check_across(self, package, tables):
        deployments = tables["deployments"]
        media = tables["media"]
        observations = tables["observations"]
        deployment_rows = {}
        for line, row in deployments.rows:
            self.check_deployment(deployments, line, row)
            deployment_rows.setdefault(deployments.value(row, "deploymentID"), row)
        media_rows = {}
        media_lines = {}
        for line, row in media.rows:
            self.check_media(media, line, row, deployment_rows)
            media_rows.setdefault(media.value(row, "mediaID"), row)
            media_lines.setdefault(media.value(row, "mediaID"), line)
        observed = set()
        events = {}
        for line, row in observations.rows:
            self.check_observation(observations, line, row, deployment_rows, media_rows,
                                   observed, events)
        for mediaID, row in media_rows.items():
            if mediaID and mediaID not in observed:
                self.fault(media.file, f"line {media_lines[mediaID]}.mediaID",
                           f"{json.dumps(mediaID)} has no media-level observation")
        self.check_events(observations, events, media_rows)
        self.check_package_summary(package, deployments, observations)

    def times(self, table, row, *names):
        return [parse_datetime(table.value(row, name)) for name in names]

    def check_deployment(self, table, line, row):
        start, end = self.times(table, row, "deploymentStart", "deploymentEnd")
        if start and end and start > end:
            self.fault(table.file, f"line {line}.deploymentEnd", "is before deploymentStart")
        if table.value(row, "cameraHeight") and table.value(row, "cameraDepth"):
            self.fault(table.file, f"line {line}.cameraDepth", "is set beside cameraHeight; "
                       "give one of them")

    def check_media(self, table, line, row, deployment_rows):
        deploymentID = table.value(row, "deploymentID")
        if deploymentID and deploymentID not in deployment_rows:
            self.fault(table.file, f"line {line}.deploymentID",
                       f"{json.dumps(deploymentID)} is not a deploymentID of deployments")
        path = table.value(row, "filePath")
        if path and not URL_PATTERN.match(path):
            if "\\" in path or re.match(r"[A-Za-z]:", path):
                self.fault(table.file, f"line {line}.filePath",
                           f"{json.dumps(path)} is not a relative path with \"/\" separators")
            elif self.media_root is not None and FILE_PATH_PATTERN.match(path) and not \
                    os.path.isfile(os.path.join(self.media_root, *path.split("/"))):
                self.fault(table.file, f"line {line}.filePath",
                           f"{json.dumps(path)} is not a file below {self.media_root}")
        deployment = deployment_rows.get(deploymentID)
        (stamp,) = self.times(table, row, "timestamp")
        if deployment is None or stamp is None:
            return
        start = parse_datetime(deployment.get("deploymentStart", ""))
        end = parse_datetime(deployment.get("deploymentEnd", ""))
        if (start and stamp < start) or (end and stamp > end):
            self.fault(table.file, f"line {line}.timestamp",
                       f"{row['timestamp']} is outside its deployment's "
                       f"{deployment['deploymentStart']} to {deployment['deploymentEnd']}")

    def check_observation(self, table, line, row, deployment_rows, media_rows, observed, events):
        where = f"line {line}"
        deploymentID = table.value(row, "deploymentID")
        if deploymentID and deploymentID not in deployment_rows:
            self.fault(table.file, f"{where}.deploymentID",
                       f"{json.dumps(deploymentID)} is not a deploymentID of deployments")
        mediaID = table.value(row, "mediaID")
        level = table.value(row, "observationLevel")
        start, end = self.times(table, row, "eventStart", "eventEnd")
        if start and end and start > end:
            self.fault(table.file, f"{where}.eventEnd", "is before eventStart")
        x, y, width, height = (table.value(row, name)
                               for name in ("bboxX", "bboxY", "bboxWidth", "bboxHeight"))
        if any((x, y, width, height)) and not all((x, y, width, height)):
            self.fault(table.file, f"{where}.bboxX", "give all four of bboxX, bboxY, bboxWidth "
                       "and bboxHeight, or none")
        elif all(NUMBER_PATTERN.match(v) for v in (x, y, width, height) if v) and x and \
                (float(x) + float(width) > 1 + 1e-9 or float(y) + float(height) > 1 + 1e-9):
            self.fault(table.file, f"{where}.bboxWidth", "the box reaches past the image")
        eventID = table.value(row, "eventID")
        if level == "event":
            if mediaID:
                self.fault(table.file, f"{where}.mediaID", "is set on an event-level observation")
            if eventID:
                events.setdefault(eventID, {"rows": [], "media": []})["rows"].append((line, row))
            else:
                self.fault(table.file, f"{where}.eventID", "is empty on an event-level observation, "
                           "so no media-level observation can name its media")
            return
        if level != "media":
            return
        if not mediaID:
            self.fault(table.file, f"{where}.mediaID", "is empty on a media-level observation")
            return
        media = media_rows.get(mediaID)
        if media is None:
            self.fault(table.file, f"{where}.mediaID",
                       f"{json.dumps(mediaID)} is not a mediaID of media")
            return
        observed.add(mediaID)
        if eventID:
            events.setdefault(eventID, {"rows": [], "media": []})["media"].append(media)
        if deploymentID and media["deploymentID"] != deploymentID:
            self.fault(table.file, f"{where}.deploymentID", f"{json.dumps(deploymentID)} is not "
                       f"the deployment of its media ({json.dumps(media['deploymentID'])})")
        stamp = parse_datetime(media["timestamp"])
        if is_video(media):
            # An observation of a clip lies in it: from its timestamp on.
            if stamp and start and start < stamp:
                self.fault(table.file, f"{where}.eventStart",
                           f"{row['eventStart']} is before its video's timestamp "
                           f"{media['timestamp']}")
            if eventID and end:
                event = events[eventID]
                event["ends"] = max(event.get("ends", end), end)
        elif stamp and start and end and not start <= stamp <= end:
            self.fault(table.file, f"{where}.eventStart",
                       f"{row['eventStart']} to {row['eventEnd']} does not span its media's "
                       f"timestamp {media['timestamp']}")

    def check_events(self, table, events, media_rows):
        for eventID, event in events.items():
            stamps = [(parse_datetime(m["timestamp"]), m) for m in event["media"]]
            stamps = [(s, m) for s, m in stamps if s is not None]
            if not event["media"]:
                for line, _ in event["rows"]:
                    self.fault(table.file, f"line {line}.eventID", f"{json.dumps(eventID)} is the "
                               "eventID of no media-level observation, so its media are unknown")
            if not stamps:
                continue
            first = min(stamps, key=lambda item: item[0])
            last = max(stamps, key=lambda item: item[0])
            video = any(is_video(m) for m in event["media"])
            for line, row in event["rows"]:
                where = f"line {line}"
                start, end = self.times(table, row, "eventStart", "eventEnd")
                if start and start != first[0]:
                    self.fault(table.file, f"{where}.eventStart",
                               f"{row['eventStart']} is not the first time of event "
                               f"{json.dumps(eventID)}, {first[1]['timestamp']} "
                               f"(mediaID {json.dumps(first[1]['mediaID'])})")
                if video:
                    # A clip's end is known only from its observations.
                    least = max(last[0], event.get("ends", last[0]))
                    if end and end < least:
                        self.fault(table.file, f"{where}.eventEnd",
                                   f"{row['eventEnd']} is before the end of event "
                                   f"{json.dumps(eventID)}'s media and their observations, "
                                   f"{least.isoformat()}")
                elif end and end != last[0]:
                    self.fault(table.file, f"{where}.eventEnd",
                               f"{row['eventEnd']} is not the last time of event "
                               f"{json.dumps(eventID)}, {last[1]['timestamp']} "
                               f"(mediaID {json.dumps(last[1]['mediaID'])})")
                deploymentID = table.value(row, "deploymentID")
                others = sorted({m["deploymentID"] for _, m in stamps} - {deploymentID})
                if deploymentID and others:
                    self.fault(table.file, f"{where}.deploymentID",
                               f"event {json.dumps(eventID)} also holds media of deployment "
                               f"{json.dumps(others[0])}")

    def check_package_summary(self, package, deployments, observations):
        project = package.get("project")
        levels = {observations.value(row, "observationLevel") for _, row in observations.rows}
        levels &= set(OBSERVATION_LEVELS)
        if isinstance(project, dict) and isinstance(project.get("observationLevel"), list):
            listed = set(project["observationLevel"])
            for level in sorted(levels - listed):
                self.meta("project.observationLevel", f"lacks {json.dumps(level)}, "
                          "which observations use")
        taxonomic = package.get("taxonomic")
        if isinstance(taxonomic, list):
            listed = {item.get("scientificName") for item in taxonomic if isinstance(item, dict)}
            used = {observations.value(row, "scientificName") for _, row in observations.rows}
            for name in sorted(used - listed - {""}):
                self.meta("taxonomic", f"lacks {json.dumps(name)}, which observations use")
        starts = [(s, row["deploymentStart"]) for _, row in deployments.rows
                  for s in self.times(deployments, row, "deploymentStart") if s]
        ends = [(e, row["deploymentEnd"]) for _, row in deployments.rows
                for e in self.times(deployments, row, "deploymentEnd") if e]
        temporal = package.get("temporal")
        if isinstance(temporal, dict) and starts and ends:
            for key, (instant, text) in (("start", min(starts)), ("end", max(ends))):
                wanted = {text[:10], instant.astimezone(datetime.timezone.utc).date().isoformat()}
                value = temporal.get(key)
                if _is_date(value) and value not in wanted:
                    self.meta(f"temporal.{key}", f"is {json.dumps(value)}, but the deployments "
                              f"{key} on {text}")
        self.check_spatial_cover(package, deployments)

    def check_spatial_cover(self, package, deployments):
        positions = []
        collect_positions(package.get("spatial"), positions)
        if not positions:
            return
        slack = package.get("coordinatePrecision")
        slack = slack if _is_number(slack) and slack > 0 else 0
        slack += 1e-9
        west = min(p[0] for p in positions) - slack
        east = max(p[0] for p in positions) + slack
        south = min(p[1] for p in positions) - slack
        north = max(p[1] for p in positions) + slack
        for line, row in deployments.rows:
            lat, lon = deployments.value(row, "latitude"), deployments.value(row, "longitude")
            if not (NUMBER_PATTERN.match(lat) and NUMBER_PATTERN.match(lon)):
                continue
            if not (south <= float(lat) <= north and west <= float(lon) <= east):
                self.meta("spatial", f"does not cover deployment "
                          f"{json.dumps(row['deploymentID'])} at latitude {lat}, longitude {lon}")


def is_video(media):
    """Whether a media row is a video clip's."""
    return media.get("fileMediatype", "").startswith("video/")


def collect_positions(value, out):
    """Appends every [longitude, latitude] position of a GeoJSON object."""
    if isinstance(value, dict):
        for key in ("coordinates", "geometry", "geometries", "features"):
            if key in value:
                collect_positions(value[key], out)
    elif isinstance(value, list):
        if len(value) >= 2 and all(_is_number(v) for v in value):
            out.append(value)
        else:
            for item in value:
                collect_positions(item, out)


def _reject_constant(name):
    raise ValueError(f"{name} is not a JSON number")


def check_package(folder, media_root=None):
    """Returns the violations of the package in folder as "FILE: path.to.field:
    what is wrong" lines; an empty list when it passes. media_root: a folder
    that must hold every filePath that is not a URL, or None."""
    return _Checker(folder, media_root).check()


def main(argv):
    args = checker_command.parse_arguments(
        argv, "check_camtrap_dp.py DIR [--media-root ROOT]", "--media-root")
    if args is None:
        return 2
    folder, media_root = args
    if not os.path.isdir(folder):
        return checker_command.refuse("check_camtrap_dp.py", folder, "not a folder")
    return checker_command.report(check_package(folder, media_root))


if __name__ == "__main__":
    sys.exit(main(sys.argv))
