// Clip: opening a clip with libavformat, its facts, and sampling its frames
// with libavcodec, a group of pictures at a time. A Clip is used by one
// thread at a time; while it samples, its sampled frames are converted and
// handed to the sink on a thread of its own.
#include "video/clip.h"

#include <algorithm>
#include <cmath>
#include <condition_variable>
#include <cstdio>
#include <cstring>
#include <deque>
#include <iterator>
#include <mutex>
#include <optional>
#include <system_error>
#include <thread>
#include <utility>

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libavutil/avutil.h>
}

#include "video/rgb_convert.h"
#include "video/sampling.h"

namespace velt::video {
namespace {

std::string AvError(int err) {
  char text[AV_ERROR_MAX_STRING_SIZE] = {};
  av_strerror(err, text, sizeof text);
  return text;
}

// FFmpeg writes its warnings to stderr unless told not to; its log level
// is the library's one process-wide setting, set once by the first clip.
void SilenceFfmpeg() {
  static std::once_flag once;
  std::call_once(once, [] { av_log_set_level(AV_LOG_QUIET); });
}

// "2024-05-01T10:20:30.000000Z" or "2024-05-01 10:20:30": the clock's digits.
std::optional<std::chrono::sys_seconds> ParseCreationTime(const char* text) {
  int y = 0, mo = 0, d = 0, h = 0, mi = 0, s = 0;
  char sep = 0;
  if (std::sscanf(text, "%4d-%2d-%2d%c%2d:%2d:%2d", &y, &mo, &d, &sep, &h, &mi, &s) != 7 ||
      (sep != 'T' && sep != ' ')) {
    return std::nullopt;
  }
  // 1904 or 1970 (the formats' zero) is a camera that set no clock.
  if (y <= 1970) return std::nullopt;
  const std::chrono::year_month_day day{std::chrono::year{y}, std::chrono::month(mo),
                                        std::chrono::day(d)};
  if (!day.ok() || h > 23 || mi > 59 || s > 60) return std::nullopt;
  return std::chrono::sys_days{day} + std::chrono::hours{h} + std::chrono::minutes{mi} +
         std::chrono::seconds{s};
}

// An in-memory clip as libavformat reads it.
struct MemorySource {
  std::span<const uint8_t> bytes;
  int64_t pos = 0;

  static int Read(void* opaque, uint8_t* buf, int size) {
    auto* m = static_cast<MemorySource*>(opaque);
    const int64_t n = std::min<int64_t>(size, static_cast<int64_t>(m->bytes.size()) - m->pos);
    if (n <= 0) return AVERROR_EOF;
    std::memcpy(buf, m->bytes.data() + m->pos, static_cast<size_t>(n));
    m->pos += n;
    return static_cast<int>(n);
  }
  static int64_t Seek(void* opaque, int64_t offset, int whence) {
    auto* m = static_cast<MemorySource*>(opaque);
    const auto size = static_cast<int64_t>(m->bytes.size());
    if (whence & AVSEEK_SIZE) return size;
    int64_t to = 0;
    switch (whence & ~AVSEEK_FORCE) {
      case SEEK_SET:
        to = offset;
        break;
      case SEEK_CUR:
        to = m->pos + offset;
        break;
      case SEEK_END:
        to = size + offset;
        break;
      default:
        return AVERROR(EINVAL);
    }
    if (to < 0 || to > size) return AVERROR(EINVAL);
    m->pos = to;
    return to;
  }
};

struct PacketFree {
  void operator()(AVPacket* p) const { av_packet_free(&p); }
};
using Packet = std::unique_ptr<AVPacket, PacketFree>;
struct FrameFree {
  void operator()(AVFrame* f) const { av_frame_free(&f); }
};
using Frame = std::unique_ptr<AVFrame, FrameFree>;

int64_t PacketTime(const AVPacket& p) { return p.pts != AV_NOPTS_VALUE ? p.pts : p.dts; }

}  // namespace

struct Clip::State {
  ClipOptions options;
  MemorySource memory;
  AVIOContext* avio = nullptr;
  AVFormatContext* fmt = nullptr;
  AVCodecContext* dec = nullptr;
  AVStream* st = nullptr;
  ClipFacts facts;
  // For each index entry, the frames listed before it (discarded ones not
  // counted): the number of a key frame reached by a seek.
  std::vector<int64_t> index_frames;

