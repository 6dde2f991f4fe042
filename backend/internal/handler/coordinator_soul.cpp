#include "internal/handler/coordinator_soul.h"

#include "internal/handler/handler_deps.h"
#include "internal/handler/json_body.h"
#include "internal/handler/data_reply.h"
#include "internal/repository/key_value_repository.h"
#include "pkg/platform/http/ctx.h"
#include "pkg/platform/json/util.h"

namespace orbilune::handler {

namespace {

namespace http = platform::http;
using Json = nlohmann::ordered_json;

Json listJson(const std::optional<std::vector<std::string>>& list) { return list ? Json(*list) : Json(nullptr); }

Json soulJson(const CoordinatorSoul& s) {
  Json j;
  j["name"] = s.name;
  j["traits"] = listJson(s.traits);
  j["style"] = s.style;
  j["speech"] = s.speech;
  j["background"] = s.background;
  j["values"] = listJson(s.values);
  j["strengths"] = listJson(s.strengths);
  j["weaknesses"] = listJson(s.weaknesses);
  return j;
}

platform::Result<CoordinatorSoul> soulFrom(const nlohmann::json& doc) {
  CoordinatorSoul s;
  if (doc.is_null()) return s;
  if (!doc.is_object()) {
    return platform::fail(std::string("json: cannot unmarshal ") + platform::json::typeName(doc) +
                          " into Go value of type handler.CoordinatorSoul");
  }
  namespace pj = platform::json;
  for (auto r : {pj::readField(doc, "name", s.name), readOptionalList(doc, "traits", s.traits),
                 pj::readField(doc, "style", s.style), pj::readField(doc, "speech", s.speech),
                 pj::readField(doc, "background", s.background), readOptionalList(doc, "values", s.values),
                 readOptionalList(doc, "strengths", s.strengths),
                 readOptionalList(doc, "weaknesses", s.weaknesses)}) {
    if (!r) return platform::fail(r.error());
  }
  return s;
}

// {"data": soul, <key>: <flag>} with the keys in sorted order.
std::string soulAnswer(const CoordinatorSoul& soul, std::string_view flagKey, bool flag) {
  Json body;
  body["data"] = soulJson(soul);
  body[std::string(flagKey)] = flag;
  return platform::json::dumpJson(body);
}

}  // namespace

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

std::string coordinatorSoulJson(const CoordinatorSoul& soul) { return platform::json::dumpJson(soulJson(soul)); }

platform::Result<CoordinatorSoul> parseCoordinatorSoul(std::string_view json) {
  auto doc = decodeWholeValue(json);
  if (!doc) return platform::fail(doc.error());
  return soulFrom(*doc);
}

CoordinatorSoulHandler::CoordinatorSoulHandler(std::shared_ptr<repository::KeyValueRepository> kvRepo)
    : kvRepo_(std::move(kvRepo)) {}

platform::Result<void> CoordinatorSoulHandler::GetSoul(http::Ctx& c) const {
  // A missing key, a failing database and a value another tool wrote all
  // fall back to the built-in persona.
  auto stored = kvRepo_->Get(c.context(), std::string(kCoordinatorSoulKey));
  if (stored) {
    if (auto soul = parseCoordinatorSoul(*stored)) return c.sendJson(200, soulAnswer(*soul, "isCustom", true));
  }
  return c.sendJson(200, soulAnswer(getDefaultCoordinatorSoul(), "isCustom", false));
}

platform::Result<void> CoordinatorSoulHandler::UpdateSoul(http::Ctx& c) const {
  auto doc = decodeFirstValue(c.body());
  if (!doc) return answerError(c, 400, "invalid request");
  auto soul = soulFrom(*doc);
  if (!soul) return answerError(c, 400, "invalid request");
  if (soul->name.empty()) soul->name = kDefaultCustomSoulName;
  if (auto saved = kvRepo_->Set(c.context(), std::string(kCoordinatorSoulKey), coordinatorSoulJson(*soul)); !saved) {
    return answerError(c, 500, saved.error().message());
  }
  return c.sendJson(200, soulAnswer(*soul, "success", true));
}

platform::Result<void> CoordinatorSoulHandler::ResetSoul(http::Ctx& c) const {
  if (auto removed = kvRepo_->Delete(c.context(), std::string(kCoordinatorSoulKey)); !removed) {
    return answerError(c, 500, removed.error().message());
  }
  return c.sendJson(200, soulAnswer(getDefaultCoordinatorSoul(), "success", true));
}

std::shared_ptr<CoordinatorSoulHandler> NewCoordinatorSoulHandler(
    std::shared_ptr<repository::KeyValueRepository> kvRepo) {
  return std::make_shared<CoordinatorSoulHandler>(std::move(kvRepo));
}

void registerCoordinatorSoulRoutes(http::Router& router, const HandlerDeps& deps) {
  const auto h = deps.coordinatorSoul;
  if (!h) return;
  router.add("GET", "/coordinator/soul", [h](http::Ctx& c) { return h->GetSoul(c); });
  router.add("PUT", "/coordinator/soul", [h](http::Ctx& c) { return h->UpdateSoul(c); });
  router.add("POST", "/coordinator/soul/reset", [h](http::Ctx& c) { return h->ResetSoul(c); });
}

}  // namespace orbilune::handler
