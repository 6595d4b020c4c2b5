// libjpeg-turbo's raw-data decoding in a plain thread loop. libjpeg reports
// errors through a callback that must not return; here it jumps back to the
// decode call, which then destroys the decompressor.
#include "bench/raw_decode.h"

#include <algorithm>
#include <atomic>
#include <csetjmp>
#include <cstdio>
#include <thread>

#include <jpeglib.h>

#include "base/os.h"
#include "prep/prep.h"

namespace velt::bench {
namespace {

// mgr has to stay the first member: libjpeg hands OnError a pointer to it, and the cast back to
// ErrorJump relies on both having the same address.
struct ErrorJump {
  jpeg_error_mgr mgr;
  std::jmp_buf back;
  char message[JMSG_LENGTH_MAX];
};

void OnError(j_common_ptr c) {
  auto* e = reinterpret_cast<ErrorJump*>(c->err);
  (*c->err->format_message)(c, e->message);
  // The text is already in e->message, so message() can still read it after the jump.
  std::longjmp(e->back, 1);
}

// One thread's decompressor and plane buffers, kept across files.
class RawDecoder {
 public:
  RawDecoder() {
    c_.err = jpeg_std_error(&err_.mgr);
    err_.mgr.error_exit = OnError;
    jpeg_create_decompress(&c_);
  }
  ~RawDecoder() { jpeg_destroy_decompress(&c_); }
  // c_.err points into this object's own err_, so a copy would report its errors through the
  // original.
  RawDecoder(const RawDecoder&) = delete;
  RawDecoder& operator=(const RawDecoder&) = delete;

  // Decodes one file to its planes; false with message() on failure.
  bool Decode(const std::string& data) {
    // Nothing with a destructor lives between setjmp and a longjmp to it.
    if (setjmp(err_.back)) {
      // Drops the failed picture's state but keeps the decompressor, so the next file can start on
      // the same c_.
      jpeg_abort_decompress(&c_);
      return false;
    }
    jpeg_mem_src(&c_, reinterpret_cast<const unsigned char*>(data.data()), data.size());
    jpeg_read_header(&c_, TRUE);
    // jpeg_read_header resets the output settings to defaults, so these two come after it and
    // before jpeg_start_decompress.
    c_.raw_data_out = TRUE;
    c_.out_color_space = c_.jpeg_color_space;
    jpeg_start_decompress(&c_);
    const int n = c_.num_components;
    // Raw output comes in whole MCUs, so the width is rounded up: 1918 pixels at a largest factor
    // of 2 give (1918 + 15) / 16 = 120 columns, hence a stride of 1920 at factor 2 and 960 at
    // factor 1.
    const size_t mcu_cols =
        (c_.image_width + c_.max_h_samp_factor * 8u - 1) / (c_.max_h_samp_factor * 8u);
    size_t stride[MAX_COMPONENTS];
    for (int ci = 0; ci < n; ++ci) {
      const jpeg_component_info& comp = c_.comp_info[ci];
      stride[ci] = mcu_cols * static_cast<size_t>(comp.h_samp_factor) * 8;
      const size_t bytes = stride[ci] * c_.total_iMCU_rows * comp.v_samp_factor * 8;
      if (planes_[ci].size() < bytes) planes_[ci].resize(bytes);
    }
    JSAMPROW rows[MAX_COMPONENTS][4 * DCTSIZE];
    JSAMPARRAY image[MAX_COMPONENTS];
    const JDIMENSION lines = static_cast<JDIMENSION>(c_.max_v_samp_factor) * DCTSIZE;
    // Each call delivers one iMCU row and moves output_scanline on by lines: with 1080 rows and 16
    // lines, 68 calls end at 1088.
    for (size_t imcu = 0; c_.output_scanline < c_.output_height; ++imcu) {
      for (int ci = 0; ci < n; ++ci) {
        const size_t h = static_cast<size_t>(c_.comp_info[ci].v_samp_factor) * DCTSIZE;
        for (size_t r = 0; r < h; ++r)
          rows[ci][r] = planes_[ci].data() + (imcu * h + r) * stride[ci];
        image[ci] = rows[ci];
      }
      jpeg_read_raw_data(&c_, image, lines);
    }
    jpeg_finish_decompress(&c_);
    return true;
  }

  const char* message() const { return err_.message; }

 private:
  jpeg_decompress_struct c_;
  ErrorJump err_;
  std::vector<unsigned char> planes_[MAX_COMPONENTS];
};

}  // namespace

Result<> RawDecodeAll(const std::vector<std::string>& files, int threads) {
  std::atomic<size_t> next{0};
  std::vector<Result<>> results(static_cast<size_t>(std::max(threads, 1)));
  {
    // jthread joins on destruction, so closing this block waits for every worker before results is
    // read.
    std::vector<std::jthread> workers;
    for (size_t w = 0; w < results.size(); ++w) {
      workers.emplace_back([&, w] {
        RawDecoder decoder;
        // The atomic increment gives each index to one worker, and each worker writes only its own
        // slot of results, so no lock is needed.
        for (size_t i; (i = next++) < files.size();) {
          Result<std::string> data = os::ReadFile(os::PathFromText(files[i]), prep::kMaxFileBytes);
          if (!data) {
            results[w] = std::unexpected(data.error());
            return;
          }
          if (!decoder.Decode(*data)) {
            results[w] = Fail(files[i] + ": " + decoder.message());
            return;
          }
        }
      });
    }
  }
  for (const Result<>& r : results) {
    if (!r) return r;
  }
  return {};
}

}  // namespace velt::bench