  ~State() {
    avcodec_free_context(&dec);
    avformat_close_input(&fmt);
    if (avio != nullptr) {
      av_freep(&avio->buffer);
      avio_context_free(&avio);
    }
  }
};

namespace {

// The stream's facts, the decoder opened, and the index counted.
Result<> Prepare(Clip::State& s, const char* url) {
  const int opened = avformat_open_input(&s.fmt, url, nullptr, nullptr);
  if (opened < 0) return Fail(AvError(opened));
  const int info = avformat_find_stream_info(s.fmt, nullptr);
  if (info < 0) return Fail(AvError(info));
  const AVCodec* codec = nullptr;
  const int index = av_find_best_stream(s.fmt, AVMEDIA_TYPE_VIDEO, -1, -1, &codec, 0);
  if (index < 0 || codec == nullptr) {
    for (unsigned i = 0; i < s.fmt->nb_streams; ++i) {
      const AVCodecParameters* par = s.fmt->streams[i]->codecpar;
      if (par->codec_type == AVMEDIA_TYPE_VIDEO) {
        return Fail("unsupported video codec " + std::string(avcodec_get_name(par->codec_id)));
      }
    }
    return Fail("no video stream");
  }
  s.st = s.fmt->streams[index];
  const AVCodecParameters* par = s.st->codecpar;
  if (par->width <= 0 || par->height <= 0 || int64_t{par->width} * par->height > kMaxFramePixels) {
    return Fail("frame size " + std::to_string(par->width) + "x" + std::to_string(par->height) +
                " out of range");
  }

  s.dec = avcodec_alloc_context3(codec);
  if (s.dec == nullptr) return Fail("out of memory");
  const int copied = avcodec_parameters_to_context(s.dec, par);
  if (copied < 0) return Fail(AvError(copied));
  s.dec->pkt_timebase = s.st->time_base;
  s.dec->thread_count = s.options.threads;
  s.dec->thread_type = FF_THREAD_FRAME | FF_THREAD_SLICE;
  const int open = avcodec_open2(s.dec, codec, nullptr);
  if (open < 0) return Fail(AvError(open));

  ClipFacts& f = s.facts;
  f.width = par->width;
  f.height = par->height;
  f.codec = avcodec_get_name(par->codec_id);
  f.container = s.fmt->iformat->name;
  if (s.st->duration != AV_NOPTS_VALUE && s.st->duration > 0) {
    f.duration = static_cast<double>(s.st->duration) * av_q2d(s.st->time_base);
  } else if (s.fmt->duration != AV_NOPTS_VALUE && s.fmt->duration > 0) {
    f.duration = static_cast<double>(s.fmt->duration) / AV_TIME_BASE;
  }
  const AVRational rate = s.st->avg_frame_rate.num > 0 ? s.st->avg_frame_rate : s.st->r_frame_rate;
  if (rate.num > 0 && rate.den > 0) f.frame_rate = av_q2d(rate);
  for (const char* key : {"creation_time", "date"}) {
    const AVDictionaryEntry* e = av_dict_get(s.fmt->metadata, key, nullptr, 0);
    if (e == nullptr) e = av_dict_get(s.st->metadata, key, nullptr, 0);
    if (e == nullptr) continue;
    f.creation_time = ParseCreationTime(e->value);
    if (f.creation_time) break;
  }
  f.colour = StreamColour(par->color_space, par->color_range,
                          static_cast<AVPixelFormat>(par->format), par->height);

  // An index that lists every frame, not only the key frames (Matroska's
  // cues list key frames only).
  const int entries = avformat_index_get_entries_count(s.st);
  bool every_frame = s.st->nb_frames > 0 && entries >= s.st->nb_frames;
  int64_t listed = 0;
  s.index_frames.reserve(static_cast<size_t>(std::max(entries, 0)));
  for (int i = 0; i < entries; ++i) {
    const AVIndexEntry* e = avformat_index_get_entry(s.st, i);
    s.index_frames.push_back(listed);
    if (!(e->flags & AVINDEX_DISCARD_FRAME)) ++listed;
    if (!(e->flags & AVINDEX_KEYFRAME)) every_frame = true;
  }
  f.indexed = entries > 1 && every_frame;
  return {};
}

}  // namespace

Clip::Clip(std::unique_ptr<State> s) : s_(std::move(s)) {}
Clip::Clip(Clip&&) noexcept = default;
Clip& Clip::operator=(Clip&&) noexcept = default;
Clip::~Clip() = default;

const ClipFacts& Clip::Facts() const { return s_->facts; }

Result<Clip> Clip::Open(const std::filesystem::path& path, const ClipOptions& options) {
  SilenceFfmpeg();
  std::error_code ec;
  const auto status = std::filesystem::status(path, ec);
  if (ec) return Fail(ec.message());
  if (status.type() != std::filesystem::file_type::regular) return Fail("not a regular file");
  const uint64_t size = std::filesystem::file_size(path, ec);
  if (ec) return Fail(ec.message());
  if (size > kMaxClipBytes) {
    return Fail(std::to_string(size) + " bytes, more than the limit of " +
                std::to_string(kMaxClipBytes));
  }
  auto s = std::make_unique<State>();
  s->options = options;
  // "file:" first, so that a colon in the name never reads as a protocol.
  const std::u8string name = path.u8string();
  const std::string url = "file:" + std::string(name.begin(), name.end());
  if (Result<> ok = Prepare(*s, url.c_str()); !ok) return std::unexpected(ok.error());
  return Clip(std::move(s));
}

Result<Clip> Clip::OpenBytes(std::span<const uint8_t> bytes, const ClipOptions& options) {
  SilenceFfmpeg();
  auto s = std::make_unique<State>();
  s->options = options;
  s->memory.bytes = bytes;
  constexpr int kBufferBytes = 64 << 10;
  auto* buffer = static_cast<uint8_t*>(av_malloc(kBufferBytes));
  if (buffer == nullptr) return Fail("out of memory");
  s->avio = avio_alloc_context(buffer, kBufferBytes, 0, &s->memory, &MemorySource::Read, nullptr,
                               &MemorySource::Seek);
  if (s->avio == nullptr) {
    av_free(buffer);
    return Fail("out of memory");
  }
  s->fmt = avformat_alloc_context();
  if (s->fmt == nullptr) return Fail("out of memory");
  s->fmt->pb = s->avio;
  s->fmt->flags |= AVFMT_FLAG_CUSTOM_IO;
  if (Result<> ok = Prepare(*s, ""); !ok) return std::unexpected(ok.error());
  return Clip(std::move(s));
}

namespace {

// The packets from one key frame to the next, in decoding order.
struct Group {
  std::vector<Packet> packets;
  int64_t latest = INT64_MIN;   // the latest presentation time among them
  int64_t leading = INT64_MIN;  // the latest before the key frame's (open groups)
};

// Converts the sampled frames to RGB and hands them to the sink on a thread
// of its own, one at a time and in order, while the decoding thread goes
// on: at most one frame waits for the sink. Push and Finish are called by
// the decoding thread only.
class Emitter {
 public:
  Emitter(const FrameSink& sink, int threads, AVRational time_base)
      : sink_(sink), rgb_(threads), time_base_(time_base) {}
  Emitter(const Emitter&) = delete;
  Emitter& operator=(const Emitter&) = delete;
  ~Emitter() { (void)Finish(); }

