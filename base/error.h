// Errors as values: a message that callers extend with their context in front.
#pragma once

#include <expected>
#include <string>
#include <string_view>
#include <utility>

namespace velt {

struct Error {
  std::string message;
};

// The value of T, or the Error that stopped it. [[nodiscard]] makes an
// ignored Result<> a warning (and so, here, a build error).
template <class T = void>
class [[nodiscard]] Result : public std::expected<T, Error> {
 public:
  using std::expected<T, Error>::expected;
  Result(const std::expected<T, Error>& e) : std::expected<T, Error>(e) {}
  Result(std::expected<T, Error>&& e) : std::expected<T, Error>(std::move(e)) {}
};

// An error with exactly this message.
std::unexpected<Error> Fail(std::string message);

// "context: cause", the one way context is added to an error.
std::unexpected<Error> Wrap(std::string_view context, const Error& cause);

// Text in double quotes with a backslash before every backslash and double
// quote, and control characters written as escapes (\n, \t, \x01, ...;
// C1 controls, U+0080 to U+009F, as \x80 to \x9f).
std::string Quote(std::string_view text);

// A name (or a one-line message that holds names) as it may go to a
// terminal: every control character written as \xHH in lowercase hex, C0
// (\x00 to \x1f), DEL (\x7f) and C1 (U+0080 to U+009F, and a byte 0x80 to
// 0x9f that is not part of UTF-8), so that no name can move the cursor,
// set a title or clear the screen. Everything else, backslashes too, stays
// as it is: a text without control characters comes back unchanged.
std::string PrintableName(std::string_view name);

}  // namespace velt
