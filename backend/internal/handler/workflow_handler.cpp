/*
 * Turns the HTTP requests for workflows, their nodes and edges, running instances and project
 * assignments into calls on one shared workflow service. A typical request binds its JSON body, is
 * checked, goes to the service and has the result encoded as the reply. Errors leave by two ways:
 * some handlers write the status and text themselves through answerError, others return the error
 * for answerErrors, which registration attaches to each route. Small helpers carry the common
 * endings for a record, a list and a plain message, and the two catalogues are encoded once from
 * constant tables.
 */
#include "internal/handler/workflow_handler.h"

#include <iterator>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <tuple>
#include <utility>
#include <vector>

#include "internal/errors/api_error.h"
#include "internal/handler/answer.h"
#include "internal/handler/bind_body.h"
#include "internal/handler/data_reply.h"
#include "internal/handler/services.h"
#include "internal/handler/workflow_wire.h"
#include "internal/model/workflow.h"
#include "internal/model/workflow_assignment.h"
#include "internal/model/workflow_edge.h"
#include "internal/model/workflow_instance.h"
#include "internal/model/workflow_node.h"
#include "internal/service/workflow/workflow_service.h"
#include "pkg/platform/error.h"
#include "pkg/platform/http/ctx.h"
#include "pkg/platform/http/router.h"
#include "pkg/platform/json/field.h"
#include "pkg/platform/json/object_value.h"
#include "pkg/platform/json/projection.h"
#include "pkg/platform/json/record.h"
#include "pkg/platform/utf8.h"

namespace orbilune::handler {
namespace {

namespace http = platform::http;
namespace json = platform::json;
using ConfigObject = platform::json::ObjectValue;
using platform::Result;

// The longest workflow or node name, and the longest category, in characters.
constexpr std::size_t kMaxWorkflowNameLength = 200;
// Counted in code points by runeCount, not in bytes: "制造业" is 3 towards the limit, though it takes
// 9 bytes in UTF-8.
constexpr std::size_t kMaxCategoryLength = 50;
// The most instances one workflow's list answers.
constexpr int kInstanceListLimit = 50;


// The node and edge entries of a creation request: the node's and the
// edge's own fields; the service gives their ids, workflow and times.
struct NodeEntry : model::WorkflowNode {
  // The accepted keys are the model's own list less these four, so a field added to the model's
  // list is accepted from clients too unless it is named here.
  static constexpr auto fields() {
    return json::without<model::WorkflowNode, "id", "workflow_id", "created_at", "updated_at">();
  }
};

// Serves twice: as an element of a creation request's edges and as the whole body of the single
// edge route, so both take the same keys.
struct EdgeEntry : model::WorkflowEdge {
  static constexpr auto fields() { return json::without<model::WorkflowEdge, "id", "workflow_id">(); }
};

// A whole workflow in one request. It has to pass validateWorkflowRequest before toServiceRequest
// takes its contents away.
struct CreateWorkflowBody {
  std::string Name;
  std::string Description;
  std::string Category;
  model::WorkflowConfig Config;
  std::vector<NodeEntry> Nodes;
  std::vector<EdgeEntry> Edges;

  static constexpr auto fields() {
    return std::tuple{json::field("name", &CreateWorkflowBody::Name),
                      json::field("description", &CreateWorkflowBody::Description),
                      json::field("category", &CreateWorkflowBody::Category),
                      json::field("config", &CreateWorkflowBody::Config),
                      json::field("nodes", &CreateWorkflowBody::Nodes),
                      json::field("edges", &CreateWorkflowBody::Edges)};
  }
};

// Carries a status, which creation does not take, but no nodes or edges; those change through
// their own routes.
struct UpdateWorkflowBody {
  std::string Name;
  std::string Description;
  std::string Category;
  std::string Status;
  model::WorkflowConfig Config;

