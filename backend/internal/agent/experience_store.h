#pragma once
// An agent's memory of past work in the experience_items table: what it
// adds after a task, and the items whose words overlap a text, which the
// agent's prompts quote. It keeps nothing between calls.

#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "pkg/platform/clock.h"
#include "pkg/platform/error.h"
#include "pkg/platform/logger.h"
#include "pkg/platform/value.h"

namespace orbilune::platform::orm {
class Db;
}

namespace orbilune::agent {

class ExperienceStore {
 public:
  // clock stamps the items it writes.
  ExperienceStore(std::string agentID, std::shared_ptr<platform::orm::Db> db, platform::Logger logger,
                  std::shared_ptr<const platform::WallClock> clock);

  // A "success" item of category "agent"; its tags are the agent id, then
  // the metadata's keys (the values are not kept).
  platform::Result<void> Add(const std::string& agentID, const std::string& content,
                             const platform::Value::Map& metadata);
  // Contents holding query, most frequent first; a limit of 0 or less is 10.
  platform::Result<std::vector<std::string>> Search(const std::string& agentID, const std::string& query,
                                                    int limit);
  // Up to 5 contents of the 50 most used items (any agent's), best word
  // overlap with text first; each returned item is used once more.
  platform::Result<std::vector<std::string>> GetRelevant(const std::string& agentID, const std::string& text);

  const std::string& agentID() const { return agentID_; }

 private:
  const std::string agentID_;
  const std::shared_ptr<platform::orm::Db> db_;
  const std::shared_ptr<const platform::WallClock> clock_;
  const platform::Logger logger_;
};

// Lower-cased runs of ASCII letters and digits longer than 2, in order,
// repeats kept; every other character (Chinese included) ends a run.
std::vector<std::string> tokenize(std::string_view text);
// How many of the query tokens (each occurrence) are among content's tokens.
int scoreOverlap(std::string_view content, const std::vector<std::string>& queryTokens);

}  // namespace orbilune::agent
