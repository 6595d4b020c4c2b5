// The fused path from decoded rows to the two 910 x 512 planes: each source
// row of the box is converted to red and green, box-filtered horizontally at
// once into a small ring of 910-wide rows, and each output row is made as
// soon as its source rows are in the ring. The box-size planes are never
// materialised. Same bytes as Resize(BoxPlanes(...)); no shared state.
#include <algorithm>
#include <cstring>
#include <span>

#include "prep/prep_internal.h"
#include "prep/simd.h"

namespace velt::prep {
namespace {

constexpr int32_t kHalf = int32_t{1} << 21;  // rounds half up before the shift
constexpr int kShift = 22;
// Intermediate and output rows are computed kMidWidth wide (whole 16- and
// 32-byte vectors); columns from kFrameWidth on are empty and never copied.
constexpr int64_t kMidWidth = 928;
// Converted source rows carry at least this much slack, so that loads of
// whole vectors that start inside the row never leave the buffer.
constexpr int64_t kRowSlack = 32;

// One output sample from its window's sum. The result never exceeds 255
// (the weights of a window add up to 2^22 plus at most half a unit each),
// and the sum times the weight stays below 2^31.
inline uint8_t FilterOne(int32_t sum, int32_t w) {
  return static_cast<uint8_t>(std::min<int32_t>((kHalf + w * sum) >> kShift, 255));
}

// The horizontal pass without vector instructions: each window is summed as
// whole 8-byte words, masked to the run and added up inside the word, so
// every output costs the same few operations and no branch depends on its
// length.
struct WordTables {
  int64_t words = 1;           // 8-byte words per window, the same for all
  std::vector<uint64_t> mask;  // words per output: 0xFF for the run's bytes
};

WordTables MakeWordTables(const std::vector<BoxRun>& runs) {
  WordTables t;
  int32_t longest = 0;
  for (const BoxRun& r : runs) longest = std::max(longest, r.n);
  t.words = std::max<int64_t>(1, (longest + 7) / 8);
  t.mask.assign(runs.size() * t.words, 0);
  for (size_t x = 0; x < runs.size(); ++x) {
    uint8_t bytes[8];
    for (int64_t w = 0; w < t.words; ++w) {
      for (int k = 0; k < 8; ++k) bytes[k] = w * 8 + k < runs[x].n ? 0xFF : 0;
      std::memcpy(&t.mask[x * t.words + w], bytes, 8);  // in memory order, whatever the endianness
    }
  }
  return t;
}

// The sum of the eight bytes of v (at most 2040).
inline uint32_t ByteSum(uint64_t v) {
  constexpr uint64_t kLow = 0x00FF00FF00FF00FFull;
  uint64_t pairs = (v & kLow) + ((v >> 8) & kLow);                      // four 16-bit sums
  return static_cast<uint32_t>((pairs * 0x0001000100010001ull) >> 48);  // added in the top
}

// kWords > 0: that many words per window; 0: t.words of them.
template <int64_t kWords>
void HorizontalPortable(const uint8_t* row, const std::vector<BoxRun>& runs, const WordTables& t,
                        uint8_t* mid) {
  const int64_t words = kWords > 0 ? kWords : t.words;
  for (size_t x = 0; x < runs.size(); ++x) {
    const uint8_t* p = row + runs[x].first;
    const uint64_t* mask = t.mask.data() + x * words;
    uint32_t sum = 0;
    for (int64_t w = 0; w < words; ++w) {
      uint64_t v;
      std::memcpy(&v, p + 8 * w, 8);
      sum += ByteSum(v & mask[w]);
    }
    mid[x] = FilterOne(static_cast<int32_t>(sum), runs[x].w);
  }
}

void VerticalPortable(const uint8_t* const* rows, int32_t n, int32_t w, uint8_t* __restrict out) {
  for (int64_t x = 0; x < kMidWidth; x += 16) {
    int32_t sum[16] = {};
    for (int32_t k = 0; k < n; ++k) {
      const uint8_t* __restrict row = rows[k] + x;
      for (int j = 0; j < 16; ++j) sum[j] += row[j];
    }
    for (int j = 0; j < 16; ++j) out[x + j] = FilterOne(sum[j], w);
  }
}

#ifdef VELT_X86
// The vector passes scale window sums in 16-bit lanes, exactly: with w =
// 65536 wh + wl, (2^21 + w s) >> 22 = (wh s + ((wl s) >> 16) + 32) >> 6,
// since 2^21 passes the low half whole and the low half's rest stays below
// 2^16 <= 2^22 / 64. For a window of n samples of at most 255 the sum in
// the brackets stays below 16321 + 255 n + 32, which fits 16 bits for n up
// to this many rows.
constexpr int kMaxRows16 = 128;

// The window sums s (16-bit lanes) scaled by their weights (high and low
// halves in 16-bit lanes) and rounded as FilterOne does.
VELT_AVX2_INLINE __m256i Scale16(__m256i s, __m256i high, __m256i low) {
  __m256i h = _mm256_add_epi16(_mm256_mullo_epi16(high, s), _mm256_mulhi_epu16(low, s));
  return _mm256_srli_epi16(_mm256_add_epi16(h, _mm256_set1_epi16(32)), 6);
}

// The vector horizontal passes work in blocks of outputs, split into
// groups of neighbours (pairs or quads) whose windows all lie within 16
// bytes from the group's first sample. One unaligned load per group, a byte
// shuffle that moves each output's window into its own slot of the lane
// (zeros elsewhere), and a horizontal add of each slot give the sums.
struct LaneTables {
  bool usable = false;
  // Per group, in the order the kernel loads them: where its 16 bytes begin,
  // and 16 shuffle indexes, 0x80 for zero.
  std::vector<int32_t> start;
  std::vector<uint8_t> select;
  // The halves of the weights, per block in the lane order of the sums.
  std::vector<uint16_t> high, low;
};

// How a kernel lays out a block: its outputs, the outputs of a group, the
// order in which it loads the block's groups, and which output each lane
// of its products holds.
struct LaneLayout {
  int block = 16;
  int group = 2;
  std::span<const int> groups;
  std::span<const int> order;
};

// The pair kernel's sums: after the sums of pairs (0, 1) | (2, 3) are
// combined with (4, 5) | (6, 7) shifted up 32 bits, its 32-bit lanes hold
// outputs 0, 4, 1, 5 | 2, 6, 3, 7, those of pairs 4 to 7 outputs 8 and on
// in the same way; packed to 16 bits, the lanes hold these outputs.
constexpr int kPairGroups[8] = {0, 1, 2, 3, 4, 5, 6, 7};
constexpr int kPairOrder[16] = {0, 4, 1, 5, 8, 12, 9, 13, 2, 6, 3, 7, 10, 14, 11, 15};
// The quad kernel loads quads h and h + 4 of a block of 32 into the two
// lanes of its h-th vector; packing the sums of vectors 0 and 1, then of 2
// and 3, to 16 bits leaves these outputs in their lanes, and packing both
// to bytes puts the block in order.
constexpr int kQuadGroups[8] = {0, 4, 1, 5, 2, 6, 3, 7};
constexpr int kQuadOrder[32] = {0, 1, 2,  3,  4,  5,  6,  7,  16, 17, 18, 19, 20, 21, 22, 23,
                                8, 9, 10, 11, 12, 13, 14, 15, 24, 25, 26, 27, 28, 29, 30, 31};

// Tables for groups of layout.group outputs with 16 / group bytes each; not
// usable when some window is longer than its slot or a group spans more
// than 16 bytes.
LaneTables MakeLaneTables(const std::vector<BoxRun>& runs, const LaneLayout& layout) {
  LaneTables t;
  const int group = layout.group, slot = 16 / group;
  const size_t blocks = runs.size() / layout.block;
  const size_t per_block = layout.block / group;
  t.start.assign(blocks * per_block, 0);
  t.select.assign(blocks * per_block * 16, 0x80);
  for (size_t g = 0; g < blocks * per_block; ++g) {
    // Stored group g is group `source` of the outputs.
    const size_t source = g / per_block * per_block + layout.groups[g % per_block];
    const BoxRun* r = runs.data() + source * group;
    int64_t first = -1;
    for (int j = 0; j < group; ++j) {
      if (r[j].n > slot) return t;
      if (r[j].n > 0 && (first < 0 || r[j].first < first)) first = r[j].first;
    }
    if (first < 0) first = 0;  // no samples at all: any in-row start
    for (int j = 0; j < group; ++j) {
      if (r[j].n == 0) continue;
      if (r[j].first - first + r[j].n > 16) return t;
      for (int32_t k = 0; k < r[j].n; ++k) {
        t.select[g * 16 + static_cast<size_t>(j) * static_cast<size_t>(slot) +
                 static_cast<size_t>(k)] = static_cast<uint8_t>(r[j].first - first + k);
      }
    }
    t.start[g] = static_cast<int32_t>(first);
  }
  for (size_t b = 0; b < blocks; ++b) {
    for (int s = 0; s < layout.block; ++s) {
      const int32_t w = runs[b * layout.block + layout.order[s]].w;
      t.high.push_back(static_cast<uint16_t>(w >> 16));
      t.low.push_back(static_cast<uint16_t>(w & 0xFFFF));
    }
  }
  t.usable = true;
  return t;
}

// The window sums of two pairs, one per 128-bit lane, each in the low 16
// bits of a 64-bit lane.
VELT_AVX2_INLINE __m256i PairSums(const uint8_t* row, const int32_t* start, const uint8_t* sel) {
  __m256i v =
      _mm256_castsi128_si256(_mm_loadu_si128(reinterpret_cast<const __m128i*>(row + start[0])));
  v = _mm256_inserti128_si256(v, _mm_loadu_si128(reinterpret_cast<const __m128i*>(row + start[1])),
                              1);
  v = _mm256_shuffle_epi8(v, _mm256_loadu_si256(reinterpret_cast<const __m256i*>(sel)));
  return _mm256_sad_epu8(v, _mm256_setzero_si256());
}

// Windows of up to 8 samples, two outputs per 128-bit lane.
VELT_AVX2 void HorizontalPairs(const uint8_t* row, const LaneTables& t, uint8_t* mid) {
  const __m256i zero = _mm256_setzero_si256();
  // Where output i of the block sits after the products are packed to bytes.
  const __m128i order = _mm_setr_epi8(0, 2, 8, 10, 1, 3, 9, 11, 4, 6, 12, 14, 5, 7, 13, 15);
  const size_t blocks = t.high.size() / 16;
  for (size_t b = 0; b < blocks; ++b) {
    const int32_t* start = t.start.data() + b * 8;
    const uint8_t* sel =
        t.select.data() + static_cast<std::ptrdiff_t>(b * 128);  // 8 pairs of 16 bytes
    __m256i lo = _mm256_or_si256(PairSums(row, start, sel),
                                 _mm256_slli_epi64(PairSums(row, start + 2, sel + 32), 32));
    __m256i hi = _mm256_or_si256(PairSums(row, start + 4, sel + 64),
                                 _mm256_slli_epi64(PairSums(row, start + 6, sel + 96), 32));
    // Sums of at most 2040 pack exactly; lanes hold outputs in kPairOrder.
    __m256i scaled =
        Scale16(_mm256_packs_epi32(lo, hi),
                _mm256_loadu_si256(reinterpret_cast<const __m256i*>(t.high.data() + b * 16)),
                _mm256_loadu_si256(reinterpret_cast<const __m256i*>(t.low.data() + b * 16)));
    __m256i bytes = _mm256_packus_epi16(scaled, zero);
    __m128i v =
        _mm_unpacklo_epi64(_mm256_castsi256_si128(bytes), _mm256_extracti128_si256(bytes, 1));
    _mm_storeu_si128(reinterpret_cast<__m128i*>(mid + b * 16), _mm_shuffle_epi8(v, order));
  }
}

// Windows of up to 4 samples, in blocks of 32 outputs, four per 128-bit
// lane: the shuffled bytes are added in pairs to 16 bits and the pairs to
// 32 bits, which leaves each output's sum in its own 32-bit lane; the sums
// are packed to 16 bits, scaled there and packed to bytes in output order.
VELT_AVX2 void HorizontalQuads(const uint8_t* row, const LaneTables& t, uint8_t* mid) {
  const __m256i ones8 = _mm256_set1_epi8(1);
  const __m256i ones16 = _mm256_set1_epi16(1);
  const size_t blocks = t.high.size() / 32;
  for (size_t b = 0; b < blocks; ++b) {
    const int32_t* start = t.start.data() + b * 8;
    const uint8_t* sel = t.select.data() + b * 128;  // 8 quads of 16 bytes
    __m256i sum[4];
    for (size_t h = 0; h < 4; ++h) {
      __m256i v = _mm256_castsi128_si256(
          _mm_loadu_si128(reinterpret_cast<const __m128i*>(row + start[2 * h])));
      v = _mm256_inserti128_si256(
          v, _mm_loadu_si128(reinterpret_cast<const __m128i*>(row + start[2 * h + 1])), 1);
      v = _mm256_shuffle_epi8(v,
                              _mm256_loadu_si256(reinterpret_cast<const __m256i*>(sel + 32 * h)));
      sum[h] = _mm256_madd_epi16(_mm256_maddubs_epi16(v, ones8), ones16);
    }
    // Sums of at most 1020 pack exactly.
    const auto* high = reinterpret_cast<const __m256i*>(t.high.data() + b * 32);
    const auto* low = reinterpret_cast<const __m256i*>(t.low.data() + b * 32);
    __m256i a = Scale16(_mm256_packs_epi32(sum[0], sum[1]), _mm256_loadu_si256(high),
                        _mm256_loadu_si256(low));
    __m256i c = Scale16(_mm256_packs_epi32(sum[2], sum[3]), _mm256_loadu_si256(high + 1),
                        _mm256_loadu_si256(low + 1));
    _mm256_storeu_si256(reinterpret_cast<__m256i*>(mid + b * 32), _mm256_packus_epi16(a, c));
  }
}

// n rows added up in 16-bit lanes, 32 outputs at a time. REQUIRES: n <=
// kMaxRows16.
VELT_AVX2 void VerticalAvx2(const uint8_t* const* rows, int32_t n, int32_t w, uint8_t* out) {
  const __m256i zero = _mm256_setzero_si256();
  const __m256i high = _mm256_set1_epi16(static_cast<int16_t>(w >> 16));
  const __m256i low = _mm256_set1_epi16(static_cast<int16_t>(w & 0xFFFF));
  static_assert(kMidWidth % 32 == 0);
  for (int64_t x = 0; x < kMidWidth; x += 32) {
    __m256i sum_lo = zero, sum_hi = zero;
    for (int32_t k = 0; k < n; ++k) {
      __m256i v = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(rows[k] + x));
      sum_lo = _mm256_add_epi16(sum_lo, _mm256_unpacklo_epi8(v, zero));
      sum_hi = _mm256_add_epi16(sum_hi, _mm256_unpackhi_epi8(v, zero));
    }
    // Packing undoes the unpacking, lane by lane.
    __m256i bytes = _mm256_packus_epi16(Scale16(sum_lo, high, low), Scale16(sum_hi, high, low));
    _mm256_storeu_si256(reinterpret_cast<__m256i*>(out + x), bytes);
  }
}
#endif

}  // namespace

