// The package folder, swapped in whole.
#include "export/common/package_folder.h"

#include <random>
#include <set>
#include <string>
#include <vector>
#include <system_error>

#include "base/os.h"

namespace velt::exporter {
namespace {

namespace fs = std::filesystem;

std::unexpected<Error> FileError(std::string_view op, const fs::path& path,
                                 const std::error_code& ec) {
  return Fail(std::string(op) + " " + os::PathText(path) + ": " + ec.message());
}

Result<> Rename(const fs::path& from, const fs::path& to) {
  std::error_code ec;
  fs::rename(from, to, ec);
  if (ec)
    return Fail("rename " + os::PathText(from) + " " + os::PathText(to) + ": " + ec.message());
  return {};
}

// The folder that holds path ("." for a bare name).
fs::path Parent(const fs::path& path) {
  // For "pkg" parent_path() is empty, which could not be listed or flushed as a folder.
  return path.parent_path().empty() ? fs::path(".") : path.parent_path();
}

// A hidden sibling of path that does not exist yet: ".NAME.KINDN".
fs::path FreeSibling(const fs::path& path, std::string_view kind, std::mt19937_64& random) {
  // Draws numbers until a name is free, as in ".pkg.tmp123" for "pkg" and "tmp". Nothing is
  // reserved, so the name may be taken before the caller uses it.
  for (;;) {
    fs::path p =
        Parent(path) / os::PathFromText("." + os::PathText(path.filename()) + "." +
                                        std::string(kind) + std::to_string(random() % 1000000000));
    std::error_code ec;
    // symlink_status does not follow links, so a link whose target is gone still counts as taken.
    if (!fs::exists(fs::symlink_status(p, ec))) return p;
  }
}

// The kind of a hidden sibling of path that WritePackageFolder made
// (".NAME.tmpN" being written, ".NAME.newN" written whole, ".NAME.oldN" the
// package it replaces), or "" for any other name.
std::string SiblingKind(const fs::path& path, const std::string& name) {
  const std::string lead = "." + os::PathText(path.filename()) + ".";
  // The 4 stands for a three-letter kind and at least one digit. With the lead ".pkg.",
  // ".pkg.tmp7" passes, ".pkg.tmp" is too short, and ".pkg.oldx" fails the digit test below.
  if (!name.starts_with(lead) || name.size() < lead.size() + 4) return "";
  std::string kind = name.substr(lead.size(), 3);
  const std::string number = name.substr(lead.size() + 3);
  if (kind != "tmp" && kind != "new" && kind != "old") return "";
  if (number.find_first_not_of("0123456789") != std::string::npos) return "";
  return kind;
}

// What a run that was killed left beside path: a package written whole
// takes its place (the swap finishes), else the previous one comes back
// (it rolls back); every other hidden folder of ours goes.
Result<> Recover(const fs::path& path, std::mt19937_64& random) {
  std::error_code ec;
  std::vector<fs::path> done, old, partial;
  for (fs::directory_iterator it(Parent(path), ec), end; !ec && it != end; it.increment(ec)) {
    const std::string kind = SiblingKind(path, os::PathText(it->path().filename()));
    // A file or a link with such a name is passed over, so it is neither moved nor removed.
    if (kind.empty() || os::EntryType(it->path(), ec) != fs::file_type::directory) continue;
    (kind == "new" ? done : kind == "old" ? old : partial).push_back(it->path());
  }
  if (ec) return FileError("list", Parent(path), ec);
  const bool present = fs::exists(fs::symlink_status(path, ec));
  if (!done.empty()) {
    // With pkg and .pkg.new3 both there, pkg is first moved aside to a fresh ".pkg.oldN", because
    // a rename cannot replace a folder that holds files. Then .pkg.new3 becomes pkg, and the one
    // set aside joins old to be removed below.
    if (present) {
      const fs::path aside = FreeSibling(path, "old", random);
      if (Result<> r = Rename(path, aside); !r) return r;
      old.push_back(aside);
    }
    if (Result<> r = Rename(done.back(), path); !r) return r;
    done.pop_back();
  } else if (!present && !old.empty()) {
    // Reached only when nothing is at path and no whole package was found. While path is there,
    // the old folders are just leftovers.
    if (Result<> r = Rename(old.back(), path); !r) return r;
    old.pop_back();
  }
  // The folder that was put in place has been popped from its list, so these are the ones to drop.
  // This must come after the renames: until then one of them may be the only complete package.
  for (const std::vector<fs::path>* list : {&done, &old, &partial}) {
    for (const fs::path& p : *list) {
      fs::remove_all(p, ec);
      if (ec) return FileError("remove", p, ec);
    }
  }
  return os::SyncFolder(Parent(path));
}

Result<> WriteFiles(const fs::path& folder, const std::vector<PackageFile>& files) {
  for (const auto& [name, bytes] : files) {
    fs::path p = folder / os::PathFromText(name);
    Result<os::File> f = os::CreateFile(p, {.exclusive = true, .mode = 0644});
    if (!f) return std::unexpected(f.error());
    if (Result<> r = f->Write(bytes); !r) return r;
    // Flushed before the caller renames the folder to its "new" name, because Recover takes that
    // name as proof that the contents are complete.
    if (Result<> r = f->Sync(); !r) return r;
    if (Result<> r = f->Close(); !r) return r;
  }
  // The files' own flushes cover their bytes; this one covers their names in the folder.
  return os::SyncFolder(folder);
}

}  // namespace

Result<> WritePackageFolder(const fs::path& given, const std::vector<PackageFile>& files) {
  // "out/pkg/" has an empty filename. Its parent_path() is "out/pkg", without which the hidden
  // siblings would be made inside the package itself.
  const fs::path path = given.filename().empty() ? given.parent_path() : given;
  std::mt19937_64 random(std::random_device{}());
  // Must come before path is examined, since it can put a package there or exchange the one that
  // is there.
  if (Result<> r = Recover(path, random); !r) return r;
  std::error_code ec;
  // Does not follow links, so a link to a folder is refused as not a folder.
  fs::file_status status = fs::symlink_status(path, ec);
  bool exists = fs::exists(status);
  if (exists) {
    if (!fs::is_directory(status)) return Fail(os::PathText(path) + ": is not a folder");
    // An empty folder passes, and so does one that lacks some of the names; only a name outside
    // this set stops the write.
    std::set<std::string> names;
    for (const PackageFile& f : files) names.insert(f.first);
    for (fs::directory_iterator it(path, ec), end; !ec && it != end; it.increment(ec)) {
      std::string name = os::PathText(it->path().filename());
      if (!names.contains(name)) {
        return Fail(os::PathText(path) + ": holds " + Quote(name) +
                    ", which is not part of a package; the new package replaces the whole folder");
      }
    }
    if (ec) return FileError("list", path, ec);
  }

  fs::path temp;
  for (;;) {
    temp = FreeSibling(path, "tmp", random);
    // Returns false without an error when the folder already exists, that is, when someone took
    // the name since FreeSibling looked; then another name is drawn.
    if (fs::create_directory(temp, ec)) break;
    if (ec) return FileError("create", temp, ec);
  }
  // Captures temp by reference, so once temp is set to whole it removes the folder under its new
  // name. It has its own error code, as the caller reports the failure that came first.
  auto discard = [&] {
    std::error_code ignored;
    fs::remove_all(temp, ignored);
  };
  if (Result<> r = WriteFiles(temp, files); !r) {
    discard();
    return r;
  }
  // Renamed once written whole: the mark that a later run may finish the swap.
  const fs::path whole = FreeSibling(path, "new", random);
  if (Result<> r = Rename(temp, whole); !r) {
    discard();
    return r;
  }
  temp = whole;
  fs::path old;
  if (exists) {
    // The previous package must leave path before the new one can take it. A run killed between
    // the two renames leaves nothing at path, but the ".NAME.newN" folder is there for Recover to
    // put in place.
    old = FreeSibling(path, "old", random);
    if (Result<> r = Rename(path, old); !r) {
      discard();
      return r;
    }
  }
  if (Result<> r = Rename(temp, path); !r) {
    // Puts the previous package back. Its result is dropped because the error to report is that of
    // the failed swap.
    if (exists) (void)Rename(old, path);
    discard();
    return r;
  }
  // Flushed before the old package is removed, so that the renames are on storage while both
  // packages still exist.
  Result<> synced = os::SyncFolder(Parent(path));
  if (exists) {
    std::error_code ignored;
    // A failure here is ignored: the new package is in place, and the next run's Recover removes
    // what is left of the old one.
    fs::remove_all(old, ignored);
  }
  return synced;
}

}  // namespace velt::exporter
