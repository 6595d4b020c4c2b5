// Escaping of page text and URLs of paths.
#include "export/html/html_text.h"

#include "base/os.h"

namespace velt::exporter {

namespace fs = std::filesystem;

// Each input byte is looked at once and the replacements are not scanned again, so the "&" of an
// inserted "&lt;" stays single.
std::string HtmlEscape(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  for (char c : text) {
    switch (c) {
      case '&':
        out += "&amp;";
        break;
      case '<':
        out += "&lt;";
        break;
      case '>':
        out += "&gt;";
        break;
      case '"':
        out += "&quot;";
        break;
      case '\'':
        out += "&#39;";
        break;
      default:
        out += c;
    }
  }
  return out;
}

namespace {

// Plain ranges do not depend on the locale, and bytes from 0x80 up fall outside them.
bool Unreserved(unsigned char c) {
  return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '-' ||
         c == '.' || c == '_' || c == '~';
}

void AppendEncoded(std::string& out, std::string_view element) {
  static constexpr char kHex[] = "0123456789ABCDEF";
  for (char ch : element) {
    // char may be signed, and a negative value would give a negative index into kHex. As unsigned,
    // 0xC3 splits into 12 and 3 and gives "%C3".
    const auto c = static_cast<unsigned char>(ch);
    if (Unreserved(c)) {
      out += ch;
    } else {
      out += '%';
      out += kHex[c >> 4];
      out += kHex[c & 15];
    }
  }
}

}  // namespace

std::string UrlOfPath(const fs::path& path) {
  std::string out;
  bool first = true;
  if (path.has_root_path()) {
    out = "file://";
    // "C:" stays as it is; on POSIX the root directory alone gives "/".
    const std::string root_name = os::PathText(path.root_name());
    if (!root_name.empty()) out += "/" + root_name;
    first = false;
  }
  for (const fs::path& element : path.relative_path()) {
    if (!first) out += '/';
    first = false;
    AppendEncoded(out, os::PathText(element));
  }
  return out;
}

}  // namespace velt::exporter