  static constexpr auto fields() {
    return std::tuple{json::field("name", &UpdateWorkflowBody::Name),
                      json::field("description", &UpdateWorkflowBody::Description),
                      json::field("category", &UpdateWorkflowBody::Category),
                      json::field("status", &UpdateWorkflowBody::Status),
                      json::field("config", &UpdateWorkflowBody::Config)};
  }
};

// The node route's own keys, unlike the node entries above and the stored
// node (type, position_x, position_y).
struct CreateNodeBody {
  std::string Name;
  std::string NodeType;
  int PosX = 0;
  int PosY = 0;
  ConfigObject Config;
  int Timeout = 0;
  int RetryCount = 0;

  static constexpr auto fields() {
    return std::tuple{json::field("name", &CreateNodeBody::Name),
                      json::field("node_type", &CreateNodeBody::NodeType),
                      json::field("pos_x", &CreateNodeBody::PosX),
                      json::field("pos_y", &CreateNodeBody::PosY),
                      json::field("config", &CreateNodeBody::Config),
                      json::field("timeout", &CreateNodeBody::Timeout),
                      json::field("retry_count", &CreateNodeBody::RetryCount)};
  }
};

// Has no type or position, so this route cannot change either of them; a key added here must also
// be passed on in UpdateNode.
struct UpdateNodeBody {
  std::string Name;
  ConfigObject Config;
  int Timeout = 0;
  int RetryCount = 0;

  static constexpr auto fields() {
    return std::tuple{json::field("name", &UpdateNodeBody::Name),
                      json::field("config", &UpdateNodeBody::Config),
                      json::field("timeout", &UpdateNodeBody::Timeout),
                      json::field("retry_count", &UpdateNodeBody::RetryCount)};
  }
};

// Both values are handed to the service as they were bound; StartInstance makes no check of its
// own on them.
struct StartInstanceBody {
  std::string ProjectID;
  model::VariableMap Variables;

  static constexpr auto fields() {
    return std::tuple{json::field("project_id", &StartInstanceBody::ProjectID),
                      json::field("variables", &StartInstanceBody::Variables)};
  }
};

struct AssignWorkflowBody {
  std::string WorkflowID;
  std::string ProjectID;
  int Priority = 0;

