// needed_decode: the yardstick for velt's clip stage. It decodes, with
// libavcodec alone, only the frames that sampling at RATE frames a second
// needs: the first frame at or after each time of video::PlanSamples and
// the last frame, and the reference frames they are decoded from. It knows
// every frame's presentation time beforehand (an untimed first pass reads
// the packets), so it never reads a packet in vain: within a group of
// pictures it sends packets up to the last one it needs, with the others
// that no frame refers to discarded in the decoder (skip_frame
// AVDISCARD_NONREF, set packet by packet); a group with no needed frame is
// read past, or jumped over through the container's index when more than
// one lies between. The decoder is never drained nor flushed between
// groups (the groups must be closed, as x264's are by default: a needed
// frame shown before its group's key frame stops it). The timed pass opens
// the clip as velt does and ends with the decoder drained. One process, one
// clip at a time; single-threaded apart from the decoder's own threads.
//
//   needed_decode CLIP RATE THREADS [REPS]
//
// Prints one line: "seconds S decoded D needed N seeks K", S the median
// round's wall time, D the frames the decoder made, N the needed frames
// (each checked to come out of the decoder). Exits 1 naming what failed.
#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <set>
#include <string>
#include <vector>

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libavutil/avutil.h>
}

#include "video/sampling.h"

