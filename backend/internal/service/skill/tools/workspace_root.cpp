/*
 * Picks the workspace root and decides whether a path lies within it. Paths are first cleaned as
 * plain text, which touches no disk, and links are resolved only where a containment decision
 * needs it. resolveInRoot merely builds an absolute path; the decision is left to pathBelowRoot,
 * which yields names relative to the root, or confineToRoot, which yields a real path. Both
 * compare whole path elements, so their inputs must carry no trailing slash.
 */
#include "internal/service/skill/tools/workspace_root.h"

#include <system_error>
#include <vector>

#include "pkg/platform/fs/executable.h"
#include "pkg/platform/fs/file.h"
#include "pkg/platform/os_error.h"
#ifdef _WIN32
#include "pkg/platform/unicode/case_map.h"
#endif

namespace orbilune::service::skill::tools {

namespace {

// The shortest equivalent slash-separated path: no "." or "x/.." elements,
// no repeated or trailing slashes, ".." above the root dropped; "" is ".".
std::string cleanPath(std::string_view path) {
  // Example: "/a/./b//../c/" collects a and b, drops b at the "..", adds c and gives "/a/c".
  if (path.empty()) return ".";
  const bool rooted = path.front() == '/';
  std::vector<std::string_view> parts;
  size_t start = 0;
  while (start <= path.size()) {
    size_t end = path.find('/', start);
    if (end == std::string_view::npos) end = path.size();
    const std::string_view part = path.substr(start, end - start);
    if (part.empty() || part == ".") {
      // nothing
    } else if (part == "..") {
      // Only a real name can be cancelled. Leading ".." elements of a relative path are kept, so
      // "../../a" stays as it is, while "/../a" becomes "/a".
      if (!parts.empty() && parts.back() != "..") {
        parts.pop_back();
      } else if (!rooted) {
        parts.push_back(part);
      }
    } else {
      parts.push_back(part);
    }
    start = end + 1;
  }
  std::string out = rooted ? "/" : "";
  for (size_t i = 0; i < parts.size(); ++i) {
    if (i > 0) out += '/';
    out += parts[i];
  }
  return out.empty() ? "." : out;
}

// A lone "/" is kept, since stripping it would turn the root directory into an empty path.
std::string withoutTrailingSlash(std::string s) {
  while (s.size() > 1 && s.back() == '/') s.pop_back();
  return s;
}

}  // namespace

std::filesystem::path getSoftwareDir(const platform::Env& env) {
  if (auto dir = platform::fs::executableDir(); dir && !dir->empty()) return *dir;
  if (auto cwd = env.workingDir()) return *cwd;
  return "/tmp/orbilune";
}

// The sources hold on to env; they are used while the caller's env lives.
WorkspaceRootSources processWorkspaceRootSources(const platform::Env& env) {
  return {getSoftwareDir(env), [e = &env](const char* name) { return e->variable(name); }, env.tempDir()};
}

std::filesystem::path defaultWorkspaceRoot(const WorkspaceRootSources& from) {
  const std::filesystem::path beside = joinPath(from.softwareDir.string(), "workspace");
  // Any existing entry wins over the environment, so creating "workspace" beside the program
  // overrides WORKSPACE_ROOT.
  if (platform::fs::stat(beside)) return beside;
  if (std::string root = from.env("WORKSPACE_ROOT"); !root.empty()) return root;
  if (const std::string home = from.env("HOME"); !home.empty()) {
    return joinPath(joinPath(home, ".openclaw"), "workspace");
  }
  const std::string tmp = from.tempDir.string();
  return joinPath(tmp.empty() ? "/tmp" : tmp, "orbilune_workspace");
}

std::filesystem::path getDefaultWorkspaceRoot(const platform::Env& env) {
  return defaultWorkspaceRoot(processWorkspaceRootSources(env));
}

platform::Result<std::filesystem::path> absolutePath(std::string_view path, const platform::Env& env) {
  if (path.starts_with('/')) return std::filesystem::path(cleanPath(path));
  auto cwd = env.workingDir();
  if (!cwd) return platform::fail(cwd.error());
  return std::filesystem::path(joinPath(cwd->string(), path));
}

std::string joinPath(std::string_view a, std::string_view b) {
  // An empty side adds no slash: "" and "x" give the relative "x", not "/x". Two empty sides give
  // "", where cleanPath alone would give ".".
  if (a.empty()) return b.empty() ? "" : cleanPath(b);
  if (b.empty()) return cleanPath(a);
  std::string joined(a);
  joined += '/';
  joined += b;
  return cleanPath(joined);
}

platform::Result<std::filesystem::path> resolveInRoot(std::string_view root, std::string_view path,
                                                      const platform::Env& env) {
  // The result may lie outside root: "/w" and "../x" give "/x". Callers need a containment check
  // afterwards.
  return absolutePath(path.starts_with('/') ? std::string(path) : joinPath(root, path), env);
}

namespace {

// The names of p below base, both absolute and clean; nullopt elsewhere.
std::optional<std::string> lexicallyBelow(const std::string& p, const std::string& base) {
  // The empty string means p is base itself, which differs from nullopt, so callers must test the
  // optional and not the text.
  if (p == base) return std::string();
  if (base == "/") return p.starts_with('/') ? std::optional<std::string>(p.substr(1)) : std::nullopt;
  // The slash test keeps "/work2/a" from counting as below "/work"; for "/work/a" the cut at size
  // + 1 leaves "a".
  if (p.size() > base.size() && p.starts_with(base) && p[base.size()] == '/') return p.substr(base.size() + 1);
  return std::nullopt;
}

std::optional<std::string> weaklyCanonical(const std::filesystem::path& p) {
  std::error_code ec;
  // Resolves links in the part that exists and appends the rest, so a file yet to be created still
  // gets an answer.
  std::filesystem::path real = std::filesystem::weakly_canonical(p, ec);
  if (ec) return std::nullopt;
  return withoutTrailingSlash(real.string());
}

}  // namespace

std::optional<std::string> pathBelowRoot(const std::filesystem::path& p, const std::filesystem::path& root) {
  const std::string path = cleanPath(p.string());
  // The purely textual comparison comes first and settles the common case without touching the
  // disk. Resolving p itself comes last, because it replaces the names of links with their
  // targets.
  if (auto rel = lexicallyBelow(path, cleanPath(root.string()))) return rel;
  const auto realRoot = weaklyCanonical(root);
  if (!realRoot) return std::nullopt;
  if (auto rel = lexicallyBelow(path, *realRoot)) return rel;
  const auto realPath = weaklyCanonical(p);
  if (!realPath) return std::nullopt;
  return lexicallyBelow(*realPath, *realRoot);
}

platform::Result<platform::fs::Beneath> openRoot(const std::filesystem::path& root, std::string_view rel) {
  auto opened = platform::fs::Beneath::open(root);
  if (opened) return opened;
  // Only an operating system error is rebuilt, keeping its operation and code but naming the file
  // wanted: root "/w" and rel "a.txt" report "/w/a.txt". Other errors pass through unchanged.
  const platform::OsError* cause = platform::as<platform::OsError>(opened.error());
  if (!cause) return opened;
  const std::string base = weaklyCanonical(root).value_or(root.string());
  return platform::fail(platform::osError(cause->op, rel.empty() ? base : joinPath(base, rel), cause->code));
}

bool leavesRoot(const platform::Error& err) { return platform::as<platform::fs::Escape>(err) != nullptr; }

std::optional<std::filesystem::path> confineToRoot(const std::filesystem::path& p, const std::filesystem::path& root) {
  const auto realPathOf = [](const std::filesystem::path& path) -> std::optional<std::filesystem::path> {
    std::error_code ec;
    // Made absolute first, because weakly_canonical can leave a relative path relative when its
    // first element does not exist, and the two sides would then not compare.
    const std::filesystem::path absolute = std::filesystem::absolute(path, ec);
    if (ec) return std::nullopt;
    std::filesystem::path real = std::filesystem::weakly_canonical(absolute, ec);
    if (ec) return std::nullopt;
    return real;
  };
  const auto realRoot = realPathOf(root);
  const auto realPath = realPathOf(p);
  if (!realRoot || !realPath) return std::nullopt;
  std::string base = withoutTrailingSlash(realRoot->string());
  std::string inner = withoutTrailingSlash(realPath->string());
#ifdef _WIN32
  base = platform::toLowerUnicode(base);
  inner = platform::toLowerUnicode(inner);
#endif
  // The added slash keeps "/work2" out of "/work". The root "/" needs its own case, as "//" would
  // match no path below it.
  const bool inside = inner == base || (base == "/" ? inner.starts_with('/') : inner.starts_with(base + '/'));
  if (!inside) return std::nullopt;
  // Built from realPath again, since inner may have been folded to lower case for the comparison.
  return std::filesystem::path(withoutTrailingSlash(realPath->string()));
}

}  // namespace orbilune::service::skill::tools