  static constexpr auto fields() {
    return std::tuple{json::field("workflow_id", &AssignWorkflowBody::WorkflowID),
                      json::field("project_id", &AssignWorkflowBody::ProjectID),
                      json::field("priority", &AssignWorkflowBody::Priority)};
  }
};

// The field names reported with validation errors. The single edge route reports "edges" as well,
// although its body has no such key.
constexpr std::string_view kNodesField = "nodes";
constexpr std::string_view kEdgesField = "edges";

// Checked in this order; the first failure is the answer.
Result<void> validateWorkflowRequest(const CreateWorkflowBody& req) {
  // Trimming serves only this test. The name keeps its outer spaces and the length below counts
  // them, so 199 letters with two trailing spaces make 201 and are refused.
  if (platform::trimSpace(req.Name).empty()) return platform::fail(errors::ErrNameRequired());
  if (platform::runeCount(req.Name) > kMaxWorkflowNameLength)
    return platform::fail(errors::ErrNameTooLong(kMaxWorkflowNameLength));
  // The 50 in this message, like the 200 in the node message below, is plain text; a change to
  // either constant has to be made there too.
  if (platform::runeCount(req.Category) > kMaxCategoryLength)
    return platform::fail(errors::ErrValidationFailed("category", "category must be 50 characters or less"));
  // Nodes are checked before edges, and the loop stops at the first bad one. The message does not
  // tell which node it was. An empty list passes.
  for (const NodeEntry& n : req.Nodes) {
    if (platform::trimSpace(n.Name).empty())
      return platform::fail(errors::ErrValidationFailed(kNodesField, "node name is required"));
    if (platform::runeCount(n.Name) > kMaxWorkflowNameLength)
      return platform::fail(errors::ErrValidationFailed(kNodesField, "node name must be 200 characters or less"));
  }
  for (const EdgeEntry& e : req.Edges) {
    if (e.SourceID.empty())
      return platform::fail(errors::ErrValidationFailed(kEdgesField, "edge source_id is required"));
    if (e.TargetID.empty())
      return platform::fail(errors::ErrValidationFailed(kEdgesField, "edge target_id is required"));
  }
  return {};
}

// Takes the body by value so that its strings and lists can be moved on; the caller gives up its
// copy with std::move. The config is rebuilt member by member, so a new config setting has to be
// added here and in UpdateWorkflow.
service::workflow::CreateWorkflowRequest toServiceRequest(CreateWorkflowBody body) {
  service::workflow::CreateWorkflowRequest req{.Name = std::move(body.Name),
                                               .Description = std::move(body.Description),
                                               .Category = std::move(body.Category),
                                               .Config = {.AutoStart = body.Config.AutoStart,
                                                          .AllowParallel = body.Config.AllowParallel,
                                                          .Variables = std::move(body.Config.Variables)}};
  // The move iterators let each entry be moved instead of copied. The entry types add no data
  // members to their models, so nothing is lost when an entry is taken as its model.
  req.Nodes.assign(std::make_move_iterator(body.Nodes.begin()), std::make_move_iterator(body.Nodes.end()));
  req.Edges.assign(std::make_move_iterator(body.Edges.begin()), std::make_move_iterator(body.Edges.end()));
  return req;
}

// Encodes the whole record before anything is sent, so an encoding failure can still be answered
// with a clean 500 and not a half-written body.
template <class R>
Result<void> answerRecord(http::Ctx& c, int status, const R& rec) {
  auto body = platform::json::writeRecord(rec);
  if (!body) return answerError(c, 500, body.error().message());
  return c.sendJson(status, std::move(*body));
}

// The list, or the storage error's text with 500.
template <class R>
Result<void> answerRecords(http::Ctx& c, const Result<std::vector<R>>& rows) {
  if (!rows) return answerError(c, 500, rows.error().message());
  // As with a single record, the text is complete before the 200 goes out.
  auto body = writeList(*rows);
  if (!body) return answerError(c, 500, body.error().message());
  return c.sendJson(200, std::move(*body));
}

// 200 with the message, or the storage error's text with 500.
Result<void> answerDone(http::Ctx& c, const Result<void>& done, std::string_view message) {
  if (!done) return answerError(c, 500, done.error().message());
  return answer(c, 200, WorkflowMessage{.message = std::string(message)});
}

// Plain pointers to literals keep the tables constexpr. A null description means that the entry
// has none.
struct CatalogueEntry {
  const char* id;
  const char* name;
  const char* description;
};

// The answer keeps the order of this table. Creating a workflow checks only the length of its
// category, not whether it stands here.
constexpr CatalogueEntry kCategories[] = {
    {"general", "通用", nullptr},       {"manufacturing", "制造业", nullptr}, {"finance", "金融", nullptr},
    {"healthcare", "医疗健康", nullptr}, {"retail", "零售", nullptr},         {"education", "教育", nullptr},
    {"logistics", "物流", nullptr},      {"it", "信息技术", nullptr},         {"hr", "人力资源", nullptr},
    {"marketing", "市场销售", nullptr},
};

// The same holds for node types: CreateNode itself refuses only an empty type and leaves the rest
// to the service.
constexpr CatalogueEntry kNodeTypes[] = {
    {"skill", "技能节点", "调用已生成的技能"}, {"task", "任务节点", "创建待执行的任务"},
    {"condition", "条件分支", "根据条件分流"}, {"merge", "合并节点", "汇合多个分支"},
    {"approval", "审批节点", "人工审批确认"},  {"notify", "通知节点", "发送通知"},
};

// One entry with sorted keys, as a map encodes.
struct CatalogueRecord {
  // Optional so that a missing description drops its key from the JSON, where an empty string
  // would not say the same thing.
  std::optional<std::string> description;
  std::string id;
  std::string name;
  static constexpr auto kEscaping = json::Escaping::Html;
  static constexpr auto fields() {
    return std::tuple{json::field("description", &CatalogueRecord::description).omitEmpty(),
                      json::field("id", &CatalogueRecord::id), json::field("name", &CatalogueRecord::name)};
  }
};

// The array is taken by reference so that N is deduced from it, and both tables can share the code
// whatever their lengths.
template <std::size_t N>
std::string catalogue(const CatalogueEntry (&entries)[N]) {
  std::vector<CatalogueRecord> list;
  for (const CatalogueEntry& e : entries) {
    // The "general" category, with a null description, yields only id and name; the "skill" node
    // type yields all three keys. Testing for null first matters, since a std::string cannot be
    // built from a null pointer.
    list.push_back({e.description ? std::optional<std::string>(e.description) : std::nullopt, e.id, e.name});
  }
  // If encoding fails the result is an empty array, and the callers keep that text in a static for
  // the life of the process.
  return writeList(list).value_or("[]");
}

// Holds nothing but the service pointer and all its handlers are const, so one object can stand
// behind every route without state passing from one request to another.
class WorkflowHandler {
 public:
  explicit WorkflowHandler(std::shared_ptr<service::workflow::WorkflowService> service);

