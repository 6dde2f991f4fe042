#pragma once
// The experience items (table experience_items) as the /experiences routes
// use them: listing by type or text, the relevance query for a task, single
// items and their read counts, and the tags' stored text.

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "internal/model/experience_item.h"
#include "internal/model/experience_lib.h"
#include "pkg/platform/context.h"
#include "pkg/platform/error.h"

namespace orbilune::repository {
class ExperienceRepository;
}

namespace orbilune::service::experience {

class MemoryStore;

class ExperienceItems {
 public:
  ExperienceItems(std::shared_ptr<MemoryStore> store, std::shared_ptr<repository::ExperienceRepository> repo);

  // A non-empty query searches every type; else the items of type (empty: any).
  platform::Result<std::vector<model::ExperienceItem>> List(const platform::Context& ctx, const std::string& type,
                                                            const std::string& query, int limit) const;
  platform::Result<std::vector<model::ExperienceItem>> Relevant(const platform::Context& ctx,
                                                                const std::string& task, int limit) const;
  platform::Result<void> Create(const platform::Context& ctx, model::ExperienceItem& item) const;
  platform::Result<std::optional<model::ExperienceItem>> Find(const platform::Context& ctx,
                                                              const std::string& id) const;
  // Counted in one statement; a failed count does not fail the read.
  void CountRead(const platform::Context& ctx, const std::string& id) const;
  platform::Result<void> Update(const platform::Context& ctx, model::ExperienceItem& item) const;
  platform::Result<void> Delete(const platform::Context& ctx, const std::string& id) const;

 private:
  const std::shared_ptr<MemoryStore> store_;
  const std::shared_ptr<repository::ExperienceRepository> repo_;
};

// The stored text of a tag list; no list is the text null.
std::string tagsText(const model::TagList& tags);
// The stored tags as JSON for an answer: a list of texts, else null.
std::string tagsJson(const std::string& text);

}  // namespace orbilune::service::experience