  // The stream time of the clip's start, from which frame times count.
  void SetStart(int64_t start) { start_ = start; }

  // Queues f, numbered number at stream time ts, for the sink (it holds a
  // reference to f's buffers); fails with the sink's error once it has
  // failed.
  Result<> Push(const AVFrame& f, int64_t number, int64_t ts) {
    if (!thread_.joinable()) thread_ = std::thread([this] { Loop(); });
    Frame ref(av_frame_alloc());
    if (!ref || av_frame_ref(ref.get(), &f) < 0) return Fail("out of memory");
    std::unique_lock lock(m_);
    room_.wait(lock, [&] { return !waiting_ || error_; });
    if (error_) return std::unexpected(*error_);
    waiting_ = std::move(ref);
    number_ = number;
    time_ = static_cast<double>(ts - start_) * av_q2d(time_base_);
    ready_.notify_one();
    return {};
  }

  // Waits until every frame queued has been handed out, and ends the
  // thread: the sink's first error, if any.
  Result<> Finish() {
    {
      std::lock_guard lock(m_);
      closing_ = true;
      ready_.notify_one();
    }
    if (thread_.joinable()) thread_.join();
    if (error_) return std::unexpected(*error_);
    return {};
  }

  // The numbers of the frames handed to the sink; read after Finish.
  std::vector<int64_t>& Handed() { return handed_; }

