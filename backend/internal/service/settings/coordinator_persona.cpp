/*
 * Keeps the coordinator's persona as one JSON record under a single key of the key-value store.
 * Reading falls back to a built-in default, replacing overwrites the record, and resetting deletes
 * it so that the default shows again.
 */
#include "internal/service/settings/coordinator_persona.h"

#include <utility>

#include "internal/repository/key_value_repository.h"
#include "pkg/platform/utf8.h"

namespace orbilune::service::settings {

CoordinatorSoul getDefaultCoordinatorSoul() {
  return CoordinatorSoul{
      .name = "默认协调者",
      .traits = std::vector<std::string>{"专业", "冷静", "高效"},
      .style = "以用户需求为中心，专注于任务拆解和团队协调",
      .speech = "简洁专业，注重效率和结果",
      .background = "一个经验丰富的任务协调者，擅长分析需求并分配给专业团队成员",
      .values = std::vector<std::string>{"效率", "质量", "协作"},
      .strengths = std::vector<std::string>{"任务拆解", "团队协调", "需求分析"},
      .weaknesses = std::vector<std::string>{"不擅长执行代码", "依赖团队成员"},
  };
}

std::string coordinatorSoulJson(const CoordinatorSoul& soul) {
  // Nothing in a persona can fail to write.
  return platform::json::writeRecord(soul).value_or("");
}

// withReplacementRunes runs first, so that bad UTF-8 in the text is replaced before the reader
// sees it.
platform::Result<CoordinatorSoul> parseCoordinatorSoul(std::string_view json) {
  return platform::json::readRecord<CoordinatorSoul>(platform::withReplacementRunes(json), kCoordinatorSoulType);
}

CoordinatorPersona::CoordinatorPersona(std::shared_ptr<repository::KeyValueRepository> kvRepo)
    : kvRepo_(std::move(kvRepo)) {}

// Has no error to return: a failed read, a missing key and text that does not parse lead alike to
// the default, with false as the sign that it was not stored.
CoordinatorPersona::Current CoordinatorPersona::Get(const platform::Context& ctx) const {
  if (auto stored = kvRepo_->Get(ctx, std::string(kCoordinatorSoulKey))) {
    if (auto soul = parseCoordinatorSoul(*stored)) return {std::move(*soul), true};
  }
  return {getDefaultCoordinatorSoul(), false};
}

platform::Result<CoordinatorSoul> CoordinatorPersona::Replace(const platform::Context& ctx,
                                                              CoordinatorSoul soul) const {
  // Filled in before saving, so the stored record and the returned one carry the same name.
  if (soul.name.empty()) soul.name = kDefaultCustomSoulName;
  if (auto saved = kvRepo_->Set(ctx, std::string(kCoordinatorSoulKey), coordinatorSoulJson(soul)); !saved) {
    return platform::fail(saved.error());
  }
  return soul;
}

platform::Result<CoordinatorSoul> CoordinatorPersona::Reset(const platform::Context& ctx) const {
  if (auto removed = kvRepo_->Delete(ctx, std::string(kCoordinatorSoulKey)); !removed) {
    return platform::fail(removed.error());
  }
  // The default is not written to the store: with the key gone, Get arrives at this same value.
  return getDefaultCoordinatorSoul();
}

}  // namespace orbilune::service::settings