struct FrameResizer::State {
  Box box;
  // A gray picture's red and green are the same: filtered once, stored twice.
  bool gray = false;
  int plane_count = 2;
  Simd simd = Simd::kPortable;
  uint8_t* plane[2] = {nullptr, nullptr};
  std::vector<BoxRun> columns, rows;
  WordTables words;
#ifdef VELT_X86
  // The horizontal kernel: quads where every window fits 4 bytes, else pairs
  // where it fits 8, else the portable one.
  enum class Horizontal { kPortable, kPairs, kQuads } horizontal = Horizontal::kPortable;
  LaneTables lanes;
  bool vertical_vec = false;
#endif
  std::vector<uint8_t> source;  // one converted row of each plane, with slack
  uint8_t* source_row[2] = {nullptr, nullptr};
  // The filtered rows of each plane, row y of the box in slot y % depth: an
  // output row is made as soon as its window's last row is in, so the ring
  // needs only the tallest window's rows.
  std::vector<uint8_t> ring;
  int64_t depth = 1;
  int64_t added = 0;  // box rows added so far
  int64_t next = 0;   // the next output row to make
  std::vector<const uint8_t*> window;
  uint8_t out_row[kMidWidth];

  uint8_t* Slot(int p, int64_t y) { return ring.data() + (p * depth + y % depth) * kMidWidth; }

