#pragma once
// The one question a collaboration run asks about dev teams: where a named
// team works. An empty answer means the team has no directory of its own.

#include <string>
#include <string_view>

namespace orbilune::service::devteam {

class TeamSandboxLookup {
 public:
  virtual ~TeamSandboxLookup() = default;
  // The team's sandbox directory exactly as configured; empty when the
  // team is unknown or has none.
  virtual std::string GetTeamSandboxDir(std::string_view teamID) const = 0;
};

}  // namespace orbilune::service::devteam
