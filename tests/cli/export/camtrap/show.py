#!/usr/bin/python3
"""Prints what a Camtrap DP package says of each file, for the cases' exact
texts: each media row's mediaID, fileMediatype and timestamp, then each
observation's ID, times, level, type, scientificName, count, box, probability
and tags, cells separated by " | " (empty cells as "-").

    show.py PACKAGE_FOLDER
"""

import csv
import os
import sys

MEDIA = ("mediaID", "fileMediatype", "timestamp")
OBSERVATIONS = ("observationID", "eventStart", "eventEnd", "observationLevel", "observationType",
                "scientificName", "count", "bboxX", "bboxY", "bboxWidth", "bboxHeight",
                "classificationProbability", "observationTags")


def show(folder, table, columns):
    print(f"== {table}.csv: " + " | ".join(columns))
    with open(os.path.join(folder, f"{table}.csv"), encoding="utf-8", newline="") as stream:
        for row in csv.DictReader(stream):
            print(" | ".join(row[c] or "-" for c in columns))


show(sys.argv[1], "media", MEDIA)
show(sys.argv[1], "observations", OBSERVATIONS)
