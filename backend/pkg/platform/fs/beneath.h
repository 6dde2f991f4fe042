#pragma once
// Paths below a directory, reached by handle. A walk opens one name at a
// time from the directory above it without following a link (O_NOFOLLOW),
// reads each link it meets (readlinkat) and goes on only where the link
// leads below the directory, so a name swapped for a link between a check
// and its use leads nowhere else. Reads, listings and writes then work on
// the descriptors the walk reached; a write moves its temporary file into
// place inside its directory's descriptor (renameat).
//
// A link's target is taken as the kernel would take it from the link's
// directory, then kept only when it lies below the directory's real path:
// an absolute target there works as a relative one does. (openat2 with
// RESOLVE_BENEATH refuses every absolute link, so it cannot do this.)

#include <cstdint>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "pkg/platform/error.h"
#include "pkg/platform/fs/fd.h"
#include "pkg/platform/fs/file.h"

namespace orbilune::platform::fs {

// Links a walk follows at most, as the kernel's own limit; past it the walk
// fails as "open <path>: too many levels of symbolic links".
inline constexpr int kMaxLinkHops = 40;
// Directories below the start that walk() enters at most.
inline constexpr int kMaxWalkDepth = 256;

// A walk that would leave its directory: a link leading out, or a name
// climbing above it. Find it with as<Escape>(err).
struct Escape {
  std::string path;    // the link (or the path) that leads out, as walked
  std::string target;  // where it leads, absolute and cleaned
};

// A walk told to take no link that met one. Find it with as<LinkMet>(err).
struct LinkMet {
  std::string path;  // the link, as walked
};

enum class Links {
  FollowBelow,  // a link is followed where it leads below the directory
  Refuse,       // a link anywhere on the way fails the walk (LinkMet)
};

struct BeneathEntry {
  std::string name;
  bool isDirectory = false;      // of the entry itself: a link is not followed
  std::optional<FileInfo> info;  // what fstatat says; none when the entry went away
};

// One entry met by Beneath::walk, valid while the visitor runs.
class WalkEntry {
 public:
  // The names from the walked directory down to the entry, '/'-separated.
  const std::string& rel() const { return rel_; }
  const std::string& name() const { return name_; }
  // What fstatat says about the entry itself, or why its directory could
  // not be listed.
  const Result<FileInfo>& info() const { return info_; }
  // The content of a file entry, opened in its directory's descriptor; a
  // link is not followed ("open <p>: too many levels of symbolic links").
  Result<std::string> read() const;

 private:
  friend class Beneath;
  WalkEntry(int dirFd, std::string name, std::string rel, std::filesystem::path real, Result<FileInfo> info)
      : dirFd_(dirFd), name_(std::move(name)), rel_(std::move(rel)), real_(std::move(real)), info_(std::move(info)) {}
  int dirFd_;
  std::string name_;
  std::string rel_;
  std::filesystem::path real_;
  Result<FileInfo> info_;
};

using BeneathVisitor = std::function<void(const WalkEntry&)>;

// A directory held open. Paths given to it are '/'-separated names below
// it ("" or "." is the directory itself); ".." is taken lexically and may
// not climb above it. Failures name real paths ("open <real>: ..."); a walk
// leaving the directory fails with an Escape.
class Beneath {
 public:
  // The directory at dir. Its own path is the caller's: links in it are
  // followed. "open <dir>: ..." when it cannot be opened.
  static Result<Beneath> open(const std::filesystem::path& dir);

  Beneath(Beneath&&) noexcept = default;
  Beneath& operator=(Beneath&&) noexcept = default;

  // The directory's real path when it was opened.
  const std::filesystem::path& realPath() const { return real_; }

  // The whole file rel leads to: "open <p>: ..." when it cannot be opened,
  // "read <p>: ..." when reading fails (a directory). A FIFO or device is
  // opened without waiting.
  Result<std::string> readFile(std::string_view rel, Links links = Links::FollowBelow) const;
  // As readFile, for a file someone else names: only a regular file of at
  // most maxBytes, judged by the descriptor opened. Anything else fails as
  // "read <p>: not a regular file" or "read <p>: file too large", also when
  // the file grows past maxBytes while it is read.
  Result<std::string> readRegularFile(std::string_view rel, std::uintmax_t maxBytes,
                                      Links links = Links::FollowBelow) const;
  // What rel leads to, links followed below.
  Result<FileInfo> stat(std::string_view rel, Links links = Links::FollowBelow) const;
  // The directory rel leads to, as a Beneath of its own (its walks keep to
  // it). "readdirent <p>: not a directory" for a file.
  Result<Beneath> openDir(std::string_view rel, Links links = Links::FollowBelow) const;
  // As openDir, making each missing directory on the way with mode (before
  // the umask); "mkdir <part>: ..." when a part cannot be made or is a file.
  Result<Beneath> makeDirs(std::string_view rel, unsigned mode, Links links = Links::FollowBelow) const;

  struct Write {
    unsigned mode = 0644;  // of a new file, before the umask
    bool keepMode = true;  // an existing file keeps its permission bits
    // Missing directories on the way are made with this mode; none: they
    // fail as missing.
    std::optional<unsigned> makeParents;
    Links links = Links::FollowBelow;
  };
  // Writes the whole file at rel through a temporary file beside it, synced
  // and moved into place, so a reader sees the old file or the new one. A
  // link at rel that leads to a file below is written through to it; one
  // that leads nowhere (below or outside) is replaced itself; one that
  // leads to something outside is an Escape.
  Result<void> writeFile(std::string_view rel, std::string_view data, const Write& how) const;

  // The entries of this directory by name, without "." and "..".
  Result<std::vector<BeneathEntry>> list() const;

  // Visits everything below this directory depth first: a directory before
  // its entries, the entries of a directory in byte order of their names.
  // A link is reported as itself and never entered. A directory that
  // cannot be listed (or lies deeper than kMaxWalkDepth) is reported with
  // that error instead of its details, and its entries are skipped.
  void walk(const BeneathVisitor& visit) const;

 private:
  Beneath(UniqueFd fd, std::filesystem::path real) : fd_(std::move(fd)), real_(std::move(real)) {}

  struct Reached;
  struct ReachHow;
  Result<Reached> reach(std::string_view rel, const ReachHow& how) const;
  Result<UniqueFd> dupRoot() const;
  std::string pathOf(const std::vector<std::string>& names) const;
  void walkDir(int dirFd, const std::vector<BeneathEntry>& entries, const std::string& rel,
               const std::filesystem::path& real, int depth, const BeneathVisitor& visit) const;

  UniqueFd fd_;  // O_PATH
  std::filesystem::path real_;
};

}  // namespace orbilune::platform::fs
