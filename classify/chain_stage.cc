// The chain's stage: crop tasks decode a picture again and cut its boxes,
// classifier tasks batch the crops through the classifier's sessions, and
// one lock guards the pictures whose crops are on their way.
#include "classify/chain_stage.h"

#include <algorithm>
#include <cstring>
#include <optional>

#include "model/chain_rows.h"
#include "prep/box_crop.h"
#include "results/label.h"

namespace velt::classify {
namespace {

// Settings of zero or below count as 1 here, so the stage has at least one crop task and a batch
// holds at least one crop.
int64_t AtLeastOne(int64_t v) { return std::max<int64_t>(v, 1); }

constexpr size_t kPicturesWaiting = 64;
constexpr size_t kCropsWaiting = 8;

// The first category whose class_of entry is negative, or -1 when there is none. The index is
// compared with Detection::category throughout the stage.
int AnimalCategory(const model::ModelDescription& d) {
  for (size_t i = 0; i < d.score_map.class_of.size(); ++i) {
    if (d.score_map.class_of[i] < 0) return static_cast<int>(i);
  }
  return -1;
}

}  // namespace

ChainStage::ChainStage(engine::Model& model, const PipelineSettings& settings, Reread reread,
                       std::function<void(Frame)> store)
    : model_(model),
      classifier_(*model.classifier),
      settings_(settings),
      reread_(std::move(reread)),
      store_(std::move(store)),
      animal_(AnimalCategory(model.description)),
      // A waiting picture holds its result only (its frame went back to
      // the pool), so the queue can even out the crop tasks' pace; a crop
      // holds its frame.
      pictures_(kPicturesWaiting),
      crops_(2 * static_cast<size_t>(AtLeastOne(settings.batch)) + kCropsWaiting),
      crop_pool_(model.classifier->FrameBytes()),
      errors_(std::max<size_t>(model.classifier->SessionCount(), 1)) {
  // Tasks start in the constructor's body because they use the members at once, and by now all of
  // them are built. The division rounds down: 5 readers give 2 crop tasks, and 1 reader gives 0,
  // raised to 1.
  for (int64_t t = 0; t < AtLeastOne(settings.readers / 2); ++t) {
    crop_tasks_.Start([this] { CropTask(); });
  }
  // Each task gets its own slot t in errors_, which is why the slots are written without a lock.
  for (size_t t = 0; t < errors_.size(); ++t) {
    classifier_tasks_.Start([this, t] { ClassifierTask(t); });
  }
}

// Joins the tasks before the members they use are destroyed. After an explicit Finish this does
// nothing more, and an error is dropped here.
ChainStage::~ChainStage() { (void)Finish(); }

void ChainStage::Take(Frame f) {
  if (!f.result.probs) {
    store_(std::move(f));
    return;
  }
  const model::Chain& chain = *model_.description.chain;
  // Only a frame with both clip fields negative can go to the crop tasks, since these read the
  // source again by its index alone and decode it as a picture.
  const bool picture = f.clip_frame < 0 && f.clip_parts < 0;
  const bool crop = picture && std::any_of(f.result.boxes.begin(), f.result.boxes.end(),
                                           [&](const model::Detection& d) {
                                             return d.category == animal_ &&
                                                    d.confidence >= chain.crop_threshold;
                                           });
  if (crop) {
    pictures_.Send(std::move(f));
    return;
  }
  Complete(f, {});
  store_(std::move(f));
}

// Needs f.result.probs to be set, and must run once per frame: it replaces the detector's row with
// the chain's, so a second call would take the chain's row for the detector's. An empty top_row
// stands for no species.
void ChainStage::Complete(Frame& f, const std::vector<float>& top_row) const {
  const model::ModelDescription& desc = model_.description;
  f.result.probs = model::ChainRow(desc, *f.result.probs, top_row);
  f.result.label = results::LabelForChain(std::move(f.result.label), f.result.boxes, animal_);
}

void ChainStage::CropTask() {
  const model::Chain& chain = *model_.description.chain;
  const model::ModelInput& in = chain.classifier->io->input;
  prep::RgbPicture picture;
  while (std::optional<Frame> f = pictures_.Receive()) {
    // Copied out because f is moved into pending_ below, while the crops still need the index.
    const int64_t index = f->index;
    const int64_t width = f->result.width, height = f->result.height;
    // The boxes to classify and their cuts; the decode goes down to the
    // lowest cut's bottom row only.
    std::vector<std::pair<int64_t, prep::Box>> cuts;
    int64_t rows_wanted = 0;
    for (size_t k = 0; k < f->result.boxes.size(); ++k) {
      const model::Detection& d = f->result.boxes[k];
      // The same test as in Take, so cuts holds at least one box. Were the two to differ, a
      // picture with no cuts would wait in pending_ with no Done call to store it.
      if (d.category != animal_ || d.confidence < chain.crop_threshold) continue;
      const prep::Box region = prep::CropRegion(d, width, height, chain.margin, chain.square);
      // A region may reach below the picture, hence the cap. With height 3000 and cuts ending at
      // rows 1200 and 3100, rows_wanted goes from 0 to 1200 and then to 3000.
      rows_wanted = std::max(rows_wanted, std::min(region.y1, height));
      cuts.emplace_back(static_cast<int64_t>(k), region);
    }
    Result<std::string> bytes =
        reread_ ? reread_(index) : Result<std::string>(Fail("no way to read the picture again"));
    Result<> decoded =
        bytes ? prep::DecodeRgbPicture(
                    std::span(reinterpret_cast<const uint8_t*>(bytes->data()), bytes->size()),
                    picture, rows_wanted)
              : Result<>(std::unexpected(bytes.error()));
    // The picture as decoded now must be the one whose boxes these are.
    if (decoded && (picture.width != width || picture.height != height)) {
      decoded = Fail("the picture changed size");
    }
    if (!decoded) {
      // The file changed or went since the detector read it: the picture
      // keeps the detector's boxes, without species.
      f->result.note = "crops: " + decoded.error().message;
      Complete(*f, {});
      store_(std::move(*f));
      continue;
    }
    {
      // The entry, with its full count, must be in place before the first crop is sent: a
      // classifier task may call Done for that crop at once, and a partial count could reach zero
      // too early.
      std::lock_guard lock(mu_);
      Pending& p = pending_[index];
      p.left = static_cast<int64_t>(cuts.size());
      // Takes the first animal box in list order, which is the most confident one as long as the
      // boxes are sorted by falling confidence.
      for (size_t k = 0; k < f->result.boxes.size() && p.top < 0; ++k) {
        if (f->result.boxes[k].category == animal_) p.top = static_cast<int64_t>(k);
      }
      p.picture = std::move(*f);
    }
    // The lock is released by now. A Send waiting for room in crops_ with mu_ held would block the
    // classifier tasks in Done, and they are the ones that make room.
    for (const auto& [k, region] : cuts) {
      std::vector<uint8_t> buffer = crop_pool_.Take();
      if (Result<> made = prep::MakeCropFrame(picture, region, in, buffer); !made) {
        crop_pool_.Give(std::move(buffer));
        // A crop that can't be made still counts as done, otherwise left would not reach zero and
        // the picture would not be stored.
        Done(index, k, nullptr);
        continue;
      }
      Frame crop;
      crop.index = index;
      // The box's place in result.boxes, not in cuts, because Done looks the box up there.
      crop.box = k;
      crop.planes = std::move(buffer);
      crops_.Send(std::move(crop));
    }
  }
}

void ChainStage::ClassifierTask(size_t task) {
  int64_t batch = AtLeastOne(settings_.batch);
  // A batch_limit of zero or less means no limit. With a batch of 8 and a limit of 1, each crop is
  // run by itself.
  if (classifier_.batch_limit > 0) batch = std::min(batch, classifier_.batch_limit);
  const size_t capacity = static_cast<size_t>(batch);
  const size_t frame_bytes = classifier_.FrameBytes();
  std::vector<uint8_t> batch_buffer(capacity * frame_bytes);
  std::vector<Frame> waiting;
  waiting.reserve(capacity);
  auto flush = [&] {
    if (waiting.empty()) return;
    const int64_t n = static_cast<int64_t>(waiting.size());
    for (int64_t k = 0; k < n; ++k) {
      // Packs the crops back to back, crop k at byte k * frame_bytes. Its buffer can return to the
      // pool before the model runs, as the batch holds a copy.
      std::memcpy(batch_buffer.data() + k * frame_bytes, waiting[k].planes.data(), frame_bytes);
      crop_pool_.Give(std::move(waiting[k].planes));
    }
    std::optional<std::vector<std::vector<float>>> rows;
    // After its first error a task runs no more batches, but goes on receiving crops and reporting
    // them with null scores, so their pictures are still completed. Other tasks keep their own
    // state.
    if (errors_[task]) {
      auto ran =
          classifier_.RunScores(std::span<const uint8_t>(batch_buffer.data(), n * frame_bytes), n);
      if (ran) {
        rows = std::move(*ran);
      } else {
        errors_[task] = std::unexpected(ran.error());
      }
    }
    for (int64_t k = 0; k < n; ++k) {
      Done(waiting[k].index, waiting[k].box, rows ? &(*rows)[k] : nullptr);
    }
    waiting.clear();
  };
  while (std::optional<Frame> c = crops_.Receive()) {
    waiting.push_back(std::move(*c));
    // An empty queue also triggers a run, so crops don't wait for a full batch: with a capacity of
    // 8 and 3 crops at hand, those 3 are run.
    if (waiting.size() == capacity || crops_.Size() == 0) flush();
  }
  // Crops can be left over: if the queue held one more crop after this task's last Receive, the
  // task did not flush, and another task may have taken that crop.
  flush();
}

void ChainStage::Done(int64_t index, int64_t box, const std::vector<float>* scores) {
  std::optional<Frame> done;
  {
    std::lock_guard lock(mu_);
    Pending& p = pending_[index];
    if (scores) {
      // ClassifyBox is called for every scored box, but only the top box's row is kept. If that
      // box's crop failed, top_row stays empty and the picture is completed without it.
      std::vector<float> row = model::ClassifyBox(*model_.description.chain->classifier, *scores,
                                                  p.picture.result.boxes[static_cast<size_t>(box)]);
      if (box == p.top) p.top_row = std::move(row);
    }
    // Crops of one picture may finish in any order and in different tasks. With three crops left
    // goes 3, 2, 1, 0, and the call that reaches 0 completes the picture.
    if (--p.left > 0) return;
    Complete(p.picture, p.top_row);
    done = std::move(p.picture);
    pending_.erase(index);
  }
  // Runs outside the lock, so a slow store_ does not hold up the other tasks. The picture was
  // moved out first because erase ends the life of p.
  store_(std::move(*done));
}

// The order matters: crop tasks send to crops_ until they are joined, so that queue may close only
// afterwards. finished_ has no lock, so calls must not overlap; a later call returns the same
// result.
Result<> ChainStage::Finish() {
  if (finished_) return FirstError(errors_);
  finished_ = true;
  pictures_.Close();
  crop_tasks_.Join();
  crops_.Close();
  classifier_tasks_.Join();
  return FirstError(errors_);
}

}  // namespace velt::classify
