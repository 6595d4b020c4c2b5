// JSON values and the reader: Parse, Validate, CheckNumbers and KindName.
// Pure functions; safe from any thread.
#include "base/json.h"

#include <cmath>
#include <cstdlib>

#include "base/json_internal.h"
#include "base/json_walk.h"

namespace velt::json {

Value Value::Bool(bool b) {
  Value v;
  v.kind = Kind::kBool;
  v.boolean = b;
  return v;
}

// Leaves text and out_of_range as a new Value has them, whereas Parser::number fills both from the
// source text.
Value Value::Number(double d) {
  Value v;
  v.kind = Kind::kNumber;
  v.number = d;
  return v;
}

Value Value::Integer(int64_t i) {
  Value v;
  v.kind = Kind::kInteger;
  v.integer = i;
  return v;
}

Value Value::String(std::string s) {
  Value v;
  v.kind = Kind::kString;
  v.text = std::move(s);
  return v;
}

// The text is stored unchecked; KindName and CheckNumbers pass it to their overloads for text when
// they meet it.
Value Value::Raw(std::string text) {
  Value v;
  v.kind = Kind::kRaw;
  v.text = std::move(text);
  return v;
}

Value Value::Array() { return Array(std::vector<Value>()); }

Value Value::Object() { return Object(std::vector<Member>()); }

Value Value::Array(std::vector<Value> items) {
  Value v;
  v.kind = Kind::kArray;
  v.items = std::move(items);
  return v;
}

Value Value::Object(std::vector<Member> members) {
  Value v;
  v.kind = Kind::kObject;
  v.members = std::move(members);
  return v;
}

// Searches from the back, so the last of several members with one name wins: in {"a":1,"a":2}, "a"
// finds 2. The pointer leads into members and is void once that vector reallocates or the value
// dies.
const Value* Value::Find(std::string_view name) const {
  for (auto m = members.rbegin(); m != members.rend(); ++m) {
    if (m->name == name) return &m->value;
  }
  return nullptr;
}

std::string_view KindName(const Value& v) {
  switch (v.kind) {
    case Value::Kind::kNull:
      return "null";
    case Value::Kind::kBool:
      return "boolean";
    case Value::Kind::kNumber:
    // Both number kinds share one name, since JSON text knows no difference between them.
    case Value::Kind::kInteger:
      return "number";
    case Value::Kind::kString:
      return "string";
    case Value::Kind::kArray:
      return "array";
    case Value::Kind::kObject:
      return "object";
    case Value::Kind::kRaw:
      return KindName(std::string_view(v.text));
  }
  // Reached only when kind holds none of the values listed above.
  return "null";
}

namespace {

// Deeper nesting is refused, so that reading, writing and destroying a
// value never run out of stack (1 MB on Windows).
constexpr int kMaxDepth = 1000;

// A byte as it appears in a message: 'x', '\'', '\n', '\xff'.
std::string Describe(unsigned char c) {
  static const char kHex[] = "0123456789abcdef";
  switch (c) {
    case '\'':
      return "'\\''";
    case '\\':
      return "'\\\\'";
    case '\n':
      return "'\\n'";
    case '\r':
      return "'\\r'";
    case '\t':
      return "'\\t'";
    default:
      break;
  }
  // Printable ASCII is shown as it is. Other bytes go out in hex, since one byte of a longer UTF-8
  // sequence would break the message: 0xe9 becomes '\xe9'.
  if (c >= 0x20 && c < 0x7F) return std::string("'") + static_cast<char>(c) + "'";
  return std::string("'\\x") + kHex[c >> 4] + kHex[c & 15] + "'";
}

// The digit's value from 0 to 15, or -1 for a byte that is no hex digit; callers must test for
// that before shifting it in.
int HexDigit(unsigned char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

bool IsDigit(unsigned char c) { return c >= '0' && c <= '9'; }

// Recursive descent over one text. The value is built as it is read; on
// failure the caller drops it, so nothing half-read escapes. A parser that
// does not build reads every part into one scratch value instead, which
// holds no more than the longest string.
class Parser {
 public:
  // Keeps a view of text, which must outlive the parser.
  Parser(std::string_view text, bool build) : s_(text), build_(build) {}

  Result<> document(Value& out) {
    SkipSpace();
    if (Result<> r = value(out, 0); !r) return r;
    SkipSpace();
    // One text holds one value: "1 2" fails at offset 2.
    if (pos_ < s_.size()) return unexpected("after top-level value");
    return {};
  }

 private:
  bool AtEnd() const { return pos_ >= s_.size(); }
  // REQUIRES: !AtEnd(). The cast keeps bytes from 0x80 up positive, so that the range comparisons
  // work where char is signed.
  unsigned char peek() const { return static_cast<unsigned char>(s_[pos_]); }

  void SkipSpace() {
    while (!AtEnd()) {
      unsigned char c = peek();
      if (c != ' ' && c != '\t' && c != '\n' && c != '\r') return;
      ++pos_;
    }
  }

  std::unexpected<Error> EndOfInput() const { return Fail("unexpected end of JSON input"); }

  // The error for the byte at pos_ (or for the end of the text).
  std::unexpected<Error> unexpected(std::string_view context) const {
    if (AtEnd()) return EndOfInput();
    return Fail("invalid character " + Describe(peek()) + " " + std::string(context) +
                " at offset " + std::to_string(pos_));
  }

  // Reads the value that starts at pos_, with leading space already skipped by the caller, and
  // leaves pos_ just behind it. depth counts the arrays and objects already open around it.
  Result<> value(Value& out, int depth) {
    if (AtEnd()) return unexpected("looking for beginning of value");
    switch (peek()) {
      case '{':
      case '[':
        // The outermost container arrives with depth 0, so 1000 nested ones pass and the bracket
        // that would open number 1001 is refused.
        if (depth >= kMaxDepth) {
          return Fail("exceeded max depth of " + std::to_string(kMaxDepth) + " at offset " +
                      std::to_string(pos_));
        }
        return peek() == '{' ? object(out, depth + 1) : array(out, depth + 1);
      case '"':
        out.kind = Value::Kind::kString;
        return string(out.text);
      case 't':
        // Set before the word is checked; if literal() then fails, the caller drops the value
        // anyway.
        out = Value::Bool(true);
        return literal("true");
      case 'f':
        out = Value::Bool(false);
        return literal("false");
      case 'n':
        out = Value::Null();
        return literal("null");
      default:
        if (peek() == '-' || IsDigit(peek())) return number(out);
        return unexpected("looking for beginning of value");
    }
  }

  Result<> object(Value& out, int depth) {
    out.kind = Value::Kind::kObject;
    ++pos_;  // '{'
    SkipSpace();
    if (!AtEnd() && peek() == '}') {
      ++pos_;
      return {};
    }
    while (true) {
      // Also reached after a comma, so {"a":1,} fails at the closing brace.
      if (AtEnd() || peek() != '"') return unexpected("looking for beginning of object key string");
      // Duplicate names are all kept, in order. The reference holds through the recursion below,
      // which grows only the vectors inside m.value; the next emplace_back may move the members,
      // so it is taken anew each round.
      Member& m = build_ ? out.members.emplace_back() : scratch_;
      if (Result<> r = string(m.name); !r) return r;
      SkipSpace();
      if (AtEnd() || peek() != ':') return unexpected("after object key");
      ++pos_;
      SkipSpace();
      if (Result<> r = value(m.value, depth); !r) return r;
      SkipSpace();
      if (AtEnd()) return unexpected("after object key:value pair");
      if (peek() == '}') {
        ++pos_;
        return {};
      }
      if (peek() != ',') return unexpected("after object key:value pair");
      ++pos_;
      SkipSpace();
    }
  }

  Result<> array(Value& out, int depth) {
    out.kind = Value::Kind::kArray;
    ++pos_;  // '['
    SkipSpace();
    if (!AtEnd() && peek() == ']') {
      ++pos_;
      return {};
    }
    while (true) {
      // Without building, every nesting level writes to the same scratch value. That is harmless
      // because no level reads back what a deeper one wrote.
      Value& item = build_ ? out.items.emplace_back() : scratch_.value;
      if (Result<> r = value(item, depth); !r) return r;
      SkipSpace();
      if (AtEnd()) return unexpected("after array element");
      if (peek() == ']') {
        ++pos_;
        return {};
      }
      if (peek() != ',') return unexpected("after array element");
      ++pos_;
      SkipSpace();
    }
  }

  Result<> literal(std::string_view word) {
    for (char want : word) {
      // The position stops at the first wrong byte: "trux" is reported at offset 3, expecting 'e'.
      // The first letter matches by the switch in value().
      if (AtEnd() || peek() != static_cast<unsigned char>(want)) {
        return unexpected("in literal " + std::string(word) + " (expecting '" + want + "')");
      }
      ++pos_;
    }
    return {};
  }

  // -?(0|[1-9][0-9]*)(\.[0-9]+)?([eE][+-]?[0-9]+)?
  Result<> number(Value& out) {
    size_t start = pos_;
    if (peek() == '-') ++pos_;
    if (AtEnd() || !IsDigit(peek())) return unexpected("in numeric literal");
    // A leading zero ends the integer part. In "01" the 1 stays unread, and document() refuses it
    // as a byte after the top-level value.
    if (peek() == '0') {
      ++pos_;
    } else {
      while (!AtEnd() && IsDigit(peek())) ++pos_;
    }
    if (!AtEnd() && peek() == '.') {
      ++pos_;
      if (AtEnd() || !IsDigit(peek())) return unexpected("after decimal point in numeric literal");
      while (!AtEnd() && IsDigit(peek())) ++pos_;
    }
    if (!AtEnd() && (peek() == 'e' || peek() == 'E')) {
      ++pos_;
      if (!AtEnd() && (peek() == '+' || peek() == '-')) ++pos_;
      if (AtEnd() || !IsDigit(peek())) return unexpected("in exponent of numeric literal");
      while (!AtEnd() && IsDigit(peek())) ++pos_;
    }
    out.kind = Value::Kind::kNumber;
    // Nothing is converted here, so Validate accepts 1e999 as well-formed.
    if (!build_) return {};
    // strtod needs a terminated string, which a view does not promise. The copy also keeps the
    // spelling that CheckNumbers quotes.
    out.text.assign(s_.substr(start, pos_ - start));
    // The text is a valid JSON number, which strtod reads the same way in
    // the "C" locale that velt never changes; it rounds correctly, gives
    // infinity on overflow and zero or a subnormal on underflow.
    out.number = std::strtod(out.text.c_str(), nullptr);
    // Overflow is recorded, not refused: 1e999 parses, and CheckNumbers reports it later.
    // Underflow is not marked, so 1e-999 is simply 0.
    out.out_of_range = std::isinf(out.number);
    return {};
  }

  // Four hex digits after "\u" at pos_.
  Result<> hex4(char32_t& out) {
    out = 0;
    for (int k = 0; k < 4; ++k) {
      if (AtEnd()) return EndOfInput();
      int d = HexDigit(peek());
      if (d < 0) return unexpected("in \\u hexadecimal character escape");
      // Each digit moves the earlier ones up four bits: "00e9" gives 0xE9.
      out = out << 4 | static_cast<char32_t>(d);
      ++pos_;
    }
    return {};
  }

  // Whether a "\u" escape of a low surrogate starts at pos_.
  bool LowSurrogateFollows() const {
    if (s_.size() - pos_ < 6 || s_[pos_] != '\\' || s_[pos_ + 1] != 'u') return false;
    char32_t c = 0;
    for (size_t k = 2; k < 6; ++k) {
      int d = HexDigit(static_cast<unsigned char>(s_[pos_ + k]));
      if (d < 0) return false;
      c = c << 4 | static_cast<char32_t>(d);
    }
    return c >= 0xDC00 && c <= 0xDFFF;
  }

  Result<> escape(std::string& out) {
    ++pos_;  // '\\'
    if (AtEnd()) return EndOfInput();
    unsigned char c = peek();
    ++pos_;
    switch (c) {
      case '"':
        out += '"';
        return {};
      case '\\':
        out += '\\';
        return {};
      case '/':
        out += '/';
        return {};
      case 'b':
        out += '\b';
        return {};
      case 'f':
        out += '\f';
        return {};
      case 'n':
        out += '\n';
        return {};
      case 'r':
        out += '\r';
        return {};
      case 't':
        out += '\t';
        return {};
      case 'u':
        break;
      default:
        // Back onto the byte after the backslash, so that the message names it and its offset.
        --pos_;
        return unexpected("in string escape code");
    }
    char32_t cp;
    if (Result<> r = hex4(cp); !r) return r;
    if (cp >= 0xD800 && cp <= 0xDBFF && LowSurrogateFollows()) {
      pos_ += 2;
      char32_t low;
      if (Result<> r = hex4(low); !r) return r;
      cp = 0x10000 + ((cp - 0xD800) << 10) + (low - 0xDC00);
    } else if (cp >= 0xD800 && cp <= 0xDFFF) {
      cp = 0xFFFD;  // a surrogate without its other half
    }
    AppendUtf8(out, cp);
    return {};
  }

  // Reads the string whose opening quote is at pos_, for keys and values alike, and leaves pos_
  // behind the closing quote. Each round copies one plain run, then handles the single byte or
  // sequence that ended it.
  Result<> string(std::string& out) {
    out.clear();  // new in a tree; the scratch value's last string otherwise
    ++pos_;       // '"'
    while (true) {
      // Copy the run of bytes that need no attention in one step.
      size_t run = pos_;
      while (run < s_.size()) {
        unsigned char c = static_cast<unsigned char>(s_[run]);
        if (c == '"' || c == '\\' || c < 0x20 || c >= 0x80) break;
        ++run;
      }
      out.append(s_.substr(pos_, run - pos_));
      pos_ = run;
      if (AtEnd()) return EndOfInput();
      unsigned char c = peek();
      if (c == '"') {
        ++pos_;
        return {};
      }
      if (c == '\\') {
        if (Result<> r = escape(out); !r) return r;
      } else if (c < 0x20) {
        // JSON allows control characters in strings only as escapes, so a raw line break ends the
        // parse.
        return unexpected("in string literal");
      } else if (size_t n = ValidSequence(s_, pos_); n > 0) {
        out.append(s_.substr(pos_, n));
        pos_ += n;
      } else {
        // Broken UTF-8 is replaced, not refused. Only one byte is skipped, so a valid sequence
        // right after it is still read whole.
        out += kReplacement;
        ++pos_;
      }
    }
  }

  std::string_view s_;
  size_t pos_ = 0;
  const bool build_;
  // Takes every member and element when build_ is false.
  Member scratch_;
};

}  // namespace

Result<Value> Parse(std::string_view text) {
  Value v;
  Parser p(text, /*build=*/true);
  // A partly filled v is dropped here; callers get the whole tree or the error.
  if (Result<> r = p.document(v); !r) return std::unexpected(r.error());
  return v;
}

Result<> Validate(std::string_view text) {
  Value scratch;
  return Parser(text, /*build=*/false).document(scratch);
}

// Goes depth first and stops at the first number out of range. It recurses as deep as the value
// nests, which kMaxDepth bounds for parsed trees but not for values put together by hand.
Result<> CheckNumbers(const Value& v) {
  if (v.kind == Value::Kind::kNumber && v.out_of_range) {
    return Fail("number " + v.text + " is beyond the range of a double");
  }
  if (v.kind == Value::Kind::kRaw) return CheckNumbers(std::string_view(v.text));
  for (const Value& item : v.items) {
    if (Result<> r = CheckNumbers(item); !r) return r;
  }
  for (const Member& m : v.members) {
    if (Result<> r = CheckNumbers(m.value); !r) return r;
  }
  return {};
}

}  // namespace velt::json
