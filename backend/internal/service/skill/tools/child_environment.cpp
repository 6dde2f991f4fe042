/*
 * Builds the environment for child processes and starts them through the given runner. The names
 * to withhold are the fixed list plus those the live settings refer to, gathered anew for each
 * start. They are wiped from this process and left out of the child's variables.
 */
#include "internal/service/skill/tools/child_environment.h"

#include <algorithm>
#include <stdexcept>

#include "pkg/platform/environment.h"
#include "pkg/platform/process/environment.h"

namespace orbilune::service::skill::tools {

std::optional<std::string> variableNamedBy(std::string_view setting) {
  // The length check refuses a lone "$" and makes front() below valid.
  if (setting.size() < 2 || setting.front() != '$') return std::nullopt;
  std::string_view name = setting.substr(1);
  if (name.front() == '{') {
    // "${}" leaves "{}", two characters, and is refused; "${A}" leaves "{A}" and yields "A".
    if (name.size() < 3 || !name.ends_with('}')) return std::nullopt;
    name = name.substr(1, name.size() - 2);
  }
  return std::string(name);
}

// Though const, this changes the process: after a call, the withheld variables no longer have
// their values in its own environment.
std::map<std::string, std::string> ChildEnvironment::variables() const {
  if (!env_) return {};
  std::vector<std::string> keys(std::begin(kWithheldVariables), std::end(kWithheldVariables));
  if (live_) {
    for (const std::string& setting : live_->secretSettings()) {
      // A setting that holds a literal value instead of a reference adds no name.
      if (auto name = variableNamedBy(setting)) keys.push_back(std::move(*name));
    }
  }
  // The same values leave this process's own block first, so the child
  // cannot read them back from /proc/<parent>/environ either; a setting
  // edited since start may name a variable start-up did not clear.
  (void)platform::wipeEnvironmentValues(
      [&keys](std::string_view name) { return std::find(keys.begin(), keys.end(), name) != keys.end(); });
  return platform::process::environmentWithout(*env_, keys);
}

platform::Result<platform::process::Outcome> ChildEnvironment::run(const platform::Context& ctx,
                                                                   platform::process::Command cmd) const {
  // Tested first, so a call that cannot start anything wipes nothing.
  if (!ready()) return platform::fail("no runner for child processes");
  // Replaces whatever environment the caller had put in the command.
  cmd.env = variables();
  return runner_->run(ctx, cmd);
}

ChildEnvironment requireChildren(ChildEnvironment children, std::string_view owner) {
  if (!children.ready()) throw std::invalid_argument(std::string(owner) + " needs a child environment");
  return children;
}

}  // namespace orbilune::service::skill::tools