  // GET /api/workflows?category=&status= -> {"workflows": [...]}
  platform::Result<void> ListWorkflows(platform::http::Ctx& c) const;
  // POST /api/workflows -> 201, the workflow with its nodes and edges
  platform::Result<void> CreateWorkflow(platform::http::Ctx& c) const;
  // GET /api/workflows/categories, GET /api/workflows/node-types
  platform::Result<void> GetCategories(platform::http::Ctx& c) const;
  platform::Result<void> GetNodeTypes(platform::http::Ctx& c) const;
  // GET /api/workflows/:id -> {"edges": [...], "nodes": [...], "workflow": {...}}
  platform::Result<void> GetWorkflow(platform::http::Ctx& c) const;
  // UpdateWorkflow sends a service error through failure, while the three after it end in
  // answerDone, where such an error is a 500 with its text.
  platform::Result<void> UpdateWorkflow(platform::http::Ctx& c) const;
  platform::Result<void> DeleteWorkflow(platform::http::Ctx& c) const;
  platform::Result<void> ActivateWorkflow(platform::http::Ctx& c) const;
  platform::Result<void> ArchiveWorkflow(platform::http::Ctx& c) const;

  // Listing and creating read the workflow from the "id" parameter; changing or deleting a single
  // node or edge reads "workflowId" beside the item's own id. The names must match the route
  // patterns.
  platform::Result<void> ListNodes(platform::http::Ctx& c) const;
  platform::Result<void> CreateNode(platform::http::Ctx& c) const;
  platform::Result<void> UpdateNode(platform::http::Ctx& c) const;
  platform::Result<void> DeleteNode(platform::http::Ctx& c) const;
  platform::Result<void> ListEdges(platform::http::Ctx& c) const;
  platform::Result<void> CreateEdge(platform::http::Ctx& c) const;
  platform::Result<void> DeleteEdge(platform::http::Ctx& c) const;

  // POST /api/workflows/:id/instances -> 201, the instance as its walk
  // starts; the walk goes on in the service after the answer.
  platform::Result<void> StartInstance(platform::http::Ctx& c) const;
  // GET /api/workflows/:id/instances: newest first, at most kInstanceListLimit.
  platform::Result<void> ListInstances(platform::http::Ctx& c) const;
  // GET /api/workflows/instances/:instanceId: with its node executions.
  platform::Result<void> GetInstance(platform::http::Ctx& c) const;
  // Pause and cancel answer a service error with 500; resume sends it through failure instead.
  platform::Result<void> PauseInstance(platform::http::Ctx& c) const;
  platform::Result<void> ResumeInstance(platform::http::Ctx& c) const;
  platform::Result<void> CancelInstance(platform::http::Ctx& c) const;

  // POST /api/assignments: a second request for the same pair answers the first.
  platform::Result<void> AssignToProject(platform::http::Ctx& c) const;
  // GET /api/assignments?project_id=: that project's active ones, highest priority first.
  platform::Result<void> ListAssignments(platform::http::Ctx& c) const;
  // GET /api/projects/:projectId/workflows: every one of the project's.
  platform::Result<void> GetProjectAssignments(platform::http::Ctx& c) const;
  // DELETE /api/assignments/:id, the id being "<workflow id>_<project id>".
  platform::Result<void> RemoveAssignment(platform::http::Ctx& c) const;

