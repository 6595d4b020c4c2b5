// velt-export html: a run's results as a folder of pages with thumbnails
// (index.html, a page per species and per camera folder, the empty images
// most likely missed), for a browser, offline. ReportOf is pure;
// WriteReport runs on one task and makes the thumbnails on threads of its own.
#pragma once

#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "base/error.h"
#include "model/model_description.h"
#include "export/common/command.h"
#include "export/html/html_pages.h"
#include "results/image_result.h"

namespace velt::exporter {

// What the pages say of a run over the card named card_text: files are the
// images' paths relative to the card as the table has them, results their
// results in the same order, model the description the labels were made
// with (its threshold that of the labels). Counts, species, events, clocks
// and best images are velt's summary of them; the URLs stay empty until
// WriteReport fills them in. A result's clip makes its image a clip. boxed
// says, per file, whether a detector's box table gave its results' boxes;
// when any did, the input is counted: each such image gets its boxes at or
// above the threshold (a clip those of its best frame, or of no frame;
// each labelled with its species and the classifier's confidence, or,
// where the classifier gave none or was unsure, "animal", with its
// category and the detector's)
// and its animals (results::AnimalBoxes), each event
// of an animal label (a detector's "animal", a classifier's species in a
// chain; not its other categories) the most animals in one of its images,
// and the detector's "animal" becomes a species (first, scored by
// p_animal) with its page.
ReportInput ReportOf(std::string_view card_text, const std::vector<std::string>& files,
                     const std::vector<results::ImageResult>& results,
                     const model::ModelDescription& model, const std::vector<bool>& boxed = {});

// The thumbnail of the image at file (relative to the card) inside the
// report folder: "thumbs/" + file + ".jpg", so that a rerun finds it again
// (a clip's too).
std::filesystem::path ThumbnailPath(std::string_view file);

struct ReportCounts {
  int64_t pages = 0;
  int64_t made = 0;        // thumbnails made
  int64_t up_to_date = 0;  // thumbnails kept from an earlier report
  int64_t failed = 0;      // pictures that gave no thumbnail (their pages say so)
};

// "N pages; thumbnails: N made, N up to date, N failed".
std::string CountsText(const ReportCounts& counts);

// Writes the report of input into the folder report (made when missing):
// the thumbnails of ThumbnailImages(input) with
// prep::UpdateThumbnailByContent from the pictures (for a clip,
// UpdateClipThumbnail of its best frame, whose time goes into its
// ReportClip) under card (each
// joined to it by CardFiles, export/common/card_file.h; the thumbnails'
// folders made by OutputFolders), in a folder marked as html's by an empty
// folder ".velt-report" in it, on jobs threads, with the progress line on
// progress when it is not null, then every page of ReportPages, each
// replaced whole. Links to pictures are relative from report to card (both
// with links resolved; a file:// URL where there is no relative form), so
// they hold when the two move together or the card is mounted where it
// was. A thumbnail that cannot be made leaves its picture without one and
// a line "thumbnail not made: MESSAGE" on messages. Errors, before anything
// is written: "CARD is not a folder"; "the folder REPORT is inside the card
// CARD: choose one elsewhere"; a file cell that CardFiles refuses; "CARD
// holds none of the table's N pictures: check -card, ..."; "the folder
// REPORT holds files that html did not make: choose an empty folder or a
// report of html's" for a folder that is neither empty, nor marked as
// html's, nor holding an index.html of html's own (a report of before the
// mark); "REPORT: is not a folder". Then the report folder that cannot be
// made, a page that cannot be written.
Result<ReportCounts> WriteReport(ReportInput& input, const std::filesystem::path& card,
                                 const std::filesystem::path& report, int jobs, std::FILE* messages,
                                 std::FILE* progress);

// The command: "html -card DIR [-model M] [-threshold T] [-o FOLDER] [-j N]
// RESULTS.csv..." writes the report of the tables (several: Combined with
// their names, so DIR holds each card under its table's name), with the
// box and clip tables beside them (ReadBesideTables), into FOLDER
// (default "velt_report") with WriteReport (-j: the processors, by
// default), the messages and, on a terminal, the progress line on the
// standard error stream, and prints CountsText.
std::unique_ptr<CommandRun> NewHtml(const Environment& env);

}  // namespace velt::exporter