 private:
  void Loop() {
    for (;;) {
      Frame f;
      int64_t number = 0;
      double time = 0;
      {
        std::unique_lock lock(m_);
        ready_.wait(lock, [&] { return waiting_ || closing_; });
        if (!waiting_) return;
        f = std::move(waiting_);
        number = number_;
        time = time_;
      }
      Result<> ok = Hand(*f, number, time);
      f.reset();
      std::lock_guard lock(m_);
      if (!ok && !error_) error_ = ok.error();
      room_.notify_one();
    }
  }

  Result<> Hand(const AVFrame& f, int64_t number, double time) {
    {
      std::lock_guard lock(m_);
      if (error_) return {};
    }
    const Colour colour =
        StreamColour(f.colorspace, f.color_range, static_cast<AVPixelFormat>(f.format), f.height);
    Result<std::span<const uint8_t>> rgb = rgb_.Convert(f, colour);
    if (!rgb) return std::unexpected(rgb.error());
    ClipFrame out;
    out.number = number;
    out.time = time;
    out.width = f.width;
    out.height = f.height;
    out.rgb = *rgb;
    if (Result<> ok = sink_(out); !ok) return ok;
    handed_.push_back(number);
    return {};
  }

  const FrameSink& sink_;
  RgbConverter rgb_;  // the thread's own
  AVRational time_base_;
  int64_t start_ = 0;
  std::vector<int64_t> handed_;  // the thread's own until Finish
  std::mutex m_;
  std::condition_variable ready_, room_;
  Frame waiting_;  // guarded by m_, as are the four below
  int64_t number_ = 0;
  double time_ = 0;
  bool closing_ = false;
  std::optional<Error> error_;
  std::thread thread_;
};

// One pass of Clip::Sample. A group is decoded when it holds a frame that a
// time asks for, or when the next group's leading frames (shown before its
// key frame, decoded after it, from this group's frames) do; consecutive
// decoded groups share the decoder's state. What to send is decided from
// the packets' times alone, as they are sent, never from the frames that
// have come out (with frame threading those lag behind by the threads):
// a packet is wanted when its frame is the first at or after a time not
// yet sent for, or the last frame; others are discarded in the decoder
// unless a frame refers to them, and a group's packets after the last one
// wanted are not sent. Frames are numbered by their rank among the
// presentation times of the packets read (every packet is a frame; after a
// jump the index counts those before it), or from their time where packets
// carry none (AVI, whose frames are evenly spaced).
//
// Given a frame number (wanted >= 0), the pass looks for that frame alone:
// no plan, no jumps, no last frame; its packet is the one wanted, and the
// pass stops once the frame is out.
class Sampler {
 public:
  Sampler(Clip::State& s, const FrameSink& sink, int64_t wanted = -1)
      : s_(s), wanted_(wanted), emitter_(sink, s.options.threads, s.st->time_base) {}

