/*
 * Reads, writes and lists files by paths relative to a top directory, without letting a path or
 * symbolic link lead outside it. A Beneath holds a descriptor of the top and its real path; reach
 * walks from there one name at a time with openat, resolves links itself and returns the object
 * found with its parent directory. Path operations build on reach, then act through the returned
 * descriptors rather than the full path, so a later rename of a directory above does not redirect
 * them. Listing and walking work from directory descriptors in the same way. Names are compared
 * with the top's real path, so that path must hold no links.
 */
#include "pkg/platform/fs/beneath.h"

#include <dirent.h>
#include <fcntl.h>
#include <limits.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <deque>

#include "pkg/platform/format.h"
#include "pkg/platform/os_error.h"

namespace orbilune::platform::fs {

namespace {

// The names of a '/'-separated path without "" and "."; ".." takes the
// name before it away. nullopt when a ".." finds none left.
std::optional<std::vector<std::string>> namesOf(std::string_view path) {
  // The cleaning is purely textual: "a/b/../c" gives a and c, while "a/../../b" gives nullopt. A
  // leading slash adds no name, so "/a" means a below the top.
  std::vector<std::string> names;
  std::size_t start = 0;
  // The equal case handles an empty path or an empty last part; start then moves past the size and
  // ends the loop.
  while (start <= path.size()) {
    std::size_t end = path.find('/', start);
    if (end == std::string_view::npos) end = path.size();
    const std::string_view part = path.substr(start, end - start);
    if (part == "..") {
      if (names.empty()) return std::nullopt;
      names.pop_back();
    } else if (!part.empty() && part != ".") {
      names.emplace_back(part);
    }
    start = end + 1;
  }
  return names;
}

std::string joinNames(const std::vector<std::string>& names) {
  std::string out;
  for (const auto& n : names) {
    if (!out.empty()) out += '/';
    out += n;
  }
  return out;
}

// An absolute path cleaned lexically; ".." at the top stays at "/".
std::string cleanAbsolute(std::string_view path) {
  std::vector<std::string> names;
  std::size_t start = 0;
  while (start <= path.size()) {
    std::size_t end = path.find('/', start);
    if (end == std::string_view::npos) end = path.size();
    const std::string_view part = path.substr(start, end - start);
    if (part == "..") {
      // "/a/../../b" gives "/b", as the kernel treats ".." at the root. namesOf refuses the same
      // path instead.
      if (!names.empty()) names.pop_back();
    } else if (!part.empty() && part != ".") {
      names.emplace_back(part);
    }
    start = end + 1;
  }
  return "/" + joinNames(names);
}

// The names of abs below base (both absolute and clean); nullopt when abs
// lies elsewhere.
std::optional<std::vector<std::string>> namesBelow(const std::string& abs, const std::string& base) {
  // The root needs its own case: it ends in the slash that the check below expects after the base.
  if (base == "/") return namesOf(abs);
  if (abs == base) return std::vector<std::string>{};
  // The slash check keeps "/srv/data2" from passing as below "/srv/data". The index is valid
  // because abs is longer than base once the equal case is gone.
  if (!abs.starts_with(base) || abs[base.size()] != '/') return std::nullopt;
  return namesOf(std::string_view(abs).substr(base.size()));
}

Result<std::string> linkTarget(int linkFd, const std::string& shown) {
  std::string target(256, '\0');
  for (;;) {
    // An empty name reads the link the O_PATH descriptor holds.
    const ssize_t n = ::readlinkat(linkFd, "", target.data(), target.size());
    if (n < 0) return fail(osError("readlink", shown, errno));
    // readlinkat cuts a long target without saying so, so a completely filled buffer may be
    // incomplete. Only a shorter result is accepted; otherwise the buffer doubles and the link is
    // read again.
    if (static_cast<std::size_t>(n) < target.size()) {
      target.resize(static_cast<std::size_t>(n));
      return target;
    }
    target.resize(target.size() * 2);
  }
}

// Inode numbers are unique only within one device, so both fields must match.
bool sameFile(const struct stat& a, const struct stat& b) { return a.st_dev == b.st_dev && a.st_ino == b.st_ino; }

// The directory fd as a listing, closed with it.
struct DirStream {
  explicit DirStream(int fd) : dir(fd >= 0 ? ::fdopendir(fd) : nullptr) {
    // fdopendir owns the descriptor only when it succeeds; after a failure it is closed here.
    // Callers must not close the fd themselves in either case.
    if (fd >= 0 && !dir) ::close(fd);
  }
  ~DirStream() {
    if (dir) ::closedir(dir);
  }
  DirStream(const DirStream&) = delete;
  DirStream& operator=(const DirStream&) = delete;
  DIR* dir;
};

Result<std::vector<BeneathEntry>> listDir(int dirFd, const std::filesystem::path& real) {
  // An O_PATH descriptor cannot be read for entries, so "." is opened again through it. The new
  // descriptor belongs to the stream and dirFd stays open for the caller.
  const int fd = ::openat(dirFd, ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd < 0) return fail(osError("open", real.string(), errno));
  DirStream stream(fd);
  if (!stream.dir) return fail(osError("open", real.string(), errno));
  std::vector<BeneathEntry> entries;
  for (;;) {
    // readdir returns null both at the end and on failure; only an errno cleared beforehand tells
    // them apart.
    errno = 0;
    const dirent* e = ::readdir(stream.dir);
    if (!e) {
      if (errno != 0) return fail(osError("readdirent", real.string(), errno));
      break;
    }
    const std::string_view name = e->d_name;
    if (name == "." || name == "..") continue;
    // Some file systems do not fill d_type, so this is a first guess that the stat below replaces.
    BeneathEntry entry{.name = std::string(name), .isDirectory = e->d_type == DT_DIR};
    struct stat st {};
    // Describes a link itself, not its target. When an entry vanishes before this call, info stays
    // empty and walkDir reports it as an error.
    if (::fstatat(::dirfd(stream.dir), e->d_name, &st, AT_SYMLINK_NOFOLLOW) == 0) {
      entry.info = infoOf(st);
      entry.isDirectory = S_ISDIR(st.st_mode);
    }
    entries.push_back(std::move(entry));
  }
  // Directory order depends on the file system; sorting by bytes makes listings and walks
  // repeatable.
  std::sort(entries.begin(), entries.end(), [](const BeneathEntry& a, const BeneathEntry& b) { return a.name < b.name; });
  return entries;
}

// The real path of an open directory: what the kernel names its
// descriptor, else what realpath() says of the path it was opened by.
std::filesystem::path realPathOf(int fd, const std::filesystem::path& dir) {
  std::string link(PATH_MAX, '\0');
  const std::string proc = "/proc/self/fd/" + std::to_string(fd);
  const ssize_t n = ::readlink(proc.c_str(), link.data(), link.size());
  // A result that fills the buffer may be cut, and one without a leading slash is no path; both
  // fall through to realpath.
  if (n > 0 && static_cast<std::size_t>(n) < link.size() && link[0] == '/') {
    link.resize(static_cast<std::size_t>(n));
    return link;
  }
  if (char* real = ::realpath(dir.c_str(), nullptr)) {
    std::filesystem::path out(real);
    ::free(real);
    return out;
  }
  // Last resort: the path is made absolute and cleaned as text, without resolving links.
  return std::filesystem::absolute(dir).lexically_normal();
}

}  // namespace

// Where a walk ended: the object reached (O_PATH) and the directory it
// lies in, with the real names from the top down to it.
struct Beneath::Reached {
  UniqueFd parent;                 // invalid when the walk ended at the top
  std::string name;                // the last name, in parent
  UniqueFd obj;                    // invalid when the last name was left unopened
  struct stat st {};               // of obj
  std::vector<std::string> names;  // below the top, up to parent (and name once it was opened)
};

// How reach treats links, missing directories and the last name. The defaults follow links that
// stay below the top, make nothing and open the last name.
struct Beneath::ReachHow {
  Links links = Links::FollowBelow;
  std::optional<unsigned> makeMode;  // missing directories are made
  bool leaveLast = false;            // the last name is not opened: parent and name tell it
};

// A walk moves and closes its descriptors as it goes, so it starts on a copy and leaves fd_ open
// for later calls.
Result<UniqueFd> Beneath::dupRoot() const {
  UniqueFd fd(::fcntl(fd_.get(), F_DUPFD_CLOEXEC, 0));
  if (!fd.valid()) return fail(osError("open", real_.string(), errno));
  return fd;
}

std::string Beneath::pathOf(const std::vector<std::string>& names) const {
  std::string out = real_.string();
  for (const auto& n : names) {
    // Avoids a double slash when the top is "/".
    if (out.empty() || out.back() != '/') out += '/';
    out += n;
  }
  return out;
}

// Walks rel from the top. Each name is opened without following it and then examined. A directory
// becomes the base for the next name, and a link is replaced by its target and the walk restarts.
// Names still to visit sit in pending, names already passed in r.names.
Result<Beneath::Reached> Beneath::reach(std::string_view rel, const ReachHow& how) const {
  // A path that climbs above the top is refused before anything is opened or made.
  const auto start = namesOf(rel);
  if (!start) {
    const std::string path = pathOf({std::string(rel)});
    return fail(Error::typed(Escape{path, cleanAbsolute(path)},
                             sprintf("%s leads outside %s", path, real_.string())));
  }
  std::deque<std::string> pending(start->begin(), start->end());
  Reached r;
  auto top = dupRoot();
  if (!top) return fail(top.error());
  r.obj = std::move(*top);
  // The path walked so far plus all that is pending, for errors about the whole request.
  const auto whole = [&] {
    std::vector<std::string> all = r.names;
    all.insert(all.end(), pending.begin(), pending.end());
    return pathOf(all);
  };
  // The path up to the name at hand, for errors about that step.
  const auto part = [&](const std::string& name) {
    std::vector<std::string> upTo = r.names;
    upTo.push_back(name);
    return pathOf(upTo);
  };
  // Counts links and retried makes, so a racing peer cannot keep a walk going.
  int hops = 0;
  while (!pending.empty()) {
    const std::string name = pending.front();
    // The caller will create or replace this name, so it may be missing. obj is handed over as
    // parent and stays invalid, and the name is not added to names.
    if (pending.size() == 1 && how.leaveLast) {
      r.parent = std::move(r.obj);
      r.name = name;
      return r;
    }
    // With O_PATH, O_NOFOLLOW opens the link itself instead of failing, and no read permission on
    // the object is needed.
    UniqueFd next(::openat(r.obj.get(), name.c_str(), O_PATH | O_NOFOLLOW | O_CLOEXEC));
    if (!next.valid()) {
      const int err = errno;
      if (err == ENOENT && how.makeMode) {
        // EEXIST means someone else made it in the meantime. Either way the name stays in pending
        // and is opened on the next round, so whatever is there now gets the same checks.
        if (::mkdirat(r.obj.get(), name.c_str(), *how.makeMode) != 0 && errno != EEXIST) {
          return fail(osError("mkdir", part(name), errno));
        }
        if (++hops > kMaxLinkHops) return fail(osError("mkdir", part(name), ELOOP));
        continue;
      }
      return fail(osError(how.makeMode ? "mkdir" : "open", how.makeMode ? part(name) : whole(), err));
    }
    struct stat st {};
    if (::fstat(next.get(), &st) != 0) return fail(osError("stat", part(name), errno));
    if (S_ISLNK(st.st_mode)) {
      const std::string link = part(name);
      if (how.links == Links::Refuse) return fail(Error::typed(LinkMet{link}, sprintf("%s is a symbolic link", link)));
      if (++hops > kMaxLinkHops) return fail(osError("open", whole(), ELOOP));
      auto target = linkTarget(next.get(), link);
      if (!target) return fail(target.error());
      // A relative target is taken from the link's directory, whose path
      // holds no link: so ".." there is what the kernel would take.
      const std::string abs = cleanAbsolute(target->starts_with('/') ? *target : pathOf(r.names) + "/" + *target);
      // An absolute target is accepted too, as long as it lies at or below the top.
      const auto below = namesBelow(abs, real_.string());
      if (!below) {
        return fail(Error::typed(Escape{link, abs}, sprintf("%s leads outside %s", link, real_.string())));
      }
      pending.pop_front();
      pending.insert(pending.begin(), below->begin(), below->end());
      // From the top again, with the link's target in front of the rest.
      auto again = dupRoot();
      if (!again) return fail(again.error());
      // The target's own names may be links as well, so each must be opened and checked from the
      // top; going on from the current directory would also resolve them in the wrong place.
      r.obj = std::move(*again);
      r.parent = UniqueFd();
      r.name.clear();
      r.names.clear();
      continue;
    }
    // Only names with more to come must be directories; the type of the last one is left to the
    // caller.
    if (pending.size() > 1 && !S_ISDIR(st.st_mode)) {
      return fail(osError(how.makeMode ? "mkdir" : "open", how.makeMode ? part(name) : whole(), ENOTDIR));
    }
    pending.pop_front();
    // The order matters: obj is moved to parent before next takes its place, and the former parent
    // is closed by the assignment.
    r.parent = std::move(r.obj);
    r.obj = std::move(next);
    r.name = name;
    r.st = st;
    r.names.push_back(name);
  }
  // For "", "." or a link to the top itself, no name was opened last, so st is filled here from
  // the top.
  if (r.names.empty() && ::fstat(r.obj.get(), &r.st) != 0) return fail(osError("stat", real_.string(), errno));
  return r;
}

// Links in dir itself are followed, as the top is the caller's choice. The real path is taken from
// the open descriptor, so both describe the same directory.
Result<Beneath> Beneath::open(const std::filesystem::path& dir) {
  UniqueFd fd(::open(dir.c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC));
  if (!fd.valid()) return fail(osError("open", dir.string(), errno));
  std::filesystem::path real = realPathOf(fd.get(), dir);
  return Beneath(std::move(fd), std::move(real));
}

Result<std::string> Beneath::readFile(std::string_view rel, Links links) const {
  // A file swapped between the walk and the open is walked to again.
  for (int attempt = 0;; ++attempt) {
    auto r = reach(rel, {.links = links});
    if (!r) return fail(r.error());
    const std::string shown = pathOf(r->names);
    if (S_ISDIR(r->st.st_mode)) {
      // The directory is opened through its own descriptor, so no swap can come between and no
      // identity check is needed.
      UniqueFd dir(::openat(r->obj.get(), ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC));
      if (!dir.valid()) return fail(osError("open", shown, errno));
      return readAll(dir.get(), shown);
    }
    // The walk's O_PATH descriptor cannot be read, so the file is opened again by name in its
    // parent. O_NOFOLLOW turns a link put there since into ELOOP, and O_NONBLOCK keeps a FIFO
    // without a writer from blocking the open.
    UniqueFd fd(::openat(r->parent.get(), r->name.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC));
    // Saved at once, because fstat may overwrite errno.
    const int err = errno;
    struct stat st {};
    if (fd.valid() && ::fstat(fd.get(), &st) == 0 && sameFile(st, r->st)) return readAll(fd.get(), shown);
    // The name now leads to another file, to a link or to nothing, so the path is walked again. A
    // file that is really gone then fails in reach; endless swapping ends with EAGAIN.
    if (fd.valid() || err == ELOOP || err == ENOENT) {
      if (attempt < kMaxLinkHops) continue;
      return fail(osError("open", shown, EAGAIN));
    }
    return fail(osError("open", shown, err));
  }
}

Result<std::string> Beneath::readRegularFile(std::string_view rel, std::uintmax_t maxBytes, Links links) const {
  for (int attempt = 0;; ++attempt) {
    auto r = reach(rel, {.links = links});
    if (!r) return fail(r.error());
    const std::string shown = pathOf(r->names);
    // Checked before the open, since opening a device can have effects of its own.
    if (!S_ISREG(r->st.st_mode) || !r->parent.valid()) return fail("read " + shown + ": not a regular file");
    // O_NOCTTY keeps a terminal swapped in here from becoming the process's controlling terminal.
    UniqueFd fd(::openat(r->parent.get(), r->name.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY | O_CLOEXEC));
    const int err = errno;
    struct stat st {};
    if (fd.valid() && ::fstat(fd.get(), &st) == 0 && sameFile(st, r->st) && S_ISREG(st.st_mode)) {
      // An oversized file is refused before reading. The limit is passed to readAll too, since the
      // file may grow after this fstat.
      if (st.st_size < 0 || static_cast<std::uintmax_t>(st.st_size) > maxBytes) return fail(osError("read", shown, EFBIG));
      return readAll(fd.get(), shown, maxBytes);
    }
    if (fd.valid() || err == ELOOP || err == ENOENT) {
      if (attempt < kMaxLinkHops) continue;
      return fail(osError("open", shown, EAGAIN));
    }
    return fail(osError("open", shown, err));
  }
}

// Never describes a link itself: reach either follows it or fails on it.
Result<FileInfo> Beneath::stat(std::string_view rel, Links links) const {
  auto r = reach(rel, {.links = links});
  if (!r) return fail(r.error());
  return infoOf(r->st);
}

Result<Beneath> Beneath::openDir(std::string_view rel, Links links) const {
  auto r = reach(rel, {.links = links});
  if (!r) return fail(r.error());
  if (!S_ISDIR(r->st.st_mode)) return fail(osError("readdirent", pathOf(r->names), ENOTDIR));
  // The directory becomes the top of the new object. Paths and links used through it are held to
  // this narrower range, even where they would still lie below the old top.
  return Beneath(std::move(r->obj), pathOf(r->names));
}

// The mode goes to mkdirat, so the umask applies, and directories that already exist keep theirs.
Result<Beneath> Beneath::makeDirs(std::string_view rel, unsigned mode, Links links) const {
  auto r = reach(rel, {.links = links, .makeMode = mode});
  if (!r) return fail(r.error());
  // reach leaves the type of the last name unchecked, so an existing file there is caught here.
  if (!S_ISDIR(r->st.st_mode)) return fail(osError("mkdir", pathOf(r->names), ENOTDIR));
  return Beneath(std::move(r->obj), pathOf(r->names));
}

// The last name is left unopened because it may not exist yet. A link found there is resolved in a
// second walk, so the data lands in its target and the link stays in place.
Result<void> Beneath::writeFile(std::string_view rel, std::string_view data, const Write& how) const {
  auto r = reach(rel, {.links = how.links, .makeMode = how.makeParents, .leaveLast = true});
  if (!r) return fail(r.error());
  // No name remains when rel means the top itself, which cannot be replaced by a file.
  if (r->name.empty()) return fail(osError("rename", pathOf(r->names), EISDIR));
  int dirFd = r->parent.get();
  std::string name = r->name;
  std::vector<std::string> names = r->names;
  names.push_back(name);
  std::string shown = pathOf(names);
  std::optional<Reached> through;  // keeps the descriptor of a link's target open

  // Zeroed, so that for a missing file the regular-file test below is false and how.mode applies.
  struct stat st {};
  const bool exists = ::fstatat(dirFd, name.c_str(), &st, AT_SYMLINK_NOFOLLOW) == 0;
  if (exists && S_ISLNK(st.st_mode)) {
    if (how.links == Links::Refuse) return fail(Error::typed(LinkMet{shown}, sprintf("%s is a symbolic link", shown)));
    // Starts again from the real names found by the first walk. No makeMode is given, so missing
    // directories on the way to the target are not made.
    auto followed = reach(joinNames(names), {.links = how.links});
    if (followed) {
      if (followed->names.empty()) return fail(osError("rename", real_.string(), EISDIR));
      // dirFd is a bare number borrowed from this object, so it must be stored outside this block
      // before the number is taken.
      through = std::move(*followed);
      dirFd = through->parent.get();
      name = through->name;
      shown = pathOf(through->names);
      st = through->st;
    } else if (const Escape* out = as<Escape>(followed.error())) {
      // Written through, a link to something outside would change it;
      // one leading nowhere is replaced as a dangling link below is.
      struct stat outside {};
      if (::stat(out->target.c_str(), &outside) == 0) return fail(followed.error());
      // dirFd and name still point at the link, so the write replaces the link itself.
      st = {};
    } else if (isNotExist(followed.error())) {
      st = {};
    } else {
      return fail(followed.error());
    }
  }
  // Only a regular file passes on its mode: an st_mode of 0100640 masked with 07777 gives 0640. A
  // replaced link or a new file takes how.mode.
  const bool keep = how.keepMode && S_ISREG(st.st_mode);
  return writeAtomicAt(dirFd, name, shown, data,
                       {.mode = keep ? static_cast<unsigned>(st.st_mode & 07777) : how.mode, .replace = true});
}

Result<std::vector<BeneathEntry>> Beneath::list() const { return listDir(fd_.get(), real_); }

// Usable only during the visit: dirFd_ is borrowed from the walk, which closes subdirectory
// descriptors as it leaves them. If the entry is a link, the open fails with ELOOP instead of
// following it.
Result<std::string> WalkEntry::read() const {
  UniqueFd fd(::openat(dirFd_, name_.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC));
  if (!fd.valid()) return fail(osError("open", real_.string(), errno));
  return readAll(fd.get(), real_);
}

// Goes depth first and reports a directory before its contents. Each entry is reported once, with
// its info or with the error that stopped it, and an error does not end the walk of its siblings.
void Beneath::walkDir(int dirFd, const std::vector<BeneathEntry>& entries, const std::string& rel,
                      const std::filesystem::path& real, int depth, const BeneathVisitor& visit) const {
  for (const BeneathEntry& e : entries) {
    const std::string childRel = rel.empty() ? e.name : rel + "/" + e.name;
    const std::filesystem::path childReal = real / e.name;
    const auto report = [&](Result<FileInfo> info) { visit(WalkEntry(dirFd, e.name, childRel, childReal, std::move(info))); };
    if (!e.info) {
      report(fail(osError("lstat", childReal.string(), ENOENT)));
      continue;
    }
    // Links end up here too, since the listing describes the link and not its target; they are
    // reported but never entered.
    if (!e.isDirectory) {
      report(*e.info);
      continue;
    }
    // Each level holds a descriptor open and a stack frame, so the depth is bounded. The directory
    // is reported as an error and its siblings go on.
    if (depth >= kMaxWalkDepth) {
      report(fail(osError("open", childReal.string(), ENAMETOOLONG)));
      continue;
    }
    // O_NOFOLLOW: a directory swapped for a link since the listing is not entered.
    UniqueFd sub(::openat(dirFd, e.name.c_str(), O_PATH | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
    if (!sub.valid()) {
      report(fail(osError("open", childReal.string(), errno)));
      continue;
    }
    // Listed before the directory is reported, so a failure gives a single error report rather
    // than a success followed by an error.
    auto listed = listDir(sub.get(), childReal);
    if (!listed) {
      report(fail(listed.error()));
      continue;
    }
    report(*e.info);
    // sub stays open until the recursion returns, because the entries visited below borrow its
    // descriptor.
    walkDir(sub.get(), *listed, childRel, childReal, depth + 1, visit);
  }
}

// The top itself is not reported; its entries start with an empty relative path, so their names
// carry no leading slash.
void Beneath::walk(const BeneathVisitor& visit) const {
  if (auto entries = listDir(fd_.get(), real_)) walkDir(fd_.get(), *entries, "", real_, 0, visit);
}

}  // namespace orbilune::platform::fs
