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
// quote, and control characters written as escapes (\n, \t, \x01, ...).
std::string Quote(std::string_view text);

}  // namespace velt
