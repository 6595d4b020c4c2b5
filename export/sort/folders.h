// velt-export folders: a card's pictures copied (or hard-linked) into one
// folder per label, checked before they get their names, never touching the
// card. SortIntoFolders runs on one task and spreads the copies over
// threads of its own.
#pragma once

#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "base/error.h"
#include "export/common/command.h"

namespace velt::exporter {

// One picture of the table.
struct SortItem {
  std::string file;   // relative to the card, as in the table
  std::string label;  // "empty" or a class; "" when the picture could not be read
  std::string error;  // non-empty: the picture could not be read
};

// Where a picture goes below the destination: its label's folder ("empty"
// for the empty ones, "unreadable" for those with an error), then its path
// relative to the card, so that two cameras' IMG_0001.JPG never meet.
// Errors: "file F: not a path inside the card" (CardRelativePath,
// export/common/card_file.h) for a file with a root or a ".." element, "label L: not a folder name" for a label that is empty,
// "." or "..", or holds a separator.
Result<std::filesystem::path> SortedPath(const SortItem& item);

struct SortOptions {
  std::filesystem::path card;  // the folder the table's paths are relative to
  std::filesystem::path dest;  // the folder to sort into
  bool link = false;           // hard links instead of copies
  int jobs = 1;                // copies at once
};

struct SortCounts {
  int64_t copied = 0;     // new copies or links
  int64_t skipped = 0;    // already there, the same
  int64_t different = 0;  // another file at the name, left as it was
  int64_t moved = 0;      // an earlier copy of it, in another label's folder, moved into place
  int64_t not_file = 0;   // there, but not a regular file of the card (a link, a folder)
  int64_t failed = 0;
};

// "N copied, N skipped, N different, N failed" ("linked" with -link), with
// "N moved, " and "N not a file, " before the failed ones when there are
// any.
std::string CountsText(const SortCounts& counts, bool link);

// Puts every item at dest / SortedPath(item) with CopyVerified, creating
// dest, on options.jobs threads, and writes a line on messages for each
// item that was different ("different: TARGET is another file; SOURCE not
// copied"), was there but not as a regular file of the card ("not a file:
// SOURCE"; a link, a folder: never copied, not a failure) or failed
// ("failed: MESSAGE"), in item order after the copies.
//
// Re-sorting with new labels: a copy that an earlier run made in another
// label's folder of dest (a regular file there with the picture's size,
// time and bytes, or its hard link) is moved to the new place (removed when
// that holds the same already) and counted as moved; no other file is ever
// touched. Each folder made or entered below dest is checked, by identity,
// not to lie in the card, and a link there is never followed ("failed: F is
// a link: links inside the output folder are not followed"; OutputFolders,
// export/common). The progress line goes to progress when it is not null.
//
// Errors, before anything is copied: "CARD is not a folder"; "the folder
// DEST is inside the card CARD: choose one elsewhere" (by LiesInside,
// base/file_identity.h), for dest and for each label folder in it (the card
// /media/deer and the destination /media); a SortedPath error, led by the
// item's file; "file F: leads out of the card CARD through a link"
// (CardFiles, export/common/card_file.h); dest that cannot be made; with
// link, the error of CheckHardLink for the first picture that is there (a
// destination made for it is removed again).
Result<SortCounts> SortIntoFolders(const SortOptions& options, const std::vector<SortItem>& items,
                                   std::FILE* messages, std::FILE* progress);

// The command: "folders -card DIR -to DEST [-model M] [-threshold T]
// [-animals] [-link] [-j N] RESULTS.csv" sorts the table's pictures (with
// -animals only those labelled as an animal) with SortIntoFolders
// (-j: the processors, by default), the messages and, on a terminal, the
// progress line on the standard error stream, and prints CountsText. Fails
// with "N of M pictures failed" when any did.
std::unique_ptr<CommandRun> NewFolders(const Environment& env);

}  // namespace velt::exporter
