/*
 * Serves the skill list, single skills, registration, removal and the enable switch over the skill
 * catalog. A catalog skill may carry a stored row, a registry entry or both, and toRecord merges
 * them into one wire item. Most catalog calls answer on two levels, which the routes test in
 * order: the outer result says whether the call worked, the inner value whether the skill was
 * found, or for Register whether the name was free. The handler keeps no state but the catalog
 * pointer.
 */
#include "internal/handler/skill_handler.h"

#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "internal/handler/answer.h"
#include "internal/handler/bind_body.h"
#include "internal/handler/services.h"
#include "internal/handler/skill_wire.h"
#include "internal/service/skill/skill_catalog.h"
#include "pkg/platform/error.h"
#include "pkg/platform/http/router.h"

namespace orbilune::handler {

namespace http = platform::http;
using platform::Result;
using service::skill::CatalogSkill;

namespace {

// Rows read back carry the server's zone: the routes show UTC, to the second.
std::string showTime(const model::DateTime& t) { return t.utc().rfc3339(); }

// An empty config becomes a default Value instead of an empty map, so an action registered without
// a config and one registered with {} look the same to clients.
skill_wire::SkillAction toRecord(const service::skill::SkillAction& a) {
  return {.name = a.Name,
          .handler = a.Handler,
          .config = a.Config.empty() ? platform::Value() : platform::Value(a.Config)};
}

// Identity and times from the row when there is one; the lists only from
// the registry entry (an entry's empty list is [], no entry is null).
skill_wire::SkillItem toRecord(const CatalogSkill& s) {
  // The row wins wherever both exist. With a row that is disabled and an entry that is enabled,
  // the item shows enabled false, yet its actions and triggers still come from the entry.
  skill_wire::SkillItem item;
  if (s.row) {
    item.id = s.row->ID;
    item.name = s.row->Name;
    item.description = s.row->Description;
    item.enabled = s.row->Enabled;
    item.created_at = showTime(s.row->CreatedAt);
    item.updated_at = showTime(s.row->UpdatedAt);
  } else if (s.entry) {
    // A registry entry without a row has no stored times to show, so created_at and updated_at
    // keep their defaults.
    item.id = s.entry->ID;
    item.name = s.entry->Name;
    item.description = s.entry->Description;
    // The flag is atomic, so this is a snapshot; it may change while the item is being built.
    item.enabled = s.entry->Enabled.load();
  }
  if (s.entry) {
    // Creating the list before the loop is what makes an entry with no actions show []; without it
    // the field would stay unset, as it does for a skill that has no entry.
    item.actions.emplace();
    for (const auto& a : s.entry->Actions) item.actions->push_back(toRecord(a));
    item.triggers = s.entry->Triggers;
  }
  return item;
}

// Shared by the read, delete and enable or disable routes, so an unknown id gets the same 404 text
// from each.
platform::Error skillNotFound() { return refuseHtml(404, "skill not found"); }

// Const throughout, so one instance can serve all six routes; any change to a skill happens inside
// the catalog.
class SkillHandler {
 public:
  explicit SkillHandler(std::shared_ptr<const service::skill::SkillCatalog> skills);

  // GET /skills
  platform::Result<void> ListSkills(platform::http::Ctx& c) const;
  // POST /skills
  platform::Result<void> RegisterSkill(platform::http::Ctx& c) const;
  // GET /skills/:id
  platform::Result<void> GetSkill(platform::http::Ctx& c) const;
  // DELETE /skills/:id
  platform::Result<void> UnregisterSkill(platform::http::Ctx& c) const;
  // POST /skills/:id/enable
  platform::Result<void> EnableSkill(platform::http::Ctx& c) const;
  // POST /skills/:id/disable
  platform::Result<void> DisableSkill(platform::http::Ctx& c) const;

 private:
  // The common body of EnableSkill and DisableSkill, which differ only in the flag they pass.
  platform::Result<void> setEnabled(platform::http::Ctx& c, bool enabled) const;

