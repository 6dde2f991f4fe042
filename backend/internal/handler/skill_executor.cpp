#include "internal/handler/skill_executor.h"

#include <sstream>
#include <string>

#include "internal/service/skill/call_root.h"
#include "internal/service/skill/skill_system.h"
#include "pkg/platform/json/util.h"
#include "pkg/platform/json/value.h"

namespace orbilune::handler {
namespace {

using Json = nlohmann::json;

struct ExecRequest {
  std::string skillID;
  std::string action;
  platform::Value::Map params;
};

// The first JSON value of the body (what follows the value is not looked
// at): an empty body is "EOF", a cut-off one "unexpected EOF".
platform::Result<ExecRequest> decodeRequest(const std::string& body) {
  const auto start = body.find_first_not_of(" \t\r\n");
  if (start == std::string::npos) return platform::fail("EOF");
  Json doc;
  std::istringstream in(body);
  try {
    in >> doc;
  } catch (const Json::parse_error&) {
    // A stream decoder meets the end of its input as "unexpected EOF".
    std::string text = platform::json::syntaxError(body);
    if (text == "unexpected end of JSON input") text = "unexpected EOF";
    return platform::fail(std::move(text));
  }
  ExecRequest req;
  if (doc.is_null()) return req;
  if (!doc.is_object()) {
    return platform::fail(std::string("json: cannot unmarshal ") + platform::json::typeName(doc) +
                          " into Go value of type service.SkillExecRequest");
  }
  if (auto r = platform::json::readField(doc, "skill_id", req.skillID); !r) return platform::fail(r.error());
  if (auto r = platform::json::readField(doc, "action", req.action); !r) return platform::fail(r.error());
  if (auto r = platform::json::readField(doc, "params", req.params); !r) return platform::fail(r.error());
  return req;
}

// One compact JSON value and a line feed.
std::string encodeLine(std::string_view key, const nlohmann::ordered_json& value) {
  nlohmann::ordered_json out;
  out[std::string(key)] = value;
  return platform::json::dumpJson(out) + "\n";
}

}  // namespace

platform::http::Handler SkillExecutorHTTPHandler(std::shared_ptr<service::skill::SkillSystem> skillSystem) {
  return [skillSystem = std::move(skillSystem)](platform::http::Ctx& c) -> platform::Result<void> {
    if (c.method() != "POST") {
      c.setHeader("Content-Type", "text/plain; charset=utf-8");
      c.setHeader("X-Content-Type-Options", "nosniff");
      return c.send(405, "POST only\n");
    }
    auto req = decodeRequest(c.body());
    if (!req) {
      c.setHeader("Content-Type", "text/plain; charset=utf-8");
      c.setHeader("X-Content-Type-Options", "nosniff");
      return c.send(400, req.error().message() + "\n");
    }
    // The client's params never choose where the tools work.
    const platform::Context rooted = service::skill::withCallRoot(c.context(), service::skill::defaultWorkspace(skillSystem->env()));
    auto result = skillSystem->Execute(rooted, req->skillID, req->action, req->params);
    if (!result) return c.send(500, encodeLine("error", result.error().message()));
    return c.send(200, encodeLine("data", platform::json::toJson(*result)));
  };
}

}  // namespace orbilune::handler