  Result<SampleReport> Run() {
    if (wanted_ < 0) {
      const SamplePlan plan = PlanSamples(s_.facts.duration, s_.options.rate);
      report_.capped = plan.capped;
      times_ = plan.times;
    }
    std::deque<Group> groups;
    for (;;) {
      while (groups.size() < 2 && !eof_) {
        if (std::optional<Group> g = ReadGroup()) groups.push_back(std::move(*g));
      }
      if (groups.empty()) break;
      const Group* next = groups.size() > 1 ? &groups[1] : nullptr;
      if (Needed(groups[0], next)) {
        if (Result<> ok = Decode(groups[0], next); !ok) return std::unexpected(ok.error());
      } else if (open_) {
        if (Result<> ok = Drain(); !ok) return std::unexpected(ok.error());
      }
      if (found_) return Done();
      groups.pop_front();
      if (!groups.empty() && wanted_ < 0 && s_.facts.indexed && !untimed_) {
        Result<bool> jumped = SeekAhead(groups.front());
        if (!jumped) return std::unexpected(jumped.error());
        if (*jumped) groups.clear();
      }
    }
    if (open_) {
      if (Result<> ok = Drain(); !ok) return std::unexpected(ok.error());
    }
    if (report_.decoded == 0) return Fail("no decodable frames");
    if (wanted_ >= 0) {
      if (found_) return Done();
      const int64_t frames =
          untimed_ ? report_.decoded : base_ + static_cast<int64_t>(seen_.size());
      return Fail("no frame " + std::to_string(wanted_) + " (the clip has " +
                  std::to_string(frames) + ")");
    }
    if (last_ && emitted_ != last_number_) {
      if (Result<> ok = Emit(*last_, last_number_, last_time_); !ok) {
        return std::unexpected(ok.error());
      }
    }
    return Done();
  }

 private:
  // The report, once the frames queued have been handed to the sink: the
  // sink's error if it failed.
  Result<SampleReport> Done() {
    if (Result<> ok = emitter_.Finish(); !ok) return std::unexpected(ok.error());
    report_.frames = std::move(emitter_.Handed());
    return report_;
  }

  bool HasTarget() const { return next_ < targets_.size(); }

  // Whether g must be decoded, as far as its packets have been sent: for a
  // time not yet sent for that it holds, for one among next's leading
  // frames, or for the last frame. Without presentation times on the
  // packets a group's leading frames are unknown: every group is decoded.
  bool Needed(const Group& g, const Group* next) const {
    if (found_ || sent_wanted_) return false;
    if (next == nullptr || untimed_) return true;
    if (wanted_ >= 0) {
      return NumberOf(g.latest) >= wanted_ ||
             (next->leading != INT64_MIN && NumberOf(next->leading) >= wanted_);
    }
    return unsent_ < targets_.size() &&
           (targets_[unsent_] <= g.latest || targets_[unsent_] <= next->leading);
  }

  // The targets whose frame is the one of time pts, among those not yet
  // sent for: [first, last). The frame before it is the latest packet time
  // read below pts (a packet not yet read can only narrow the range).
  std::pair<size_t, size_t> TargetsOf(int64_t pts) const {
    auto before = std::lower_bound(seen_.begin(), seen_.end(), pts);
    auto first = before == seen_.begin()
                     ? targets_.begin()
                     : std::upper_bound(targets_.begin(), targets_.end(), *std::prev(before));
    first = std::max(first, targets_.begin() + static_cast<std::ptrdiff_t>(unsent_));
    auto last = std::upper_bound(first, targets_.end(), pts);
    return {static_cast<size_t>(first - targets_.begin()),
            static_cast<size_t>(last - targets_.begin())};
  }

