// velt-tune's few uses of velt's own code, in one place: loading a model,
// the settings velt derives by default, a reader's work on one image and the
// real pipeline over a list of files. Thread-safe as the functions they
// call; Load and Close of the model on one task at a time.
#pragma once

#include <cstdint>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "base/error.h"
#include "engine/engine.h"
#include "model/model_io.h"
#include "tune/settings_space.h"

namespace velt::tune {

// The model and the runtime library to measure, as velt's -model and -lib.
struct Target {
  std::string model;
  std::string lib;
};

// velt's default -model and -lib for a program in exe_folder (bare names
// when it is empty).
Target DefaultTarget(const std::filesystem::path& exe_folder);

// Loads target's model with `sessions` sessions of `threads` intra-op
// threads each. The error is the engine's message.
Result<std::unique_ptr<engine::Model>> LoadModel(const Target& target, int64_t threads,
                                                 int64_t sessions);

// The -j/-t/-s/-b a velt run takes on this many cores when none is given.
Settings DefaultSettings(int cores);

// The frame a reader makes of file: the red plane then the green plane, or
// the frame `input` describes (a model description's io). The error names
// the file and the reader's message.
Result<std::vector<uint8_t>> ReadyFrame(const std::string& file,
                                        const model::ModelInput* input = nullptr);

// `readers` threads take the files in turn from a shared counter and do a
// reader's work on each (read, capture time, decode into a pooled frame),
// as velt's reader tasks do, into the frame `input` describes (the red and
// green frame without it). The error is the first file that fails.
Result<> ReadAll(const std::vector<std::string>& files, int64_t readers,
                 const model::ModelInput* input = nullptr);

// A reader's work on the clip file as velt -video does it (its sampled
// frames at velt's default rate, each made into the frame `input`
// describes, on `threads` decoder threads): how many frames it sampled.
// The error names the file and the reader's message.
Result<int64_t> ReadClip(const std::string& file, int threads,
                         const model::ModelInput* input = nullptr);

// `readers` threads take the clips in turn and do ReadClip's work on each,
// with velt's decoder threads for that many readers (the processors shared
// among them). The error is the first clip that fails.
Result<> ReadAllClips(const std::vector<std::string>& clips, int64_t readers,
                      const model::ModelInput* input = nullptr);

// velt's pipeline over files with settings' readers, sessions and batch
// (the model was loaded with its threads and sessions): images per second,
// wall clock, from the start of the pipeline to its last row. Video clips
// among files are read as velt -video reads them, each counting as one
// image. Every image must come back classified; the error names the first
// that does not, or is the model's.
Result<double> PipelineRate(engine::Model& model, const Settings& settings,
                            const std::vector<std::string>& files);

// The JPEG files below card, as velt lists them, with velt's messages
// ("CARD is not a folder", "no .jpg files under CARD"); listing opens no
// file.
Result<std::vector<std::string>> CardImages(const std::string& card);

// The JPEG files and the video clips below card, as velt -video lists them;
// the same messages as CardImages ("no .jpg files under CARD" also for a
// card of clips alone).
struct CardFiles {
  std::vector<std::string> pictures, clips;
};
Result<CardFiles> CardMedia(const std::string& card);

// The settings a velt command line asks for after its program name, with
// the threads velt derives for `cores` when -t is 0; an error when the
// line does not parse or names no folder. For tests of the printed line.
Result<Settings> ParseVeltLine(const std::vector<std::string>& args, int cores);

}  // namespace velt::tune