 private:
  // The pointer is const but the service behind it is not, which is why const handlers can still
  // call functions that change data.
  const std::shared_ptr<service::workflow::WorkflowService> service_;
};

}  // namespace

WorkflowHandler::WorkflowHandler(std::shared_ptr<service::workflow::WorkflowService> service)
    : service_(std::move(service)) {}

Result<void> WorkflowHandler::ListWorkflows(http::Ctx& c) const {
  // The rows go straight into the WorkflowListAnswer's text.
  auto listed = service_->ListWorkflowsJson(c.context(), c.query("category").value_or(""),
                                            c.query("status").value_or(""), R"({"workflows":)",
                                            platform::json::escapingOf<WorkflowListAnswer>());
  // The result has two parts, the read of the rows and the text made of them, and either may fail.
  // The text begins with the prefix given above, so it still lacks its closing brace when it
  // arrives.
  if (!listed.read) return answerError(c, 500, listed.read.error().message());
  if (!listed.text) return answerError(c, 500, listed.text.error().message());
  *listed.text += '}';
  return c.sendJson(200, std::move(*listed.text));
}

Result<void> WorkflowHandler::CreateWorkflow(http::Ctx& c) const {
  auto req = bindJSON<CreateWorkflowBody>(c, "service.CreateWorkflowRequest");
  if (!req) return answerError(c, 400, req.error().message());
  // Has to come before the next line, which moves the body's contents out. A failed check is
  // returned for the route's error answerer, while a body that does not bind is answered with 400
  // on the spot.
  if (auto valid = validateWorkflowRequest(*req); !valid) return platform::fail(valid.error());
  auto workflow = service_->CreateWorkflow(c.context(), toServiceRequest(std::move(*req)));
  if (!workflow) return answerError(c, 500, workflow.error().message());
  return answerRecord(c, 201, *workflow);
}

Result<void> WorkflowHandler::GetCategories(http::Ctx& c) const {
  // Encoded by the first request and reused by later ones; C++ runs the initialisation once even
  // if several requests arrive together. Being const, the text cannot be moved away by the send.
  static const std::string body = catalogue(kCategories);
  return c.sendJson(200, body);
}

Result<void> WorkflowHandler::GetNodeTypes(http::Ctx& c) const {
  static const std::string body = catalogue(kNodeTypes);
  return c.sendJson(200, body);
}

Result<void> WorkflowHandler::GetWorkflow(http::Ctx& c) const {
  const std::string id(c.param("id"));
  auto workflow = service_->GetWorkflow(c.context(), id);
  // The answer names the requested id and leaves out the service's own error text.
  if (!workflow) return platform::fail(errors::ErrWorkflowNotFound(id));
  // The braces are evaluated in order, so edges and nodes are read before the workflow that holds
  // them is moved. With workflow first, they would be read from an object already moved from.
  return answerRecord(c, 200,
                      WorkflowDetailAnswer{.edges = workflow->Edges, .nodes = workflow->Nodes,
                                           .workflow = std::move(*workflow)});
}

Result<void> WorkflowHandler::UpdateWorkflow(http::Ctx& c) const {
  auto req = bindJSON<UpdateWorkflowBody>(c, "handler.UpdateWorkflowHandlerRequest");
  if (!req) return answerError(c, 400, req.error().message());
  // The strings and variables are moved out of the bound body, so req must not be read after this
  // statement.
  service::workflow::UpdateWorkflowRequest update{.Name = std::move(req->Name),
                                                  .Description = std::move(req->Description),
                                                  .Category = std::move(req->Category),
                                                  .Status = std::move(req->Status),
                                                  .Config = {.AutoStart = req->Config.AutoStart,
                                                             .AllowParallel = req->Config.AllowParallel,
                                                             .Variables = std::move(req->Config.Variables)}};
  auto workflow = service_->UpdateWorkflow(c.context(), std::string(c.param("id")), update);
  if (!workflow) return platform::fail(failure(workflow.error()));
  return answerRecord(c, 200, *workflow);
}

Result<void> WorkflowHandler::DeleteWorkflow(http::Ctx& c) const {
  return answerDone(c, service_->DeleteWorkflow(c.context(), std::string(c.param("id"))), "workflow deleted");
}

Result<void> WorkflowHandler::ActivateWorkflow(http::Ctx& c) const {
  return answerDone(c, service_->ActivateWorkflow(c.context(), std::string(c.param("id"))), "workflow activated");
}

Result<void> WorkflowHandler::ArchiveWorkflow(http::Ctx& c) const {
  return answerDone(c, service_->ArchiveWorkflow(c.context(), std::string(c.param("id"))), "workflow archived");
}

Result<void> WorkflowHandler::ListNodes(http::Ctx& c) const {
  return answerRecords(c, service_->GetNodes(c.context(), std::string(c.param("id"))));
}

Result<void> WorkflowHandler::CreateNode(http::Ctx& c) const {
  auto req = bindJSON<CreateNodeBody>(c, "handler.CreateNodeRequest");
  if (!req) return answerError(c, 400, req.error().message());
  // The same name rules as for nodes in a creation request, but reported as errors about the name
  // itself, not under the "nodes" field. The type is looked at last, so a request lacking both
  // hears about the name.
  if (platform::trimSpace(req->Name).empty()) return platform::fail(errors::ErrNameRequired());
  if (platform::runeCount(req->Name) > kMaxWorkflowNameLength)
    return platform::fail(errors::ErrNameTooLong(kMaxWorkflowNameLength));
  if (req->NodeType.empty()) return platform::fail(errors::NewAPIError(errors::kInvalidType, "node type is required"));
  auto node = service_->CreateNode(c.context(), std::string(c.param("id")), req->Name, req->NodeType, req->PosX,
                                   req->PosY, req->Config.get(), req->Timeout, req->RetryCount);
  if (!node) return answerError(c, 500, node.error().message());
  return answerRecord(c, 201, *node);
}

Result<void> WorkflowHandler::UpdateNode(http::Ctx& c) const {
  auto req = bindJSON<UpdateNodeBody>(c, "handler.UpdateNodeRequest");
  if (!req) return answerError(c, 400, req.error().message());
  // Both ids from the path go to the service, not the node id alone. The bound name is passed on
  // without the checks CreateNode makes.
  auto node = service_->UpdateNode(c.context(), std::string(c.param("workflowId")), std::string(c.param("nodeId")),
                                   req->Name, req->Config.get(), req->Timeout, req->RetryCount);
  if (!node) return platform::fail(failure(node.error()));
  return answerRecord(c, 200, *node);
}

Result<void> WorkflowHandler::DeleteNode(http::Ctx& c) const {
  return answerDone(c,
                    service_->DeleteNode(c.context(), std::string(c.param("workflowId")),
                                         std::string(c.param("nodeId"))),
                    "node deleted");
}

Result<void> WorkflowHandler::ListEdges(http::Ctx& c) const {
  return answerRecords(c, service_->GetEdges(c.context(), std::string(c.param("id"))));
}

Result<void> WorkflowHandler::CreateEdge(http::Ctx& c) const {
  auto req = bindJSON<EdgeEntry>(c, "handler.CreateEdgeRequest");
  if (!req) return answerError(c, 400, req.error().message());
  if (req->SourceID.empty())
    return platform::fail(errors::ErrValidationFailed(kEdgesField, "edge source_id is required"));
  if (req->TargetID.empty())
    return platform::fail(errors::ErrValidationFailed(kEdgesField, "edge target_id is required"));
  // Comes after the two tests for empty ids, since two missing ends are equal as well and would
  // otherwise get this message in place of the one about source_id. The comparison is of exact
  // text.
  if (req->SourceID == req->TargetID)
    return platform::fail(errors::ErrValidationFailed(kEdgesField, "edge cannot connect a node to itself"));
  auto edge = service_->CreateEdge(c.context(), std::string(c.param("id")), req->SourceID, req->TargetID,
                                   req->Condition, req->Label);
  if (!edge) return answerError(c, 500, edge.error().message());
  return answerRecord(c, 201, *edge);
}

Result<void> WorkflowHandler::DeleteEdge(http::Ctx& c) const {
  return answerDone(c,
                    service_->DeleteEdge(c.context(), std::string(c.param("workflowId")),
                                         std::string(c.param("edgeId"))),
                    "edge deleted");
}

Result<void> WorkflowHandler::StartInstance(http::Ctx& c) const {
  auto req = bindJSON<StartInstanceBody>(c, "handler.StartInstanceRequest");
  if (!req) return answerError(c, 400, req.error().message());
  auto instance = service_->StartInstance(c.context(), std::string(c.param("id")), req->ProjectID, req->Variables);
  // Returned through failure, so the status can depend on the service's error, where CreateNode
  // and CreateEdge answer a fixed 500.
  if (!instance) return platform::fail(failure(instance.error()));
  return answerRecord(c, 201, *instance);
}

Result<void> WorkflowHandler::ListInstances(http::Ctx& c) const {
  // The limit is fixed here; the handler reads no query value that could raise or lower it.
  return answerRecords(c, service_->ListInstances(c.context(), std::string(c.param("id")), "", kInstanceListLimit));
}

Result<void> WorkflowHandler::GetInstance(http::Ctx& c) const {
  auto instance = service_->GetInstance(c.context(), std::string(c.param("instanceId")));
  // The client gets this fixed text with 404 whatever error the service gave.
  if (!instance) return answerError(c, 404, "instance not found");
  return answerRecord(c, 200, *instance);
}

Result<void> WorkflowHandler::PauseInstance(http::Ctx& c) const {
  return answerDone(c, service_->PauseInstance(c.context(), std::string(c.param("instanceId"))), "instance paused");
}

Result<void> WorkflowHandler::ResumeInstance(http::Ctx& c) const {
  // Kept in a variable because its error takes another way out than answerDone offers. Past the
  // next check the result is a success, so answerDone only writes the message.
  const auto resumed = service_->ResumeInstance(c.context(), std::string(c.param("instanceId")));
  if (!resumed) return platform::fail(failure(resumed.error()));
  return answerDone(c, resumed, "instance resumed");
}

Result<void> WorkflowHandler::CancelInstance(http::Ctx& c) const {
  return answerDone(c, service_->CancelInstance(c.context(), std::string(c.param("instanceId"))),
                    "instance cancelled");
}

Result<void> WorkflowHandler::AssignToProject(http::Ctx& c) const {
  auto req = bindJSON<AssignWorkflowBody>(c, "handler.AssignWorkflowRequest");
  if (!req) return answerError(c, 400, req.error().message());
  // Any assignment the service returns is answered with 201, so a repeated request that gets the
  // first assignment back sees the same status as the first did.
  auto assignment = service_->AssignToProject(c.context(), req->WorkflowID, req->ProjectID, req->Priority);
  if (!assignment) return answerError(c, 500, assignment.error().message());
  return answerRecord(c, 201, *assignment);
}

Result<void> WorkflowHandler::ListAssignments(http::Ctx& c) const {
  // Without a project this lists the active rows stored with an empty project id.
  return answerRecords(c, service_->GetActiveAssignments(c.context(), c.query("project_id").value_or("")));
}

Result<void> WorkflowHandler::GetProjectAssignments(http::Ctx& c) const {
  return answerRecords(c, service_->GetProjectAssignments(c.context(), std::string(c.param("projectId"))));
}

Result<void> WorkflowHandler::RemoveAssignment(http::Ctx& c) const {
  // Workflow ids are UUIDs, so the first underscore ends the workflow id;
  // the project id may hold more of them.
  const std::string_view key = c.param("id");
  // The first underscore is the cut: "a1b2_proj_7" gives workflow "a1b2" and project "proj_7".
  // Searching from the end would give "a1b2_proj" and "7".
  const auto cut = key.find('_');
  // Only a key with no underscore at all is refused here. "a1b2_" passes with an empty project id,
  // which is also how an assignment stored without a project is addressed.
  if (cut == std::string_view::npos) return answerError(c, 400, "invalid assignment id");
  return answerDone(c,
                    service_->UnassignFromProject(c.context(), std::string(key.substr(0, cut)),
                                                  std::string(key.substr(cut + 1))),
                    "assignment removed");
}

// Without a workflow service no route is added, so the handlers never have to test their pointer
// for null.
void registerWorkflowRoutes(http::Router& router, const Services& services) {
  if (!services.workflows) return;
  const auto h = std::make_shared<const WorkflowHandler>(services.workflows);
  using Method = Result<void> (WorkflowHandler::*)(http::Ctx&) const;
  // The helper itself may capture by reference, as it is used only during this call. The route's
  // lambda outlives it and so copies h and m; its share of h keeps the handler alive. Attaching
  // answerErrors here gives each route below an answer for the errors its handler returns.
  auto bind = [&](std::string_view method, std::string_view pattern, Method m) {
    router.add(method, pattern, [h, m](http::Ctx& c) { return ((*h).*m)(c); }).answerErrors(answerErrors);
  };
  // The literal segments (categories, node-types, instances) win over :id
  // whatever the order; the order here is the route table's.
  bind("GET", "/api/workflows", &WorkflowHandler::ListWorkflows);
  bind("POST", "/api/workflows", &WorkflowHandler::CreateWorkflow);
  bind("GET", "/api/workflows/:id", &WorkflowHandler::GetWorkflow);
  bind("PUT", "/api/workflows/:id", &WorkflowHandler::UpdateWorkflow);
  bind("DELETE", "/api/workflows/:id", &WorkflowHandler::DeleteWorkflow);
  bind("POST", "/api/workflows/:id/activate", &WorkflowHandler::ActivateWorkflow);
  bind("POST", "/api/workflows/:id/archive", &WorkflowHandler::ArchiveWorkflow);
  bind("GET", "/api/workflows/:id/nodes", &WorkflowHandler::ListNodes);
  bind("POST", "/api/workflows/:id/nodes", &WorkflowHandler::CreateNode);
  // The parameter names in a pattern are the ones its handler reads with c.param, so renaming one
  // means changing the other.
  bind("PUT", "/api/workflows/:workflowId/nodes/:nodeId", &WorkflowHandler::UpdateNode);
  bind("DELETE", "/api/workflows/:workflowId/nodes/:nodeId", &WorkflowHandler::DeleteNode);
  bind("GET", "/api/workflows/:id/edges", &WorkflowHandler::ListEdges);
  bind("POST", "/api/workflows/:id/edges", &WorkflowHandler::CreateEdge);
  bind("DELETE", "/api/workflows/:workflowId/edges/:edgeId", &WorkflowHandler::DeleteEdge);
  bind("GET", "/api/workflows/categories", &WorkflowHandler::GetCategories);
  bind("GET", "/api/workflows/node-types", &WorkflowHandler::GetNodeTypes);
  bind("POST", "/api/workflows/:id/instances", &WorkflowHandler::StartInstance);
  bind("GET", "/api/workflows/:id/instances", &WorkflowHandler::ListInstances);
  bind("GET", "/api/workflows/instances/:instanceId", &WorkflowHandler::GetInstance);
  bind("POST", "/api/workflows/instances/:instanceId/pause", &WorkflowHandler::PauseInstance);
  bind("POST", "/api/workflows/instances/:instanceId/resume", &WorkflowHandler::ResumeInstance);
  bind("POST", "/api/workflows/instances/:instanceId/cancel", &WorkflowHandler::CancelInstance);
  bind("POST", "/api/assignments", &WorkflowHandler::AssignToProject);
  bind("GET", "/api/assignments", &WorkflowHandler::ListAssignments);
  bind("GET", "/api/projects/:projectId/workflows", &WorkflowHandler::GetProjectAssignments);
  // One path segment carries both ids, joined by an underscore; RemoveAssignment splits them
  // again.
  bind("DELETE", "/api/assignments/:id", &WorkflowHandler::RemoveAssignment);
}

}  // namespace orbilune::handler