namespace {

[[noreturn]] void Die(const std::string& what) {
  std::fprintf(stderr, "needed_decode: %s\n", what.c_str());
  std::exit(1);
}

struct Input {
  AVFormatContext* fmt = nullptr;
  AVStream* st = nullptr;
  const AVCodec* codec = nullptr;
  explicit Input(const char* path) {
    if (avformat_open_input(&fmt, path, nullptr, nullptr) < 0) Die("cannot open " + std::string(path));
    if (avformat_find_stream_info(fmt, nullptr) < 0) Die("no stream info");
    const int index = av_find_best_stream(fmt, AVMEDIA_TYPE_VIDEO, -1, -1, &codec, 0);
    if (index < 0 || codec == nullptr) Die("no decodable video stream");
    st = fmt->streams[index];
  }
  ~Input() { avformat_close_input(&fmt); }
};

// One packet of the video stream, as the first pass saw it.
struct Entry {
  int64_t pts = 0, dts = 0;
  int group = 0;  // its group of pictures, counted from 0
  bool needed = false;
};

// What to decode: each packet in decoding order, and per group the index
// of its first packet and one past its last needed packet (0: none).
struct Plan {
  std::vector<Entry> packets;
  std::vector<size_t> group_start, group_end;
  std::set<int64_t> needed_pts;
};

Plan MakePlan(const char* path, double rate) {
  Input in(path);
  Plan plan;
  AVPacket* p = av_packet_alloc();
  int group = -1;
  while (av_read_frame(in.fmt, p) >= 0) {
    if (p->stream_index == in.st->index && !(p->flags & AV_PKT_FLAG_DISCARD)) {
      if (p->pts == AV_NOPTS_VALUE) Die("a packet without a presentation time");
      if ((p->flags & AV_PKT_FLAG_KEY) || group < 0) {
        ++group;
        plan.group_start.push_back(plan.packets.size());
        plan.group_end.push_back(0);
      }
      plan.packets.push_back({p->pts, p->dts, group, false});
    }
    av_packet_unref(p);
  }
  av_packet_free(&p);
  if (plan.packets.empty()) Die("no packets");

  std::vector<int64_t> sorted;
  for (const Entry& e : plan.packets) sorted.push_back(e.pts);
  std::sort(sorted.begin(), sorted.end());
  // The targets as velt computes them: the plan's times in stream time.
  double duration = 0;
  if (in.st->duration != AV_NOPTS_VALUE && in.st->duration > 0) {
    duration = static_cast<double>(in.st->duration) * av_q2d(in.st->time_base);
  } else if (in.fmt->duration != AV_NOPTS_VALUE && in.fmt->duration > 0) {
    duration = static_cast<double>(in.fmt->duration) / AV_TIME_BASE;
  }
  const int64_t start = in.st->start_time != AV_NOPTS_VALUE ? in.st->start_time : sorted.front();
  const double per_second = av_q2d(av_inv_q(in.st->time_base));
  for (double t : velt::video::PlanSamples(duration, rate).times) {
    const int64_t target = start + static_cast<int64_t>(std::ceil(t * per_second - 1e-6));
    auto it = std::lower_bound(sorted.begin(), sorted.end(), target);
    if (it != sorted.end()) plan.needed_pts.insert(*it);
  }
  plan.needed_pts.insert(sorted.back());

  for (size_t i = 0; i < plan.packets.size(); ++i) {
    Entry& e = plan.packets[i];
    if (!plan.needed_pts.contains(e.pts)) continue;
    e.needed = true;
    const auto g = static_cast<size_t>(e.group);
    if (e.pts < plan.packets[plan.group_start[g]].pts) Die("an open group of pictures");
    plan.group_end[g] = i + 1;
  }
  return plan;
}

struct Round {
  double seconds = 0;
  int64_t decoded = 0, seeks = 0;
};

Round Decode(const char* path, const Plan& plan, int threads) {
  const auto began = std::chrono::steady_clock::now();
  Input in(path);
  AVCodecContext* dec = avcodec_alloc_context3(in.codec);
  if (dec == nullptr || avcodec_parameters_to_context(dec, in.st->codecpar) < 0) Die("decoder");
  dec->pkt_timebase = in.st->time_base;
  dec->thread_count = threads;
  dec->thread_type = FF_THREAD_FRAME | FF_THREAD_SLICE;
  if (avcodec_open2(dec, in.codec, nullptr) < 0) Die("cannot open the decoder");

  Round round;
  std::set<int64_t> missing = plan.needed_pts;
  AVFrame* frame = av_frame_alloc();
  auto receive = [&] {
    while (avcodec_receive_frame(dec, frame) == 0) {
      ++round.decoded;
      missing.erase(frame->best_effort_timestamp);
      av_frame_unref(frame);
    }
  };
  auto send = [&](const AVPacket* p) {
    for (;;) {
      const int sent = avcodec_send_packet(dec, p);
      receive();
      if (sent != AVERROR(EAGAIN)) return;
    }
  };

  AVPacket* p = av_packet_alloc();
  size_t read = 0;      // the packets of the stream read so far
  bool landing = false;  // after a jump: packets before first are passed
  const int groups = static_cast<int>(plan.group_start.size());
  for (int g = 0; g < groups; ++g) {
    if (plan.group_end[static_cast<size_t>(g)] == 0) continue;
    const size_t first = plan.group_start[static_cast<size_t>(g)];
    const int at = read < plan.packets.size() ? plan.packets[read].group : groups;
    if (g > at + 1) {  // more than one group to pass: jump
      if (av_seek_frame(in.fmt, in.st->index, plan.packets[first].dts, AVSEEK_FLAG_BACKWARD) < 0) {
        Die("seek");
      }
      ++round.seeks;
      read = first;
      landing = true;  // the demuxer may land on an earlier key frame
    }
    while (read < plan.group_end[static_cast<size_t>(g)]) {
      if (av_read_frame(in.fmt, p) < 0) Die("the stream ended early");
      if (p->stream_index != in.st->index || (p->flags & AV_PKT_FLAG_DISCARD)) {
        av_packet_unref(p);
        continue;
      }
      if (landing && p->pts != plan.packets[first].pts) {
        av_packet_unref(p);
        continue;
      }
      landing = false;
      if (p->pts != plan.packets[read].pts) Die("the second pass read another stream");
      if (read >= first) {
        dec->skip_frame =
            plan.packets[read].needed ? AVDISCARD_DEFAULT : AVDISCARD_NONREF;
        send(p);
      }
      ++read;
      av_packet_unref(p);
    }
  }
  send(nullptr);
  av_packet_free(&p);
  av_frame_free(&frame);
  avcodec_free_context(&dec);
  round.seconds =
      std::chrono::duration<double>(std::chrono::steady_clock::now() - began).count();
  if (!missing.empty()) Die(std::to_string(missing.size()) + " needed frames not decoded");
  return round;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 4) {
    std::fprintf(stderr, "usage: needed_decode CLIP RATE THREADS [REPS]\n");
    return 2;
  }
  av_log_set_level(AV_LOG_QUIET);
  const double rate = std::atof(argv[2]);
  const int threads = std::atoi(argv[3]);
  const int reps = argc > 4 ? std::atoi(argv[4]) : 3;
  if (!(rate > 0) || threads < 0 || reps < 1) Die("bad arguments");
  const Plan plan = MakePlan(argv[1], rate);
  std::vector<double> seconds;
  Round last;
  for (int r = 0; r < reps; ++r) {
    last = Decode(argv[1], plan, threads);
    seconds.push_back(last.seconds);
  }
  std::sort(seconds.begin(), seconds.end());
  std::printf("seconds %.3f decoded %lld needed %zu seeks %lld\n", seconds[seconds.size() / 2],
              static_cast<long long>(last.decoded), plan.needed_pts.size(),
              static_cast<long long>(last.seeks));
  return 0;
}