  // Whether packet p is to be decoded and handed out: the frame of a time
  // not yet sent for, or the last frame of the clip. Marks those times as
  // sent for.
  bool Wanted(const AVPacket& p) {
    if (p.pts == AV_NOPTS_VALUE) return true;
    if (wanted_ >= 0) {
      const bool it = NumberOf(p.pts) == wanted_;
      sent_wanted_ = sent_wanted_ || it;
      return it;
    }
    const auto [first, last] = TargetsOf(p.pts);
    for (size_t i = first; i < last; ++i) sent_[i] = true;
    while (unsent_ < targets_.size() && sent_[unsent_]) ++unsent_;
    return first < last || (eof_ && !seen_.empty() && p.pts >= seen_.back());
  }

  // The next group, or none at the end. The first packet's time sets the
  // targets.
  std::optional<Group> ReadGroup() {
    Group g;
    if (pending_) g.packets.push_back(std::move(pending_));
    for (;;) {
      Packet p = ReadPacket();
      if (!p) {
        eof_ = true;
        break;
      }
      if (!g.packets.empty() && (p->flags & AV_PKT_FLAG_KEY)) {
        pending_ = std::move(p);
        break;
      }
      g.packets.push_back(std::move(p));
    }
    if (g.packets.empty()) return std::nullopt;
    if (!started_) SetTargets(*g.packets.front());
    const int64_t key = PacketTime(*g.packets.front());
    for (const Packet& p : g.packets) {
      const int64_t t = PacketTime(*p);
      g.latest = std::max(g.latest, t);
      if (t < key) g.leading = std::max(g.leading, t);
    }
    return g;
  }

  // The next packet of the video stream, or none at the end (a read error
  // ends the stream too, counted as damage). Its time joins the ranks.
  Packet ReadPacket() {
    Packet p(av_packet_alloc());
    for (;;) {
      const int err = av_read_frame(s_.fmt, p.get());
      if (err < 0) {
        if (err != AVERROR_EOF) ++report_.damaged;
        return nullptr;
      }
      if (p->stream_index != s_.st->index) {
        av_packet_unref(p.get());
        continue;
      }
      if (rebase_ && p->dts != AV_NOPTS_VALUE) {  // the first packet after a jump
        rebase_ = false;
        const int landed = av_index_search_timestamp(s_.st, p->dts, AVSEEK_FLAG_BACKWARD);
        if (landed >= static_cast<int>(s_.index_frames.size())) {
          // The demuxer's index grew past the one the frames were counted
          // on (a damaged file): the frame numbers from here on are not
          // known, so the stream ends here, counted as damage.
          ++report_.damaged;
          return nullptr;
        }
        if (landed >= 0) base_ = s_.index_frames[static_cast<size_t>(landed)];
      }
      if (p->pts == AV_NOPTS_VALUE) {
        untimed_ = true;
      } else if (!(p->flags & AV_PKT_FLAG_DISCARD)) {
        seen_.insert(std::upper_bound(seen_.begin(), seen_.end(), p->pts), p->pts);
      }
      return p;
    }
  }

  // The plan's times in stream time, from the first packet's time when the
  // stream names no start.
  void SetTargets(const AVPacket& first) {
    started_ = true;
    start_ = s_.st->start_time != AV_NOPTS_VALUE ? s_.st->start_time : PacketTime(first);
    if (start_ == AV_NOPTS_VALUE) start_ = 0;
    emitter_.SetStart(start_);
    const double per_second = av_q2d(av_inv_q(s_.st->time_base));
    for (double t : times_) {
      targets_.push_back(start_ + static_cast<int64_t>(std::ceil(t * per_second - 1e-6)));
    }
    sent_.assign(targets_.size(), false);
  }

