/*
 * Runs one skill action per HTTP request. A single lambda shares ownership of the skill system and
 * takes the request through a method check, body decoding, execution and one JSON line. Refusals
 * made before execution (405, 400) are plain text, while the outcome of execution (200, 500) is a
 * JSON record written by sendLine.
 */
#include "internal/handler/skill_executor.h"

#include <string>

#include "internal/handler/bind_body.h"
#include "internal/handler/skill_executor_wire.h"
#include "internal/service/skill/call_root.h"
#include "internal/service/skill/skill_system.h"

namespace orbilune::handler {
namespace {

// The record's compact JSON and a line feed.
template <class R>
platform::Result<void> sendLine(platform::http::Ctx& c, int status, const R& record) {
  // Serialising comes before any send, so a record that can't be written returns an error with no
  // status or partial body sent.
  auto json = platform::json::writeRecord(record);
  if (!json) return platform::fail(json.error());
  return c.send(status, *json + "\n");
}

}  // namespace

platform::http::Handler SkillExecutorHTTPHandler(std::shared_ptr<service::skill::SkillSystem> skillSystem) {
  return [skillSystem = std::move(skillSystem)](platform::http::Ctx& c) -> platform::Result<void> {
    if (c.method() != "POST") {
      c.setHeader("Content-Type", "text/plain; charset=utf-8");
      c.setHeader("X-Content-Type-Options", "nosniff");
      return c.send(405, "POST only\n");
    }
    auto req = bindJSON<skill_executor_wire::ExecRequest>(c, skill_executor_wire::kRequestType, kStreamFirstValue);
    if (!req) {
      c.setHeader("Content-Type", "text/plain; charset=utf-8");
      c.setHeader("X-Content-Type-Options", "nosniff");
      return c.send(400, req.error().message() + "\n");
    }
    // A request that leaves the map unset runs with an empty one, so Execute gets a map either
    // way.
    const platform::Value::Map params = req->Params.map.value_or(platform::Value::Map{});
    // The client's params never choose where the tools work.
    const platform::Context rooted = service::skill::withCallRoot(c.context(), service::skill::defaultWorkspace(skillSystem->env()));
    // A failed action is answered here as a 500 JSON line and not returned as an error, so the
    // handler itself still succeeds.
    auto result = skillSystem->Execute(rooted, req->SkillID, req->Action, params);
    if (!result) return sendLine(c, 500, skill_executor_wire::ErrorLine{result.error().message()});
    return sendLine(c, 200, skill_executor_wire::DataLine{*result});
  };
}

}  // namespace orbilune::handler
