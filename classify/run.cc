// The run sequence.
#include "classify/run.h"

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <iostream>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "base/elapsed.h"
#include "base/os.h"
#include "engine/engine.h"
#include "model/model_description.h"
#include "results/box_table.h"
#include "results/clip_table.h"
#include "results/frame_table.h"
#include "results/summary.h"
#include "classify/beside.h"
#include "classify/early_stop.h"
#include "classify/leftovers.h"
#include "classify/machine_fit.h"
#include "results/run_table_writer.h"
#include "classify/pipeline.h"
#include "classify/table_place.h"
#include "classify/walk.h"

namespace velt::classify {
namespace {

// The tables a run writes besides the run table, in this order: the box
// table of a detector, the clip table of a run that read clips, and the
// frame table when asked for. The first error stops.
Result<> WriteOtherTables(const RunSettings& settings, const std::vector<std::string>& files,
                          const std::vector<results::ImageResult>& rows,
                          const model::ModelDescription& model) {
  const std::string& csv = settings.csv_path;
  // A detector's boxes go into their own table beside the run table.
  if (model.io && model.io->output.IsDetector()) {
    if (Result<> b =
            results::WriteBoxTable(results::BoxTablePath(csv), settings.input, files, rows, model,
                                   model.chain.has_value());
        !b) {
      return b;
    }
  }
  // A run that read clips keeps what the run table cannot say of them in a
  // table of its own beside it.
  if (results::HasClips(rows)) {
    if (Result<> c =
            results::WriteClipTable(results::ClipTablePath(csv), settings.input, files, rows);
        !c) {
      return c;
    }
  }
  // The frame table, when asked for: every sampled frame of the clips.
  if (!settings.frames_path.empty()) {
    return results::WriteFrameTable(settings.frames_path, settings.input, files, rows, model);
  }
  return {};
}

}  // namespace

Result<> RunVelt(const RunSettings& settings) {
  const std::string& input = settings.input;
  const std::string& csv = settings.csv_path;
  // The input checks come before anything is loaded, so that a wrong folder
  // fails fast.
  Result<Media> media = ListMedia(input, csv, settings.readonly, settings.video);
  if (!media) return std::unexpected(media.error());
  const std::vector<std::string>* files = &media->files;
  // Nor may the table replace what the run is made of.
  if (Result<> spared = CheckTableSparesProgram(csv, settings.engine); !spared) return spared;
  // Settings that cannot work here fail before anything is loaded, with the
  // frames of the described input (19.7 MB for a detector at 1280 x 1280);
  // a description that cannot be read leaves the red and green frame's
  // size, and Load reports the fault.
  uint64_t frame_bytes = model::kFrameBytes;
  if (Result<model::ModelDescription> desc = model::ReadModelDescription(
          model::DescriptionPath(settings.engine.model_path));
      desc && desc->io) {
    frame_bytes = desc->io->input.FrameBytes();
  }
  if (Result<> fits = CheckFits(settings, ThisMachine(settings.processors), frame_bytes); !fits) {
    return fits;
  }
  // A table that cannot be written fails the run now, not after the work.
  if (Result<> place = CheckTablePlace(csv); !place) return place;
  if (!settings.frames_path.empty()) {
    if (Result<> place = CheckFrameTable(settings.frames_path, input, csv, settings.readonly,
                                         *files, settings.engine);
        !place) {
      return place;
    }
  }

  Result<std::unique_ptr<engine::Model>> loaded = engine::Load(settings.engine);
  if (!loaded) return std::unexpected(loaded.error());
  engine::Model& model = **loaded;
  // Every way out from here closes the model, as the last thing run does.
  struct Closer {
    engine::Model& m;
    ~Closer() { m.Close(); }
  } closer{model};

  const int64_t clips = settings.video ? media->clips : 0;
  const std::string counts = clips > 0
                                 ? std::to_string(static_cast<int64_t>(files->size()) - clips) +
                                       " images and " + std::to_string(clips) + " clips"
                                 : std::to_string(files->size()) + " images";
  std::string header =
      "velt " + model.description.version + ": " + counts + " under " + PrintableName(input);
  if (model.batch_limit == 1 && settings.pipeline.batch > 1) {
    header += " (the graph takes one frame at a time)";
  }
  header += "\n";
  std::fwrite(header.data(), 1, header.size(), stderr);

  // From here on the first interrupt stops the handing out of images, and
  // the run goes on to keep what it did; a second one ends velt at once.
  os::InstallInterruptHandler();
  // The tables beside the images carry the date of the start by the wall
  // clock; the elapsed time and the rates come from the steady clock.
  const auto start = std::chrono::system_clock::now();
  const base::Stopwatch since;
  Pipeline pipeline{settings.pipeline};
  pipeline.stop = os::Interrupted;
  Result<std::vector<results::ImageResult>> rows = pipeline.ClassifyAll(model, *files, since);
  if (!rows) return std::unexpected(rows.error());

  auto write_table = [&](const std::string& path) {
    return results::WriteRunTable(path, input, *files, model.description, *rows);
  };
  // The temporary files that killed runs left beside the table go first.
  {
    const std::filesystem::path table = os::PathFromText(csv);
    const std::string name = os::PathText(table.filename());
    const std::filesystem::path folder = table.has_parent_path() ? table.parent_path() : ".";
    RemoveLeftovers(folder, {.target = [&](std::string_view n) { return n == name; }}, start);
  }
  if (Result<> w = write_table(csv); !w) {
    // The place was checked before the work; should it fail all the same
    // (a full disk), the rows go elsewhere rather than nowhere.
    return std::unexpected(KeepRows(w.error(), csv, write_table));
  }
  if (Result<> t = WriteOtherTables(settings, *files, *rows, model.description); !t) return t;
  // After an early stop the files beside the images cover only the folders
  // that the pipeline reached, so that no table of a folder it never came
  // to replaces an earlier one, and the summary covers the images handed out.
  const int64_t done = HandedOutCount(*rows);
  const bool stopped = done < static_cast<int64_t>(rows->size());
  if (!settings.readonly) {
    const ImageList reached = stopped ? ReachedFolders(*files, *rows) : ImageList{};
    Result<> b = stopped ? WriteBeside(reached.files, reached.rows, model.description, start)
                         : WriteBeside(*files, *rows, model.description, start);
    if (!b) return b;
  }

  // The elapsed time includes writing the result files, so the printed rate
  // is that of the whole job.
  const std::chrono::nanoseconds elapsed = since.Elapsed();
  const ImageList handed_out = stopped ? HandedOutImages(*files, *rows) : ImageList{};
  results::Summary summary =
      stopped ? ComputeSummary(input, handed_out.files, handed_out.rows, model.description)
              : ComputeSummary(input, *files, *rows, model.description);
  if (!settings.video) summary.clips_left_out = media->clips;
  results::PrintSummary(std::cout, summary, elapsed, csv);
  std::cout.flush();
  // Every result is written: an interrupt from now on ends velt at once.
  if (os::SealInterrupts()) {
    const std::string line = InterruptedLine(done, static_cast<int64_t>(rows->size()));
    std::fwrite(line.data(), 1, line.size(), stderr);
  }
  return {};
}

}  // namespace velt::classify