  void FilterRow(int p, uint8_t* mid) {
#ifdef VELT_X86
    if (horizontal == Horizontal::kQuads) return HorizontalQuads(source_row[p], lanes, mid);
    if (horizontal == Horizontal::kPairs) return HorizontalPairs(source_row[p], lanes, mid);
#endif
    if (words.words == 1) {  // windows of up to 8 samples: most pictures
      HorizontalPortable<1>(source_row[p], columns, words, mid);
    } else {
      HorizontalPortable<0>(source_row[p], columns, words, mid);
    }
  }

  // Every output row whose window lies within the rows added so far.
  void EmitReady() {
    for (; next < model::kFrameHeight && rows[next].first + rows[next].n <= added; ++next) {
      const BoxRun& run = rows[next];
      for (int p = 0; p < plane_count; ++p) {
        for (int32_t k = 0; k < run.n; ++k) window[k] = Slot(p, run.first + k);
        // A row is made kMidWidth wide straight into its plane, over the
        // start of the next row, which is made after it; the last row, with
        // no row after it in its plane, goes through out_row.
        const bool last = next + 1 == model::kFrameHeight;
        uint8_t* dst = last ? out_row : plane[p] + next * model::kFrameWidth;
#ifdef VELT_X86
        if (vertical_vec) {
          VerticalAvx2(window.data(), run.n, run.w, dst);
        } else
#endif
        {
          VerticalPortable(window.data(), run.n, run.w, dst);
        }
        if (last) std::memcpy(plane[p] + next * model::kFrameWidth, out_row, model::kFrameWidth);
      }
      if (gray) {
        std::memcpy(plane[1] + next * model::kFrameWidth, plane[0] + next * model::kFrameWidth,
                    model::kFrameWidth);
      }
    }
  }
};

