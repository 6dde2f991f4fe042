/*
 * Recurses through a tree on lstat() details, so a link to a directory counts as a non-directory
 * and ends its branch.
 */
#include "pkg/platform/fs/walk.h"

#include "pkg/platform/fs/directory.h"

namespace orbilune::platform::fs {

namespace {

void walkEntry(const std::filesystem::path& path, const FileInfo& info, const WalkVisitor& visit) {
  if (!info.isDirectory) {
    visit(path, info);
    return;
  }
  // Listed before the visit, so the directory gets a single call, carrying either its details or
  // the listing error.
  auto entries = readDir(path);
  if (!entries) {
    visit(path, fail(entries.error()));
    return;
  }
  visit(path, info);
  for (const DirEntry& entry : *entries) {
    const std::filesystem::path child = path / entry.name;
    auto childInfo = lstat(child);
    if (!childInfo) {
      visit(child, childInfo);
      continue;
    }
    walkEntry(child, *childInfo, visit);
  }
}

}  // namespace

void walk(const std::filesystem::path& root, const WalkVisitor& visit) {
  auto info = lstat(root);
  if (!info) {
    visit(root, info);
    return;
  }
  walkEntry(root, *info, visit);
}

}  // namespace orbilune::platform::fs
