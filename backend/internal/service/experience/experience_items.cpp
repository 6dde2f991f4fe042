/*
 * Routes each item request to one of two sources: text searches and relevance queries go to the
 * memory store, and the rest goes straight to the repository. Results and errors are returned as
 * they come, except for the read count, whose result is dropped. The two free functions convert
 * tags between a list and its stored JSON text.
 */
#include "internal/service/experience/experience_items.h"

#include <nlohmann/json.hpp>
#include <utility>

#include "internal/repository/experience_repository.h"
#include "internal/service/experience/memory_store.h"
#include "pkg/platform/json/util.h"

namespace orbilune::service::experience {

using model::ExperienceItem;
using platform::Result;

ExperienceItems::ExperienceItems(std::shared_ptr<MemoryStore> store,
                                 std::shared_ptr<repository::ExperienceRepository> repo)
    : store_(std::move(store)), repo_(std::move(repo)) {}

Result<std::vector<ExperienceItem>> ExperienceItems::List(const platform::Context& ctx, const std::string& type,
                                                          const std::string& query, int limit) const {
  // The type filter applies only on this branch; the search below isn't given the type.
  if (query.empty()) return repo_->ListByType(ctx, type, limit);
  return store_->Search(ctx, query, "", limit);
}

Result<std::vector<ExperienceItem>> ExperienceItems::Relevant(const platform::Context& ctx, const std::string& task,
                                                              int limit) const {
  return store_->GetRelevant(ctx, "", task, limit);
}

// The item is passed on by mutable reference, so values the repository sets on it are visible to
// the caller.
Result<void> ExperienceItems::Create(const platform::Context& ctx, ExperienceItem& item) const {
  return repo_->Create(ctx, item);
}

Result<std::optional<ExperienceItem>> ExperienceItems::Find(const platform::Context& ctx,
                                                            const std::string& id) const {
  return repo_->GetByID(ctx, id);
}

void ExperienceItems::CountRead(const platform::Context& ctx, const std::string& id) const {
  (void)repo_->IncrementFrequency(ctx, id);
}

Result<void> ExperienceItems::Update(const platform::Context& ctx, ExperienceItem& item) const {
  return repo_->Update(ctx, item);
}

Result<void> ExperienceItems::Delete(const platform::Context& ctx, const std::string& id) const {
  return repo_->Delete(ctx, id);
}

// An absent list and an empty one stay distinct: the first gives null, the second [].
std::string tagsText(const model::TagList& tags) {
  if (!tags) return "null";
  return platform::json::dumpJson(nlohmann::json(*tags));
}

std::string tagsJson(const std::string& text) {
  // The false argument turns off exceptions, so malformed text yields a discarded value that fails
  // the array check and ends as null.
  const nlohmann::json parsed = nlohmann::json::parse(text, nullptr, false);
  if (!parsed.is_array()) return "null";
  nlohmann::json tags = nlohmann::json::array();
  // One element of another kind rejects the whole list: ["a",null] becomes ["a",""], but ["a",1]
  // becomes null.
  for (const auto& tag : parsed) {
    if (tag.is_string()) tags.push_back(tag);
    else if (tag.is_null()) tags.push_back("");  // the decoder leaves a null element empty
    else return "null";
  }
  return platform::json::dumpJson(tags);
}

}  // namespace orbilune::service::experience
