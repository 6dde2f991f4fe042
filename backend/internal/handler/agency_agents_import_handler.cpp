/*
 * Turns HTTP requests into calls on one shared agent importer and writes its results back as JSON.
 * Import text, whether it came as a request body or from a named file, goes through one guarded
 * path: parse, clear if asked, set up teams, import agents, answer with the counts. Loading and
 * resetting teams instead share a step that finds and reads the import file, and differ in the
 * importer call that follows. The handler keeps no state but its pointer to the importer, so what
 * lasts between requests lives there. Refusals are mostly written as answers here, while a failure
 * to build the JSON is returned to the router.
 */
#include "internal/handler/agency_agents_import_handler.h"

#include <exception>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <tuple>
#include <utility>
#include <vector>

#include "internal/handler/bind_body.h"
#include "internal/handler/services.h"
#include "internal/service/agents/agency_agents_import.h"
#include "pkg/platform/error.h"
#include "pkg/platform/format.h"
#include "pkg/platform/fs/file.h"
#include "pkg/platform/http/router.h"
#include "pkg/platform/json/record.h"
#include "pkg/platform/json/field.h"
#include "pkg/platform/stderr_log.h"
#include "pkg/platform/utf8.h"

namespace orbilune::handler {

namespace http = platform::http;
using platform::Result;
using platform::stderrLog;
using platform::stderrLogf;

namespace {

namespace json = platform::json;

// The one record both read from import text and written back to text when a named file is
// imported, so a field missing from its table would be lost on the way through a file.
struct AgencyAgentsImportRequest {
  // Only "clear", "reset" and "init-teams" change the course of an import; any other value, the
  // empty one included, just imports what the lists hold.
  std::string Action;
  std::vector<service::agents::AgentImportItem> Agents;
  std::vector<service::agents::TeamImportItem> Teams;
  // Goes further than the action "reset": it clears the teams as well as the agents, whatever the
  // action says.
  bool ResetAll = false;

  static constexpr auto fields() {
    return std::tuple{json::field("action", &AgencyAgentsImportRequest::Action),
                      json::field("agents", &AgencyAgentsImportRequest::Agents),
                      json::field("teams", &AgencyAgentsImportRequest::Teams),
                      json::field("reset_all", &AgencyAgentsImportRequest::ResetAll)};
  }
};

struct ImportFileRequest {
  std::string FilePath;
  static constexpr auto fields() { return std::tuple{json::field("file_path", &ImportFileRequest::FilePath)}; }
};

struct InitTeamsRequest {
  std::vector<service::agents::TeamImportItem> Teams;
  static constexpr auto fields() { return std::tuple{json::field("teams", &InitTeamsRequest::Teams)}; }
};

// Both names are handed to the JSON reader for its error texts. The first serves the request body
// and the named file alike, since both are read into the same record.
constexpr std::string_view kRequestType = "handler.AgencyAgentsImportRequest";
constexpr std::string_view kFileType = "handler.AgencyImportFile";

// The last step of every answer built by hand here. The writer reports its failure only at done(),
// so nothing has been sent yet when the error is returned.
Result<void> sendObject(http::Ctx& c, int status, json::ObjectWriter& w) {
  auto body = w.done();
  if (!body) return platform::fail(body.error());
  return c.sendJson(status, std::move(*body));
}

// AgencyAgentsResponse; details is left out when empty, its keys sorted.
Result<void> answerImport(http::Ctx& c, int status, bool success, const std::string& message, int count,
                          const std::map<std::string, int>& details = {}) {
  json::ObjectWriter w;
  w.boolean("success", success).str("message", message).num("count", count);
  if (!details.empty()) {
    // The counts are finished as an object of their own and then placed in the outer one as ready
    // JSON; passing them as a string member would quote them.
    json::ObjectWriter d;
    for (const auto& [k, v] : details) d.num(k, v);
    auto text = d.done();
    if (!text) return platform::fail(text.error());
    w.verbatim("details", *text);
  }
  return sendObject(c, status, w);
}

Result<void> refuseImport(http::Ctx& c, int status, const std::string& message) {
  return answerImport(c, status, false, message, 0);
}

// The file routes' refusal: success and message only.
Result<void> refuseFileRoute(http::Ctx& c, int status, const std::string& message) {
  json::ObjectWriter w;
  w.str("message", message).boolean("success", false);
  return sendObject(c, status, w);
}

// Steps shared by load-teams and reset-teams: the team list, the file, its text.
struct FileRead {
  std::optional<service::agents::AgencyImportFile> file;
  int status = 0;
  std::string message;
};

FileRead readImportFile(const service::agents::AgencyAgentsImporter& importer) {
  // Checked before the disk is touched, so without a team list the answer is 500 even when the
  // import file is missing too. After that, a file not found is 404, one that can't be read 500,
  // and one that doesn't parse 400.
  if (!importer.hasTeamList()) return {std::nullopt, 500, "团队配置未初始化"};
  const auto path = importer.findImportFile();
  if (!path) return {std::nullopt, 404, "找不到 agency_agents_import.json 文件"};
  auto text = platform::fs::readFile(*path);
  if (!text) return {std::nullopt, 500, "读取文件失败: " + text.error().message()};
  auto file = json::readRecord<service::agents::AgencyImportFile>(*text, kFileType);
  if (!file) return {std::nullopt, 400, "JSON 解析失败: " + file.error().message()};
  return {std::move(*file), 200, ""};
}

class AgencyAgentsImportHandler {
 public:
  explicit AgencyAgentsImportHandler(std::shared_ptr<const service::agents::AgencyAgentsImporter> importer);

