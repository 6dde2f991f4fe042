/*
 * Turns one skill record into JSON text through an ordered object, so the order of the assignments
 * in skillToJson is the order of the keys in the output.
 */
#include "internal/service/skill/skill_json.h"

#include "pkg/platform/json/util.h"
#include "pkg/platform/json/value.h"

namespace orbilune::service::skill {
namespace {

using Json = nlohmann::ordered_json;

// Calls one on each item and keeps the order of the vector.
template <class T, class F>
Json listOrNull(const std::vector<T>& items, F&& one) {
  if (items.empty()) return nullptr;
  Json list = Json::array();
  for (const auto& item : items) list.push_back(one(item));
  return list;
}

}  // namespace

std::string skillToJson(const Skill& skill) {
  Json out;
  out["id"] = skill.ID;
  out["name"] = skill.Name;
  out["description"] = skill.Description;
  // The flag is atomic and can be switched by another thread meanwhile; load takes its value once,
  // without the registry's lock.
  out["enabled"] = skill.Enabled.load();
  out["actions"] = listOrNull(skill.Actions, [](const SkillAction& a) {
    Json action;
    action["name"] = a.Name;
    action["handler"] = a.Handler;
    if (!a.Config.empty()) action["config"] = platform::json::toJson(platform::Value(a.Config));
    return action;
  });
  out["triggers"] = listOrNull(skill.Triggers, [](const std::string& t) { return Json(t); });
  if (!skill.Metadata.empty()) out["metadata"] = platform::json::toJson(platform::Value(skill.Metadata));
  return platform::json::dumpJson(out);
}

}  // namespace orbilune::service::skill
