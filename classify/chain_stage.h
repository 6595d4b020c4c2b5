// The chain's stage after the detector: pictures with an animal box at the
// crop threshold are decoded again, each such box is cut from the whole
// picture and prepared for the classifier, the crops go through the
// classifier's own sessions in batches, and each picture is stored once
// all its crops are classified. Thread-safe as stated per function.
#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <mutex>
#include <string>
#include <vector>

#include "base/channel.h"
#include "base/error.h"
#include "base/thread_group.h"
#include "engine/engine.h"
#include "classify/pipeline.h"

namespace velt::classify {

class ChainStage {
 public:
  // Starts the stage's tasks: crop tasks (half the readers, at least one)
  // and one classifier task per classifier session. store receives every
  // picture, from the stage's tasks and from Take's caller.
  //
  // Memory, flat in the number of pictures: each crop task holds one
  // picture decoded whole (3 bytes a pixel: 36 MB at 12 megapixels) and its
  // file's bytes; the crop frames in flight are at most the crop queue's
  // 2 x batch + 8, one per crop task, and two batches per classifier task
  // (its waiting crops and its batch buffer), each the classifier's frame
  // (0.6 MB for float32 224 x 224 x 3); up to 64 pictures wait for a crop
  // task with their results only.
  // REQUIRES: model.classifier (a chain).
  ChainStage(engine::Model& model, const PipelineSettings& settings, Reread reread,
             std::function<void(Frame)> store);
  ~ChainStage();
  ChainStage(const ChainStage&) = delete;
  ChainStage& operator=(const ChainStage&) = delete;

  // Takes a frame from a detector session task, its probs the detector's
  // row and its label the detector's (any task may call it): a picture
  // with an animal box at the crop threshold goes on to the crop tasks;
  // any other classified frame gets the chain's row (model::ChainRow, no
  // species) and is stored at once, an unclassified one as it is.
  void Take(Frame f);

  // Ends the stage once every Take has returned: closes the crop queue,
  // waits for the crops in it to be classified and their pictures stored,
  // and returns the first classifier error (after which pictures are
  // stored without species).
  Result<> Finish();

 private:
  struct Pending {
    Frame picture;
    int64_t left = 0;                 // crops not yet classified
    int64_t top = -1;                 // the most confident animal box
    std::vector<float> top_row;       // the classifier's row of that box
  };

  void CropTask();
  void ClassifierTask(size_t task);
  // One crop of picture index is done: scores its classifier scores, or
  // null when it could not be classified.
  void Done(int64_t index, int64_t box, const std::vector<float>* scores);
  // The chain's row and label of a classified picture.
  void Complete(Frame& f, const std::vector<float>& top_row) const;

  engine::Model& model_;
  engine::Model& classifier_;
  const PipelineSettings settings_;
  const Reread reread_;
  const std::function<void(Frame)> store_;
  const int animal_;  // the category index of "animal"
  base::Channel<Frame> pictures_;  // to the crop tasks
  base::Channel<Frame> crops_;     // to the classifier tasks
  BufferPool crop_pool_;
  std::vector<Result<>> errors_;   // one per classifier task
  std::mutex mu_;
  std::map<int64_t, Pending> pending_;  // Guarded by mu_.
  base::ThreadGroup crop_tasks_;
  base::ThreadGroup classifier_tasks_;
  bool finished_ = false;
};

}  // namespace velt::classify
