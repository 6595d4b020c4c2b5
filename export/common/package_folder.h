// Writing a package folder so that it is never seen half-written: a new
// package replaces the previous one whole, or not at all. Not safe for two
// writers of one folder at the same time (the later swap wins, and the
// earlier one's temporary folder may be left behind).
#pragma once

#include <filesystem>
#include <string>
#include <utility>
#include <vector>

#include "base/error.h"

namespace velt::exporter {

// One file of a package: its name in the folder and its bytes.
using PackageFile = std::pair<std::string, std::string>;

// Writes files into the folder at path, replacing a previous package there:
// the files go into a new hidden folder ".NAME.tmpN" beside path, each
// flushed to stable storage, then the hidden folder is flushed and renamed
// to ".NAME.newN" (the mark that it is whole), then to path (a previous
// folder at path is first renamed to ".NAME.oldN" and removed afterwards),
// and the parent folder is flushed. On any failure the hidden folder is
// removed and a previous package stays as it was. First, what a killed run
// left is put right: a ".NAME.newN" takes the place of path (the swap
// finishes), else with nothing at path a ".NAME.oldN" comes back (it rolls
// back), and every other such hidden folder beside path is removed.
// A previous folder must hold only files named in files, so that nothing
// else is ever removed: "PATH: holds \"x\", which is not part of a package;
// the new package replaces the whole folder". Other errors are the file
// layer's ("create PATH: reason", "rename A B: reason").
Result<> WritePackageFolder(const std::filesystem::path& path,
                            const std::vector<PackageFile>& files);

}  // namespace velt::exporter
