/*
 * Serves two read-only calls, one for a file's content and one for a directory's entries, over a
 * shared path check. confined turns the call's root and the given path into an absolute root, a
 * resolved path for answers and messages, and a relative path for access. Read and ListDir then
 * open the root and reach the file or directory by that relative path, so the resolved path is
 * only ever shown, not opened.
 */
#include "internal/service/skill/tools/file_reader_skill.h"

#include <filesystem>
#include <string>

#include "internal/service/skill/tools/tool_params.h"
#include "internal/service/skill/tools/workspace_root.h"
#include "pkg/platform/format.h"
#include "pkg/platform/fs/beneath.h"

namespace orbilune::service::skill::tools {

namespace {

// The relative path belongs to this root; the two must be used together.
struct Target {
  std::filesystem::path root;      // made absolute
  std::filesystem::path resolved;  // as the answer names it
  std::string rel;                 // below the root, for the walk
};

// Resolves path (pathError names a failure to make it absolute) against
// the call's root and keeps it below that root.
platform::Result<Target> confined(const std::filesystem::path& callRoot, std::string_view path,
                                  std::string_view pathError, const platform::Env& env) {
  // An empty call root falls back to the default workspace root.
  const std::string root = callRoot.empty() ? getDefaultWorkspaceRoot(env).string() : callRoot.string();
  auto absRoot = absolutePath(root, env);
  // Three failures stay apart: a bad root, a path that cannot be resolved (named by pathError),
  // and a path that resolves but lies outside the root.
  if (!absRoot) return platform::fail(platform::errorf("invalid workspace root: %w", absRoot.error()));
  auto resolved = resolveInRoot(root, path, env);
  if (!resolved) return platform::fail(platform::errorf("%s: %w", pathError, resolved.error()));
  auto rel = pathBelowRoot(*resolved, *absRoot);
  if (!rel) return platform::fail(std::string(kReaderOutsideRoot));
  return Target{*absRoot, *resolved, *rel};
}

}  // namespace

platform::Result<platform::Value> FileReaderSkill::Read(const platform::Context& /*ctx*/, const std::filesystem::path& root,
                                                       const platform::Value::Map& params) const {
  const std::string path = textParam(params, "path");
  if (path.empty()) return platform::fail("missing 'path' parameter");
  auto target = confined(root, path, "invalid path", *env_);
  if (!target) return platform::fail(target.error());
  // Used for both the open and the read. Leaving the root gets the fixed text, the same as from
  // confined; other errors are wrapped with the resolved path. It captures target by reference, so
  // it may be called only after target was found to hold a value.
  const auto failed = [&](const platform::Error& err) {
    if (leavesRoot(err)) return platform::fail(std::string(kReaderOutsideRoot));
    return platform::fail(platform::errorf("readFile(%q): %w", target->resolved.string(), err));
  };
  // Opened by handle beneath the root, so a link swapped in after the
  // check leads nowhere else.
  auto opened = openRoot(target->root, target->rel);
  if (!opened) return failed(opened.error());
  auto content = opened->readFile(target->rel);
  if (!content) return failed(content.error());
  platform::Value answer = platform::Value::map();
  answer.set("path", target->resolved.string());
  // Taken before content is moved into the answer on the next line; afterwards the string's size
  // could no longer be relied on. It counts bytes, not characters.
  answer.set("size", static_cast<int64_t>(content->size()));
  answer.set("content", std::move(*content));
  return answer;
}

platform::Result<platform::Value> FileReaderSkill::ListDir(const platform::Context& /*ctx*/, const std::filesystem::path& root,
                                                          const platform::Value::Map& params) const {
  // An empty dir lists the root itself.
  const std::string given = textParam(params, "dir");
  // given is a named local because the view passed here points into it. "." resolves to the root
  // itself.
  auto target = confined(root, given.empty() ? std::string_view(".") : std::string_view(given), "invalid dir", *env_);
  if (!target) return platform::fail(target.error());
  // Same split as in Read, with readDir as the name of the operation in the message.
  const auto failed = [&](const platform::Error& err) {
    if (leavesRoot(err)) return platform::fail(std::string(kReaderOutsideRoot));
    return platform::fail(platform::errorf("readDir(%q): %w", target->resolved.string(), err));
  };
  auto opened = openRoot(target->root, target->rel);
  if (!opened) return failed(opened.error());
  // Opening the root, opening the directory and listing it can each fail, and all three go through
  // failed, so the caller sees one form of message.
  auto dir = opened->openDir(target->rel);
  if (!dir) return failed(dir.error());
  auto entries = dir->list();
  if (!entries) return failed(entries.error());
  platform::Value::List listed;
  for (const auto& entry : *entries) {
    // An entry gone since the listing keeps its name and kind, size 0.
    listed.push_back(platform::Value::Map{{"name", entry.name},
                                          {"is_dir", entry.isDirectory},
                                          {"size", static_cast<int64_t>(entry.info ? entry.info->size : 0)}});
  }
  platform::Value answer = platform::Value::map();
  answer.set("dir", target->resolved.string());
  // An empty directory answers null, not an empty list, so callers must accept both forms.
  answer.set("entries", listed.empty() ? platform::Value() : platform::Value(std::move(listed)));
  return answer;
}

}  // namespace orbilune::service::skill::tools
