// The path rules that every program here shares: lexical cleaning and
// joining of path texts, and the text of a file's path and folder relative
// to a root, as they appear in messages, tables and the summary. Pure
// functions; thread-safe. Texts are UTF-8 and use the platform's separator.
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace velt::base {

// The shortest path text equal to path by lexical rules: repeated
// separators and "." elements removed, "name/.." pairs removed, ".." at the
// root dropped, no trailing separator; "." when nothing is left. Written
// with the platform's separator.
std::string CleanPath(std::string_view path);

// CleanPath(folder + separator + name), without that separator after a
// folder that ends in one or is a bare Windows drive ("C:" + "x" is "C:x");
// CleanPath(name) when folder is empty.
std::string JoinPath(std::string_view folder, std::string_view name);

// The path of file relative to root, elements joined by the platform's
// separator; nullopt when there is no relative form.
std::optional<std::string> RelativeText(std::string_view root, std::string_view file);

// The folder of file relative to root ("." for root itself, and when there
// is no relative form), elements joined by the platform's separator.
std::string FolderText(std::string_view root, std::string_view file);

// text with every "\" written "/", so that a path written on Windows and
// one written elsewhere compare equal.
std::string ForwardSlashed(std::string_view text);

}  // namespace velt::base