  // Jumps through the index when the key frame before the next time not
  // yet sent for lies beyond the group after next (reading a group's
  // packets undecoded costs less than a jump); true when it jumped, and the
  // groups read ahead are void. The decoder is drained first: its frames
  // are numbered from the packets before the jump. A jump lands a little
  // early rather than late (key frames are indexed by decoding time, which
  // runs ahead of presentation by the decoder's delay); a group read in
  // vain is skipped undecoded.
  Result<bool> SeekAhead(const Group& next) {
    const AVPacket& key_packet = *next.packets.front();
    if (key_packet.dts == AV_NOPTS_VALUE) return false;
    const int entries = avformat_index_get_entries_count(s_.st);
    int k = entries - 1;  // only the last frame left: the last group
    if (unsent_ < targets_.size()) {
      const double frame = s_.facts.frame_rate > 0 ? 1 / s_.facts.frame_rate : 0.5;
      const double margin = (s_.st->codecpar->video_delay + 1) * frame;
      const int64_t target =
          targets_[unsent_] -
          static_cast<int64_t>(std::ceil(margin * av_q2d(av_inv_q(s_.st->time_base))));
      k = av_index_search_timestamp(s_.st, target, AVSEEK_FLAG_BACKWARD);
    }
    while (k >= 0 && !(avformat_index_get_entry(s_.st, k)->flags & AVINDEX_KEYFRAME)) --k;
    const int k_next = av_index_search_timestamp(s_.st, key_packet.dts, AVSEEK_FLAG_BACKWARD);
    if (k < 0 || k_next < 0 || k <= NextKey(NextKey(k_next))) return false;
    const AVIndexEntry* key = avformat_index_get_entry(s_.st, k);
    if (open_) {
      if (Result<> ok = Drain(); !ok) return std::unexpected(ok.error());
    }
    if (av_seek_frame(s_.fmt, s_.st->index, key->timestamp, AVSEEK_FLAG_BACKWARD) < 0) return false;
    ++report_.seeks;
    eof_ = false;
    pending_.reset();
    seen_.clear();
    rebase_ = true;
    return true;
  }

  // The first key frame entry after entry k, or the entry count.
  int NextKey(int k) const {
    const int entries = avformat_index_get_entries_count(s_.st);
    for (int i = k + 1; i < entries; ++i) {
      if (avformat_index_get_entry(s_.st, i)->flags & AVINDEX_KEYFRAME) return i;
    }
    return entries;
  }

  // Sends g's packets until every time that g and next's leading frames
  // hold has been sent for; the last group whole, and drained. The frames
  // still in the decoder come out with the next group's, unless next's
  // leading frames refer to the packets left unsent: then it is drained.
  Result<> Decode(const Group& g, const Group* next) {
    if (!open_ && dirty_) avcodec_flush_buffers(s_.dec);
    dirty_ = true;
    open_ = true;
    for (const Packet& p : g.packets) {
      if (next != nullptr && !Needed(g, next)) {
        s_.dec->skip_frame = AVDISCARD_DEFAULT;
        return next->leading != INT64_MIN ? Drain() : Result<>{};
      }
      // A frame that is not handed out need not be decoded at all unless
      // another frame refers to it.
      const bool wanted = untimed_ || Wanted(*p);
      s_.dec->skip_frame = wanted ? AVDISCARD_DEFAULT : AVDISCARD_NONREF;
      if (Result<> ok = Send(p.get()); !ok) return ok;
    }
    s_.dec->skip_frame = AVDISCARD_DEFAULT;
    if (next == nullptr) return Drain();
    return {};
  }

  // The frames still in the decoder.
  Result<> Drain() {
    open_ = false;
    return Send(nullptr);
  }

  Result<> Send(const AVPacket* p) {
    for (;;) {
      const int sent = avcodec_send_packet(s_.dec, p);
      if (sent < 0 && sent != AVERROR(EAGAIN)) {
        if (p != nullptr) ++report_.damaged;
        if (sent == AVERROR_EOF) return {};
      }
      if (Result<> ok = Receive(); !ok) return ok;
      if (sent != AVERROR(EAGAIN)) return {};
    }
  }

  int64_t NumberOf(int64_t ts) const {
    return base_ + (std::lower_bound(seen_.begin(), seen_.end(), ts) - seen_.begin());
  }

