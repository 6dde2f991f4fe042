/*
 * Carries a call's root directory inside its Context and decides whether a root may be used.
 * withCallRoot stores the path and callRootOf reads it back, both through one key private to this
 * unit. allowedRoots gathers the permitted base directories, which rootAllowed then tests a root
 * against.
 */
#include "internal/service/skill/call_root.h"

#include "internal/service/skill/tools/file_writer_skill.h"
#include "internal/service/skill/tools/workspace_root.h"

namespace orbilune::service::skill {
namespace {

// Lookup goes through this one object, so code elsewhere reaches the root only by callRootOf.
const platform::ContextKey<std::filesystem::path> kCallRoot("call_root");

}  // namespace

platform::Context withCallRoot(const platform::Context& ctx, std::filesystem::path root) {
  if (root.empty()) return ctx;
  return platform::WithValue(ctx, kCallRoot, std::move(root));
}

const std::filesystem::path* callRootOf(const platform::Context& ctx) { return ctx.value(kCallRoot); }

std::filesystem::path defaultWorkspace(const platform::Env& env) { return tools::getDefaultWorkspaceRoot(env); }

std::vector<std::filesystem::path> allowedRoots(const AllowedRootSource& extra, const platform::Env& env) {
  std::vector<std::filesystem::path> roots{tools::getDefaultWorkspaceRoot(env), tools::FileWriterSkill(env).allowedDir()};
  if (extra) {
    for (auto& dir : extra()) {
      // Empty entries are dropped here and skipped again in rootAllowed, so an empty path never
      // counts as a base.
      if (!dir.empty()) roots.push_back(std::move(dir));
    }
  }
  return roots;
}

bool rootAllowed(const std::filesystem::path& root, const std::vector<std::filesystem::path>& allowed) {
  for (const auto& base : allowed) {
    if (!base.empty() && tools::confineToRoot(root, base)) return true;
  }
  return false;
}

}  // namespace orbilune::service::skill
