#pragma once
// The built-in tool skill_searcher: finds skills in the skill market, first
// through its search API and, when that finds nothing, through the market's
// command-line tool clawhub; it also lists what that tool reports.

#include <string>
#include <utility>

#include "internal/service/skill/tools/child_environment.h"
#include "pkg/platform/context.h"
#include "pkg/platform/error.h"
#include "pkg/platform/value.h"

namespace orbilune::service::skill::tools {

class SkillSearcher final {
 public:
  // baseURL: the search API's versioned base address (its path ends in /v1).
  // The clawhub command starts through children, with its environment.
  explicit SkillSearcher(std::string baseURL, ChildEnvironment children)
      : baseURL_(std::move(baseURL)), children_(std::move(children)) {}

  const std::string& baseURL() const { return baseURL_; }

  // params["query"] (text, required); params["limit"] (a double, truncated
  // toward zero; 5 when absent or of another kind, an integer included; no
  // bounds). Found: success, source ("clawhub_api" or "clawhub_cli"),
  // query, results, count. Nothing found, whatever failed on the way:
  // success false with "no results found" and a suggestion, no error value.
  // Only a missing query is an error value.
  platform::Result<platform::Value> Search(const platform::Context& ctx, const platform::Value::Map& params) const;

  // Runs "clawhub list": success and skills (its output), or success false
  // and error (its standard error), both trimmed. Never an error value.
  platform::Result<platform::Value> List(const platform::Context& ctx, const platform::Value::Map& params) const;

 private:
  std::string baseURL_;
  ChildEnvironment children_;
};

inline SkillSearcher NewSkillSearcher(std::string baseURL, ChildEnvironment children) {
  return SkillSearcher(std::move(baseURL), std::move(children));
}

}  // namespace orbilune::service::skill::tools