  Result<> Receive() {
    if (!frame_) frame_.reset(av_frame_alloc());
    for (;;) {
      const int got = avcodec_receive_frame(s_.dec, frame_.get());
      if (got == AVERROR(EAGAIN) || got == AVERROR_EOF) return {};
      if (got < 0) {
        ++report_.damaged;
        return {};
      }
      ++report_.decoded;
      if (frame_->flags & AV_FRAME_FLAG_CORRUPT) ++report_.damaged;
      int64_t ts = FrameTime(*frame_);
      int64_t number = 0;
      if (untimed_) {
        // Every frame decoded in order: counted, and timed by the rate.
        number = report_.decoded - 1;
        ts = start_ +
             static_cast<int64_t>(std::llround(static_cast<double>(number) / s_.facts.frame_rate /
                                               av_q2d(s_.st->time_base)));
      } else if (ts == AV_NOPTS_VALUE) {
        av_frame_unref(frame_.get());
        continue;
      } else {
        number = NumberOf(ts);
      }
      bool take = wanted_ >= 0 && !found_ && number == wanted_;
      while (HasTarget() && ts >= targets_[next_]) {
        take = true;
        ++next_;
      }
      if (take) {
        if (Result<> ok = Emit(*frame_, number, ts); !ok) return ok;
        found_ = wanted_ >= 0 && emitted_ == wanted_;
      }
      if (number > last_number_) {  // the latest frame so far: maybe the last
        if (!last_) last_.reset(av_frame_alloc());
        av_frame_unref(last_.get());
        if (av_frame_ref(last_.get(), frame_.get()) < 0) return Fail("out of memory");
        last_number_ = number;
        last_time_ = ts;
      }
      av_frame_unref(frame_.get());
    }
  }

  static int64_t FrameTime(const AVFrame& f) {
    return f.best_effort_timestamp != AV_NOPTS_VALUE ? f.best_effort_timestamp : f.pts;
  }

  // Queues f for the sink, unless its size is out of range or its number
  // does not follow the last one queued (times that run backwards in a
  // damaged stream): then it counts as damage.
  Result<> Emit(const AVFrame& f, int64_t number, int64_t ts) {
    if (f.width <= 0 || f.height <= 0 || int64_t{f.width} * f.height > kMaxFramePixels ||
        number <= emitted_) {
      ++report_.damaged;
      return {};
    }
    if (Result<> ok = emitter_.Push(f, number, ts); !ok) return ok;
    emitted_ = number;
    return {};
  }

  Clip::State& s_;
  SampleReport report_;
  std::vector<double> times_;
  std::vector<int64_t> targets_;  // times_ in stream time
  size_t next_ = 0;               // the first target without its frame
  std::vector<bool> sent_;        // per target: its frame's packet has been sent
  size_t unsent_ = 0;             // the first target not sent for (next_ <= unsent_)
  int64_t start_ = 0;             // the stream's first time
  Packet pending_;                // the next group's key frame, read ahead
  bool eof_ = false;              // the stream has no more packets
  std::vector<int64_t> seen_;     // the times of the packets read, sorted
  bool untimed_ = false;          // some packet has no presentation time
  int64_t base_ = 0;              // frames before the packets of seen_
  bool rebase_ = false;           // base_ waits for the first packet after a jump
  bool open_ = false;             // the decoder holds the last group's frames, undrained
  bool dirty_ = false;            // the decoder has seen packets since its last flush
  Frame frame_, last_;
  int64_t last_number_ = -1;
  int64_t last_time_ = 0;
  int64_t emitted_ = -1;      // the number of the last frame queued
  int64_t wanted_;            // the one frame looked for; -1: the plan's
  bool sent_wanted_ = false;  // its packet has been sent
  bool found_ = false;        // the frame went to the sink
  bool started_ = false;      // the first packet set the start and the targets
  Emitter emitter_;           // last: its thread ends before the members above go
};

}  // namespace

Result<SampleReport> Clip::Sample(const FrameSink& sink) { return Sampler(*s_, sink).Run(); }

Result<> Clip::DecodeFrame(int64_t number, const FrameSink& sink) {
  if (number < 0) return Fail("no frame " + std::to_string(number));
  Result<SampleReport> report = Sampler(*s_, sink, number).Run();
  if (!report) return std::unexpected(report.error());
  return {};
}

}  // namespace velt::video