FrameResizer::FrameResizer(const Box& box, Picture::Kind kind, Simd simd, uint8_t* red,
                           uint8_t* green)
    : s_(std::make_unique<State>()) {
  State& s = *s_;
  const int64_t bw = box.x1 - box.x0, bh = box.y1 - box.y0;
  s.box = box;
  s.gray = kind == Picture::Kind::kGray;
  s.plane_count = s.gray ? 1 : 2;
  s.simd = simd;
  s.plane[0] = red;
  s.plane[1] = green;
  s.columns = BoxRuns(bw, model::kFrameWidth);
  s.columns.resize(kMidWidth);
  s.rows = BoxRuns(bh, model::kFrameHeight);
  s.words = MakeWordTables(s.columns);
  int32_t tallest = 0;
  for (const BoxRun& r : s.rows) tallest = std::max(tallest, r.n);
#ifdef VELT_X86
  if (simd == Simd::kAvx2) {
    s.lanes = MakeLaneTables(s.columns, LaneLayout{32, 4, kQuadGroups, kQuadOrder});
    s.horizontal = State::Horizontal::kQuads;
    if (!s.lanes.usable) {
      s.lanes = MakeLaneTables(s.columns, LaneLayout{16, 2, kPairGroups, kPairOrder});
      s.horizontal = State::Horizontal::kPairs;
    }
    if (!s.lanes.usable) s.horizontal = State::Horizontal::kPortable;
  }
  s.vertical_vec = simd == Simd::kAvx2 && tallest <= kMaxRows16;
#endif
  const int64_t slack = std::max(kRowSlack, 8 * s.words.words);
  s.source.assign(2 * (bw + slack), 0);
  s.source_row[0] = s.source.data();
  s.source_row[1] = s.source.data() + bw + slack;
  s.depth = std::max<int64_t>(tallest, 1);
  s.ring.assign(s.plane_count * s.depth * kMidWidth, 0);
  s.window.resize(s.depth);
  s.EmitReady();  // rows of empty windows at the top
}

FrameResizer::~FrameResizer() = default;

void FrameResizer::AddRow(const Picture& pic, int64_t row) {
  State& s = *s_;
  const int64_t y = s.added;
  // A row that no window reads (windows only move down) is skipped.
  if (s.next < model::kFrameHeight && y >= s.rows[s.next].first) {
    if (s.gray) {
      std::memcpy(s.source_row[0], pic.plane[0] + row * pic.stride[0] + s.box.x0,
                  s.box.x1 - s.box.x0);
    } else {
      RowRg(pic, s.box, row, s.source_row[0], s.source_row[1], s.simd);
    }
    for (int p = 0; p < s.plane_count; ++p) s.FilterRow(p, s.Slot(p, y));
  }
  ++s.added;
  s.EmitReady();
}

void ResizePlanesWith(const Picture& pic, const Box& box, uint8_t* red, uint8_t* green, Simd simd) {
  FrameResizer resizer(box, pic.kind, simd, red, green);
  for (int64_t y = box.y0; y < box.y1; ++y) resizer.AddRow(pic, y);
}

void ResizePlanes(const Picture& pic, const Box& box, uint8_t* red, uint8_t* green) {
  ResizePlanesWith(pic, box, red, green, DetectSimd());
}

}  // namespace velt::prep
