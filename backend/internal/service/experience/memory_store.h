#pragma once
// MemoryStore: finds experience items, by plain text and by the keywords of
// a task description. Holds no state; request handlers share one.

#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "internal/model/experience_item.h"
#include "internal/repository/experience_repository.h"
#include "internal/service/completion/llm_provider.h"
#include "pkg/platform/context.h"
#include "pkg/platform/error.h"

namespace orbilune::service::experience {

class MemoryStore {
 public:
  // llmProv may be null; no search uses it yet.
  MemoryStore(std::shared_ptr<repository::ExperienceRepository> repo, std::shared_ptr<completion::LLMProvider> llmProv);

  // Items whose content holds query literally, most frequent first; a
  // limit of 0 or less means 20. The second argument is not used.
  platform::Result<std::vector<model::ExperienceItem>> Search(const platform::Context& ctx, const std::string& query,
                                                              const std::string& unused, int limit);
  // Items found by the task text's keywords, merged by id and sorted by
  // relevance; with no keyword or no find, the top items of every type. A
  // limit of 0 or less means 10. The second argument is not used.
  platform::Result<std::vector<model::ExperienceItem>> GetRelevant(const platform::Context& ctx,
                                                                   const std::string& unused,
                                                                   const std::string& task, int limit);

 private:
  std::shared_ptr<repository::ExperienceRepository> repo_;
  std::shared_ptr<completion::LLMProvider> llmProv_;
};

std::shared_ptr<MemoryStore> NewMemoryStore(std::shared_ptr<repository::ExperienceRepository> repo,
                                            std::shared_ptr<completion::LLMProvider> llmProv);

// The words of text between runs of blank, line feed, comma, full stop and
// the ideographic and full-width 。！？，; words of one byte are dropped,
// and at most the first 10 are kept.
std::vector<std::string> extractKeywords(std::string_view text);

// Higher frequency first, then the later last_updated (unreadable times are
// the earliest), by the pairwise exchange that fixes the order of ties.
void sortByRelevance(std::vector<model::ExperienceItem>& items);

}  // namespace orbilune::service::experience
