#pragma once
// The children the built-in tools start: each gets the server's environment
// as its Env holds it, less the language-model secrets, so that a command
// such as "env" or "echo $VAR" cannot hand a key to the model, and starts
// through the runner it was given.

#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "pkg/llm/live_settings.h"
#include "pkg/platform/context.h"
#include "pkg/platform/env.h"
#include "pkg/platform/error.h"
#include "pkg/platform/process/process.h"

namespace orbilune::service::skill::tools {

// The variables always kept from children.
inline constexpr std::string_view kWithheldVariables[] = {"ORBILUNE_LLM_API_KEY", "ANTHROPIC_AUTH_TOKEN",
                                                          "ANTHROPIC_API_KEY", "ORBILUNE_EXTERNAL_AGENT_TOKEN"};

// The variable a setting names: "NAME" for "$NAME" or "${NAME}" as the whole
// value, none otherwise.
std::optional<std::string> variableNamedBy(std::string_view setting);

// How a tool's child is started and what environment it gets. The live
// settings' llm.api_key and llm.base_url, as they stand at each start,
// withhold the variable they name ("$NAME" or "${NAME}") too, so a later
// edit that names another variable withholds that one from then on.
class ChildEnvironment {
 public:
  // None: starts nothing (run fails); an owner that starts children checks
  // for one with requireChildren.
  ChildEnvironment() = default;
  // Without live settings only the fixed variables are withheld.
  ChildEnvironment(std::shared_ptr<const platform::Env> env, std::shared_ptr<const platform::process::Runner> runner,
                   std::shared_ptr<const llm::LiveSettings> live = nullptr)
      : env_(std::move(env)), runner_(std::move(runner)), live_(std::move(live)) {}

  // Whether there is an Env and a runner to start children with.
  bool ready() const { return env_ && runner_; }
  // The Env the children's variables come from; ready() must hold.
  const platform::Env& env() const { return *env_; }

  // The Env's variables less the withheld ones, whose values are first
  // cleared from this process's own environment block
  // (platform::wipeEnvironmentValues); empty without an Env.
  std::map<std::string, std::string> variables() const;

  // cmd through the runner with variables() as its whole environment.
  platform::Result<platform::process::Outcome> run(const platform::Context& ctx,
                                                   platform::process::Command cmd) const;

 private:
  std::shared_ptr<const platform::Env> env_;
  std::shared_ptr<const platform::process::Runner> runner_;
  std::shared_ptr<const llm::LiveSettings> live_;
};

// children itself; throws std::invalid_argument ("<owner> needs a child
// environment") when it is not ready, so a part wired without one fails when
// it is built.
ChildEnvironment requireChildren(ChildEnvironment children, std::string_view owner);

}  // namespace orbilune::service::skill::tools
