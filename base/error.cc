// Error construction and quoting.
#include "base/error.h"

#include <cstddef>
#include <optional>

#include "base/json_internal.h"

namespace velt {
namespace {

constexpr char kHex[] = "0123456789abcdef";

void AppendHex(std::string& out, unsigned c) {
  out += "\\x";
  out += kHex[(c >> 4) & 15];
  out += kHex[c & 15];
}

// The control character that starts at text[i] and the bytes it takes:
// a C0 byte or DEL (one byte), U+0080 to U+009F (two), or a byte 0x80 to
// 0x9f outside UTF-8 (one); nullopt for anything else.
std::optional<std::pair<unsigned, size_t>> ControlAt(std::string_view text, size_t i) {
  const auto c = static_cast<unsigned char>(text[i]);
  if (c < 0x20 || c == 0x7f) return std::pair<unsigned, size_t>{c, 1};
  if (c < 0x80) return std::nullopt;
  const size_t n = json::ValidSequence(text, i);
  if (n == 2 && c == 0xc2) {
    const auto next = static_cast<unsigned char>(text[i + 1]);
    if (next <= 0x9f) return std::pair<unsigned, size_t>{next, 2};
  }
  if (n == 0 && c <= 0x9f) return std::pair<unsigned, size_t>{c, 1};
  return std::nullopt;
}

// The bytes from text[i] that go out as they are: a whole UTF-8 sequence,
// or one byte that is not part of one. REQUIRES: !ControlAt(text, i).
size_t PlainAt(std::string_view text, size_t i) {
  const size_t n = json::ValidSequence(text, i);
  return n == 0 ? 1 : n;
}

}  // namespace

std::unexpected<Error> Fail(std::string message) {
  return std::unexpected<Error>(Error{std::move(message)});
}

std::unexpected<Error> Wrap(std::string_view context, const Error& cause) {
  std::string m(context);
  m += ": ";
  m += cause.message;
  return std::unexpected<Error>(Error{std::move(m)});
}

std::string Quote(std::string_view text) {
  std::string out = "\"";
  for (size_t i = 0; i < text.size();) {
    const char c = text[i];
    const char* named = nullptr;
    switch (c) {
      case '"':
        named = "\\\"";
        break;
      case '\\':
        named = "\\\\";
        break;
      case '\a':
        named = "\\a";
        break;
      case '\b':
        named = "\\b";
        break;
      case '\f':
        named = "\\f";
        break;
      case '\n':
        named = "\\n";
        break;
      case '\r':
        named = "\\r";
        break;
      case '\t':
        named = "\\t";
        break;
      case '\v':
        named = "\\v";
        break;
      default:
        break;
    }
    if (named != nullptr) {
      out += named;
      ++i;
    } else if (auto control = ControlAt(text, i)) {
      AppendHex(out, control->first);
      i += control->second;
    } else {
      const size_t n = PlainAt(text, i);
      out.append(text.substr(i, n));
      i += n;
    }
  }
  out += '"';
  return out;
}

std::string PrintableName(std::string_view name) {
  std::string out;
  out.reserve(name.size());
  for (size_t i = 0; i < name.size();) {
    if (auto control = ControlAt(name, i)) {
      AppendHex(out, control->first);
      i += control->second;
    } else {
      const size_t n = PlainAt(name, i);
      out.append(name.substr(i, n));
      i += n;
    }
  }
  return out;
}

}  // namespace velt