  // POST /api/agency-agents/import: the raw body, whatever its content type.
  platform::Result<void> ImportAgencyAgents(platform::http::Ctx& c) const;
  // POST /api/agency-agents/import-file {"file_path"}: the file's action never applies.
  platform::Result<void> ImportFromFile(platform::http::Ctx& c) const;
  // GET /api/agency-agents/status
  platform::Result<void> GetImportStatus(platform::http::Ctx& c) const;
  // POST /api/agency-agents/init-teams {"teams"}
  platform::Result<void> InitTeams(platform::http::Ctx& c) const;
  // GET /api/agency-agents/load-teams
  platform::Result<void> LoadTeamsFromFile(platform::http::Ctx& c) const;
  // POST /api/agency-agents/reset-teams
  platform::Result<void> ResetTeamsFromFile(platform::http::Ctx& c) const;

 private:
  // The import of one request text, with the fault guard around it.
  platform::Result<void> runImport(platform::http::Ctx& c, const std::string& body) const;
  platform::Result<void> importBody(platform::http::Ctx& c, const std::string& body) const;

  // Never null in a handler that is registered, because registration stops first when there is no
  // importer; the methods rely on this and dereference it unchecked.
  std::shared_ptr<const service::agents::AgencyAgentsImporter> importer_;
};

}  // namespace

std::string requestBodyLogLine(std::string_view body) {
  // Counted in bytes, not characters: a 3000-byte body made only of three-byte characters logs its
  // first 1023 bytes, 341 characters, followed by "(3000 bytes)".
  constexpr std::size_t kLoggedBytes = 1024;
  return platform::sprintf("Request body: %s (%d bytes)", platform::prefixWithinBytes(body, kLoggedBytes), body.size());
}

AgencyAgentsImportHandler::AgencyAgentsImportHandler(
    std::shared_ptr<const service::agents::AgencyAgentsImporter> importer)
    : importer_(std::move(importer)) {}

Result<void> AgencyAgentsImportHandler::ImportAgencyAgents(http::Ctx& c) const { return runImport(c, c.body()); }

Result<void> AgencyAgentsImportHandler::runImport(http::Ctx& c, const std::string& body) const {
  // Turns a thrown std::exception into a logged line and a 500 answer in the import's own shape.
  // Errors returned as a Result pass through unchanged, and the other routes have no such guard.
  try {
    return importBody(c, body);
  } catch (const std::exception& e) {
    stderrLogf("ImportAgencyAgents panic: %s", e.what());
    // Once an answer has begun, a second one can't be sent, so the fault is only logged and the
    // request counts as handled.
    if (c.committed()) return {};
    return refuseImport(c, 500, platform::sprintf("服务器内部错误: %s", e.what()));
  }
}

Result<void> AgencyAgentsImportHandler::importBody(http::Ctx& c, const std::string& body) const {
  stderrLog("ImportAgencyAgents called");
  stderrLog(requestBodyLogLine(body));
  // The raw body: its content type does not matter, and an empty one is an error.
  auto req = bindText<AgencyAgentsImportRequest>(body, kRequestType, kAnyBody);
  if (!req) {
    stderrLogf("Failed to parse JSON: %s", req.error().message());
    return refuseImport(c, 400, "JSON 解析失败: " + req.error().message());
  }
  stderrLogf("Request parsed - action: %s, agents_count: %d, teams_count: %d", req->Action, req->Agents.size(),
             req->Teams.size());

  const auto& ctx = c.context();
  std::map<std::string, int> details;
  // The order matters: clearing comes before the team and agent steps, otherwise it would wipe
  // what this same request has just added. Clearing doesn't end the import either, so "clear" with
  // three agents in the body removes the old agents and then imports those three.
  if (req->Action == "clear" || req->Action == "reset" || req->ResetAll) {
    stderrLog("Clearing agents");
    importer_->clearAllAgents(ctx);
    if (req->ResetAll) {
      stderrLog("Clearing teams");
      importer_->clearAllTeams();
    }
    // No count is kept: both are always 0.
    details["cleared_agents"] = 0;
    if (req->ResetAll) details["cleared_teams"] = 0;
  }
  // A non-empty team list is enough, whatever the action. "reset" gets here even with no teams and
  // passes an empty list, whereas reset_all alone with no teams clears both kinds and skips this
  // step, leaving teams_created out of the details.
  if (req->Action == "init-teams" || req->Action == "reset" || !req->Teams.empty()) {
    stderrLog("Initializing teams");
    details["teams_created"] = importer_->initTeams(req->Teams);
  }
  stderrLog("Importing agents");
  const int imported = importer_->importAgents(ctx, req->Agents);
  details["agents_imported"] = imported;

  std::string message = platform::sprintf("成功导入 %d 个智能体", imported);
  // Looks for the key and not for a count above zero, so the team part of the message appears
  // whenever the team step ran, even if it created 0.
  if (auto it = details.find("teams_created"); it != details.end()) {
    message += platform::sprintf("，创建 %d 个团队", it->second);
  }
  stderrLogf("Import completed successfully: %s", message);
  return answerImport(c, 200, true, message, imported, details);
}

Result<void> AgencyAgentsImportHandler::ImportFromFile(http::Ctx& c) const {
  // A blank body binds to empty fields here, so it is refused below for its empty path and not as
  // a malformed request.
  auto req = bindJSON<ImportFileRequest>(c, "handler.ImportFileRequest");
  if (!req) return refuseImport(c, 400, "请求格式错误");
  if (req->FilePath.empty()) return refuseImport(c, 400, "文件路径为空");
  auto text = platform::fs::readFile(req->FilePath);
  if (!text) return refuseImport(c, 400, "无法读取文件: " + text.error().message());
  auto file = json::readRecord<AgencyAgentsImportRequest>(*text, kRequestType);
  if (!file) return refuseImport(c, 400, "JSON 解析失败: " + file.error().message());
  // The file's teams and reset_all take effect, its action never does.
  file->Action.clear();
  // Written back to text so that the file takes the same logging, parsing and guard as a posted
  // body. The logged length is therefore that of the rewritten text, not of the file.
  auto body = json::writeRecord(*file);
  if (!body) return platform::fail(body.error());
  return runImport(c, *body);
}

Result<void> AgencyAgentsImportHandler::GetImportStatus(http::Ctx& c) const {
  const service::agents::ImportStatus st = importer_->status(c.context());
  // Team names become the keys of a nested object, which has to be complete before it can be
  // placed in the answer.
  json::ObjectWriter counts;
  for (const auto& [team, n] : st.teamCounts) counts.num(team, n);
  auto countsText = counts.done();
  if (!countsText) return platform::fail(countsText.error());
  json::ObjectWriter w;
  w.verbatim("team_counts", *countsText).strs("teams", st.teams).num("total_agents", static_cast<int64_t>(st.totalAgents));
  return sendObject(c, 200, w);
}

Result<void> AgencyAgentsImportHandler::InitTeams(http::Ctx& c) const {
  auto req = bindJSON<InitTeamsRequest>(c, "handler.InitTeamsRequest");
  if (!req) return refuseImport(c, 400, "请求格式错误: " + req.error().message());
  // Stricter than the import route, where an empty list is accepted. A blank body also ends here,
  // since it binds to an empty list.
  if (req->Teams.empty()) return refuseImport(c, 400, "团队列表为空");
  const int created = importer_->initTeams(req->Teams);
  json::ObjectWriter w;
  w.str("message", platform::sprintf("成功创建 %d 个团队", created))
      .boolean("success", true)
      .num("teams_created", created)
      .num("total_teams", static_cast<int64_t>(importer_->teamCount()));
  return sendObject(c, 200, w);
}

Result<void> AgencyAgentsImportHandler::LoadTeamsFromFile(http::Ctx& c) const {
  FileRead read = readImportFile(*importer_);
  if (!read.file) return refuseFileRoute(c, read.status, read.message);
  // The importer decides which teams are loaded and which skipped; this method only reports its
  // outcome. The reset route answers alike but without a skipped count.
  const service::agents::TeamFileOutcome out = importer_->loadTeams(c.context(), *read.file);
  json::ObjectWriter w;
  w.num("agents_imported", out.agentsImported)
      .str("message", platform::sprintf("成功加载 %d 个团队，导入 %d 个智能体（跳过 %d 个已存在的团队）", out.teamsLoaded,
                                        out.agentsImported, out.teamsSkipped))
      .boolean("success", true)
      .num("teams_loaded", out.teamsLoaded)
      .num("teams_skipped", out.teamsSkipped)
      .num("total_teams", static_cast<int64_t>(out.totalTeams));
  return sendObject(c, 200, w);
}

Result<void> AgencyAgentsImportHandler::ResetTeamsFromFile(http::Ctx& c) const {
  FileRead read = readImportFile(*importer_);
  if (!read.file) return refuseFileRoute(c, read.status, read.message);
  const service::agents::TeamFileOutcome out = importer_->resetTeams(c.context(), *read.file);
  json::ObjectWriter w;
  w.num("agents_imported", out.agentsImported)
      .str("message",
           platform::sprintf("成功重置：加载 %d 个团队，导入 %d 个智能体", out.teamsLoaded, out.agentsImported))
      .boolean("success", true)
      .num("teams_loaded", out.teamsLoaded)
      .num("total_teams", static_cast<int64_t>(out.totalTeams));
  return sendObject(c, 200, w);
}

void registerAgencyAgentsImportRoutes(http::Router& router, const Services& services) {
  // Without an importer no route is added, so these paths are simply unknown to the router.
  if (!services.agencyImport) return;
  // Each route's lambda holds its own share of this one handler, which keeps it and the importer
  // alive for as long as a route remains. It is const because the routes share it.
  const auto h = std::make_shared<const AgencyAgentsImportHandler>(services.agencyImport);
  router.add("POST", "/api/agency-agents/import", [h](http::Ctx& c) { return h->ImportAgencyAgents(c); });
  router.add("POST", "/api/agency-agents/import-file", [h](http::Ctx& c) { return h->ImportFromFile(c); });
  router.add("GET", "/api/agency-agents/status", [h](http::Ctx& c) { return h->GetImportStatus(c); });
  router.add("POST", "/api/agency-agents/init-teams", [h](http::Ctx& c) { return h->InitTeams(c); });
  router.add("GET", "/api/agency-agents/load-teams", [h](http::Ctx& c) { return h->LoadTeamsFromFile(c); });
  router.add("POST", "/api/agency-agents/reset-teams", [h](http::Ctx& c) { return h->ResetTeamsFromFile(c); });
}

}  // namespace orbilune::handler