  const std::shared_ptr<const service::skill::SkillCatalog> skills_;
};

}  // namespace

SkillHandler::SkillHandler(std::shared_ptr<const service::skill::SkillCatalog> skills) : skills_(std::move(skills)) {}

Result<void> SkillHandler::ListSkills(http::Ctx& c) const {
  auto skills = skills_->List(c.context());
  if (!skills) return platform::fail(failure(skills.error(), skill_wire::kHtml));
  // With no skills the vector stays empty and is still answered with 200; an empty catalog is not
  // an error.
  std::vector<skill_wire::SkillItem> items;
  items.reserve(skills->size());
  for (const auto& s : *skills) items.push_back(toRecord(s));
  return answerDataList(c, 200, items);
}

Result<void> SkillHandler::RegisterSkill(http::Ctx& c) const {
  // Binding uses the default mode here, so the relaxed body rules of the skill factory routes
  // don't apply to this one.
  auto req = bindBody<skill_wire::RegisterSkillRequest>(c, "handler.RegisterSkillRequest");
  if (!req) return platform::fail(req.error());
  // Checked before the fields are moved out of req, and before the catalog is touched. Only an
  // empty name is refused; a name of spaces passes this test.
  if (req->name.empty()) return platform::fail(refuseHtml(400, "name is required"));
  service::skill::NewSkill skill{.name = std::move(req->name),
                                 .description = std::move(req->description),
                                 .triggers = std::move(req->triggers)};
  for (auto& a : req->actions) {
    // A config that was not sent becomes an empty map, so the catalog gets a map for each action.
    // The strings and maps are moved, which leaves req->actions unusable afterwards.
    skill.actions.push_back({.Name = std::move(a.name),
                             .Handler = std::move(a.handler),
                             .Config = a.config.map ? std::move(*a.config.map) : platform::Value::Map{}});
  }
  auto registered = skills_->Register(c.context(), std::move(skill));
  if (!registered) return platform::fail(failure(registered.error(), skill_wire::kHtml));
  // A call that worked but returned no skill means the name is taken. That is a conflict the
  // client can resolve, so it gets 409 and not the failure answer above.
  if (!*registered) return platform::fail(refuseHtml(409, "skill with this name already exists"));
  // The first star unwraps the result and the second the skill inside it, which is only valid
  // after both checks above. The 201 body has the same shape as an item of the list.
  return answerDataRecord(c, 201, toRecord(**registered));
}

Result<void> SkillHandler::GetSkill(http::Ctx& c) const {
  auto skill = skills_->Get(c.context(), std::string(c.param("id")));
  if (!skill) return platform::fail(failure(skill.error(), skill_wire::kHtml));
  // The lookup worked but found nothing; testing this before the double dereference below keeps it
  // from reading an empty value.
  if (!*skill) return platform::fail(skillNotFound());
  return answerDataRecord(c, 200, toRecord(**skill));
}

Result<void> SkillHandler::UnregisterSkill(http::Ctx& c) const {
  auto removed = skills_->Delete(c.context(), std::string(c.param("id")));
  if (!removed) return platform::fail(failure(removed.error(), skill_wire::kHtml));
  // False means there was nothing to delete, so the client gets 404 and not the 204 of a completed
  // removal.
  if (!*removed) return platform::fail(skillNotFound());
  return c.noContent(204);
}

Result<void> SkillHandler::EnableSkill(http::Ctx& c) const { return setEnabled(c, true); }

Result<void> SkillHandler::DisableSkill(http::Ctx& c) const { return setEnabled(c, false); }

Result<void> SkillHandler::setEnabled(http::Ctx& c, bool enabled) const {
  // Copied into a string because it is needed twice: the catalog call takes it first, and only the
  // answer moves it away. Moving it earlier would send an empty id back.
  std::string id(c.param("id"));
  auto changed = skills_->SetEnabled(c.context(), id, enabled);
  if (!changed) return platform::fail(failure(changed.error(), skill_wire::kHtml));
  if (!*changed) return platform::fail(skillNotFound());
  // The answer repeats the requested state and doesn't read the skill again. Enabling "a" answers
  // with enabled true and id "a" once the catalog reports that it found the skill.
  return answer(c, 200, skill_wire::EnabledAnswer{.enabled = enabled, .id = std::move(id)});
}

void registerSkillRoutes(http::Router& router, const Services& services) {
  if (!services.skillCatalog) return;
  // The handler is owned jointly by the route lambdas, and it in turn shares the catalog, so
  // neither depends on this function's locals.
  const auto h = std::make_shared<const SkillHandler>(services.skillCatalog);
  addRoute(router, "GET", "/skills", [h](http::Ctx& c) { return h->ListSkills(c); });
  addRoute(router, "POST", "/skills", [h](http::Ctx& c) { return h->RegisterSkill(c); });
  addRoute(router, "GET", "/skills/:id", [h](http::Ctx& c) { return h->GetSkill(c); });
  addRoute(router, "DELETE", "/skills/:id", [h](http::Ctx& c) { return h->UnregisterSkill(c); });
  addRoute(router, "POST", "/skills/:id/enable", [h](http::Ctx& c) { return h->EnableSkill(c); });
  addRoute(router, "POST", "/skills/:id/disable", [h](http::Ctx& c) { return h->DisableSkill(c); });
}

}  // namespace orbilune::handler
