/*
 * Converts a skill's permission record to JSON text and back. Writing emits the keys in a fixed
 * order; reading first checks syntax, then the top-level type, then each field, and stops with an
 * error rather than returning a partly filled record.
 */
#include "internal/model/skill_permission.h"

#include <nlohmann/json.hpp>

#include "pkg/platform/json/util.h"

namespace orbilune::model {
namespace {

// An empty list becomes null, where converting the vector directly would give []; a list holding
// "/tmp" becomes ["/tmp"]. Both branches name the JSON type because nullptr and a vector share no
// common type.
nlohmann::ordered_json textList(const std::vector<std::string>& items) {
  return items.empty() ? nlohmann::ordered_json(nullptr) : nlohmann::ordered_json(items);
}

}  // namespace

std::string marshalSkillPermission(const SkillPermission& p) {
  // ordered_json keeps insertion order, whereas plain nlohmann::json would sort the keys by name.
  const nlohmann::ordered_json j{{"skill_id", p.SkillID},
                                 {"allow_file_read", p.AllowFileRead},
                                 {"allow_file_write", p.AllowFileWrite},
                                 {"allow_network", p.AllowNetwork},
                                 {"allow_exec", p.AllowExec},
                                 {"max_exec_time", p.MaxExecTime},
                                 {"allowed_paths", textList(p.AllowedPaths)},
                                 {"blocked_hosts", textList(p.BlockedHosts)}};
  return platform::json::dumpJson(j);
}

platform::Result<SkillPermission> unmarshalSkillPermission(std::string_view json) {
  if (!platform::json::isValidJson(json)) return platform::fail(platform::json::syntaxError(json));
  // The false argument turns parse exceptions off, so a failure comes back as a discarded value
  // that must be tested before use.
  const nlohmann::json parsed = nlohmann::json::parse(json, nullptr, false);
  SkillPermission p;
  // Our writer never stores bytes that are not UTF-8, the one other way to fail here.
  if (parsed.is_discarded()) return platform::fail("permission config is not UTF-8");
  // A bare null yields the default record: every permission flag false, max_exec_time 0 and both
  // lists empty.
  if (parsed.is_null()) return p;
  if (!parsed.is_object()) {
    return platform::fail(std::string("json: cannot unmarshal ") + platform::json::typeName(parsed) +
                          " into Go value of type model.SkillPermission");
  }
  namespace pj = platform::json;
  // The braced list runs all eight reads, left to right, before the loop body starts; the loop
  // then reports the first failure in that order.
  for (auto r : {pj::readField(parsed, "skill_id", p.SkillID), pj::readField(parsed, "allow_file_read", p.AllowFileRead),
                 pj::readField(parsed, "allow_file_write", p.AllowFileWrite),
                 pj::readField(parsed, "allow_network", p.AllowNetwork),
                 pj::readField(parsed, "allow_exec", p.AllowExec),
                 pj::readField(parsed, "max_exec_time", p.MaxExecTime),
                 pj::readField(parsed, "allowed_paths", p.AllowedPaths),
                 pj::readField(parsed, "blocked_hosts", p.BlockedHosts)}) {
    if (!r) return platform::fail(r.error());
  }
  return p;
}

}  // namespace orbilune::model
