// libjpeg's error and progress callbacks for prep. libjpeg calls them on
// the thread of the call they belong to; they touch only that call's state.
#include <cstddef>
#include <cstring>

#include "prep/libjpeg_internal.h"

// After jpeglib.h, whose configuration decides which codes it declares.
#include <jerror.h>

namespace velt::prep {
namespace {

// The state behind cinfo's error manager (its first field).
ErrorState& StateOf(j_common_ptr cinfo) { return *reinterpret_cast<ErrorState*>(cinfo->err); }

[[noreturn]] void ErrorExit(j_common_ptr cinfo) {
  ErrorState& e = StateOf(cinfo);
  (*cinfo->err->format_message)(cinfo, e.message);
  std::longjmp(e.jump, 1);
}

// Warnings that mean the picture data is damaged.
bool Damaged(int code) {
  switch (code) {
    case JWRN_JPEG_EOF:    // the data ends before the picture does
    case JWRN_HIT_MARKER:  // a marker inside entropy-coded data
    case JWRN_HUFF_BAD_CODE:
    case JWRN_ARITH_BAD_CODE:
    case JWRN_MUST_RESYNC:        // a lost or wrong restart marker
    case JWRN_BOGUS_PROGRESSION:  // progressive scans that skip coefficients
      return true;
    default:  // stray bytes before a marker, an unknown JFIF or Adobe version, ...
      return false;
  }
}

void EmitMessage(j_common_ptr cinfo, int level) {
  if (level >= 0) return;  // trace output
  if (Damaged(cinfo->err->msg_code)) ErrorExit(cinfo);
  cinfo->err->num_warnings++;
}

void OutputMessage(j_common_ptr) {}

}  // namespace

void UseErrorState(j_common_ptr cinfo, ErrorState& state) {
  static_assert(offsetof(ErrorState, mgr) == 0);
  cinfo->err = jpeg_std_error(&state.mgr);
  state.mgr.error_exit = ErrorExit;
  state.mgr.emit_message = EmitMessage;
  state.mgr.output_message = OutputMessage;
}

Decoder::Decoder() {
  UseErrorState(reinterpret_cast<j_common_ptr>(&cinfo), err);
  cinfo.client_data = this;
}

Decoder::~Decoder() { jpeg_destroy_decompress(&cinfo); }

bool Decoder::Refuse(const char* message) {
  std::snprintf(err.message, sizeof err.message, "%s", message);
  return false;
}

bool Decoder::WithinPixelLimit() {
  if (uint64_t{cinfo.image_width} * cinfo.image_height <= kMaxPixels) return true;
  char text[JMSG_LENGTH_MAX];
  std::snprintf(text, sizeof text, "Image too large: %u x %u pixels (the limit is %llu megapixels)",
                cinfo.image_width, cinfo.image_height,
                static_cast<unsigned long long>(kMaxPixels / 1000000));
  return Refuse(text);
}

bool Decoder::ReadHeader(std::span<const uint8_t> data, int max_scans) {
  jpeg_create_decompress(&cinfo);
  LimitScans(max_scans);
  jpeg_mem_src(&cinfo, data.data(), static_cast<unsigned long>(data.size()));
  jpeg_read_header(&cinfo, TRUE);
  return WithinPixelLimit();
}

void Decoder::LimitScans(int max_scans) {
  max_scans_ = max_scans;
  progress_.progress_monitor = CheckScans;
  cinfo.progress = &progress_;
}

// libjpeg reports progress while it reads the scans of a progressive file,
// so a file of too many scans stops at the first one over.
void Decoder::CheckScans(j_common_ptr cinfo) {
  auto* d = static_cast<Decoder*>(cinfo->client_data);
  if (d->cinfo.input_scan_number <= d->max_scans_) return;
  std::snprintf(d->err.message, sizeof d->err.message,
                "Too many scans in a progressive JPEG (more than %d)", d->max_scans_);
  std::longjmp(d->err.jump, 1);
}

}  // namespace velt::prep
