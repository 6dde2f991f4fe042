// g++ 12 takes the optional inside a braced request temporary for unset
// (a false maybe-uninitialized once inlined), so it is silenced here only.
#pragma GCC diagnostic ignored "-Wmaybe-uninitialized"

#include <gtest/gtest.h>

#include <chrono>
#include <ctime>
#include <functional>
#include <future>
#include <map>
#include <stdexcept>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include <nlohmann/json.hpp>

#include "internal/repository/task_repository.h"
#include "internal/repository/workflow_instance_repository.h"
#include "internal/service/skill/skill_system.h"
#include "internal/service/skill/tests/skill_system_on_process.h"
#include "internal/service/task/task_queue.h"
#include "internal/service/workflow/tests/workflow_db.h"
#include "internal/service/workflow/workflow_service.h"
#include "tests/harness/fixed_time.h"
#include "tests/harness/scoped_env.h"

namespace orbilune::service::workflow {
namespace {

using model::ConditionBranch;
using model::NodeConfig;
using model::WorkflowInstance;
using platform::Value;

// One node as a test writes it. Edges and checks refer to it by name, so names must differ within
// one workflow, or the id map would keep only the last node of that name.
struct NodeDecl {
  std::string name;
  std::string type;
  NodeConfig config = {};
};

// Both ends are node names that get turned into ids when the flow is built. An empty condition
// makes a plain edge, the kind a condition node falls back to when no branch holds.
struct EdgeDecl {
  std::string from;
  std::string to;
  std::string condition = "";
};

// Holds a skill call until the test lets it go, so a walk can be caught
// inside a node.
struct Gate {
  // Set by the skill handler as it is entered. A promise can be set only once, so one gate serves
  // one skill call; a second call would throw.
  std::promise<void> entered;
  std::promise<void> release;
  // Must stay below release, because members are initialized in order of declaration and this one
  // takes its future from release. A future can be taken from a promise only once, so the waiting
  // side uses this shared one.
  std::shared_future<void> released = release.get_future().share();
};

// The instance store, with a step run once right after the next read: a
// writer that gets in between a read and the write that follows it.
class InterposedInstances final : public repository::WorkflowInstanceRepository {
 public:
  explicit InterposedInstances(std::shared_ptr<repository::WorkflowInstanceRepository> inner) : inner_(std::move(inner)) {}
  // While empty, reads pass straight through. Set it right before the call under test, since
  // whichever GetByID comes first on this store uses it up.
  std::function<void()> afterNextRead;

  platform::Result<void> Create(const platform::Context& c, const WorkflowInstance& i) override {
    return inner_->Create(c, i);
  }
  platform::Result<WorkflowInstance> GetByID(const platform::Context& c, const std::string& id) override {
    auto read = inner_->GetByID(c, id);
    // The exchange empties the hook before the step runs, so a step that itself reads through this
    // store cannot start the step again. The read was taken beforehand, so the caller gets the
    // state from before the step and acts on what is by then stale.
    if (auto step = std::exchange(afterNextRead, nullptr)) step();
    return read;
  }
  platform::Result<std::vector<WorkflowInstance>> ListByWorkflow(const platform::Context& c, const std::string& w,
                                                                 int limit) override {
    return inner_->ListByWorkflow(c, w, limit);
  }
  platform::Result<std::vector<WorkflowInstance>> ListByProject(const platform::Context& c, const std::string& p,
                                                                int limit) override {
    return inner_->ListByProject(c, p, limit);
  }
  platform::Result<std::vector<WorkflowInstance>> ListByStatus(const platform::Context& c, const std::string& s,
                                                               int limit) override {
    return inner_->ListByStatus(c, s, limit);
  }
  platform::Result<void> Update(const platform::Context& c, const WorkflowInstance& i) override {
    return inner_->Update(c, i);
  }
  // Passed on unchanged, like the other writes, so the real store compares with the status the
  // step left behind and not with the one the caller read.
  platform::Result<bool> UpdateIfStatus(const platform::Context& c, const WorkflowInstance& i,
                                        const std::string& expected) override {
    return inner_->UpdateIfStatus(c, i, expected);
  }
  platform::Result<bool> UpdateStatusIf(const platform::Context& c, const std::string& id, const std::string& status,
                                        const std::string& expected) override {
    return inner_->UpdateStatusIf(c, id, status, expected);
  }
  platform::Result<void> UpdateCurrentNode(const platform::Context& c, const WorkflowInstance& i) override {
    return inner_->UpdateCurrentNode(c, i);
  }
  platform::Result<void> UpdateStatus(const platform::Context& c, const std::string& id,
                                      const std::string& status) override {
    return inner_->UpdateStatus(c, id, status);
  }
  platform::Result<void> Delete(const platform::Context& c, const std::string& id) override {
    return inner_->Delete(c, id);
  }

 private:
  std::shared_ptr<repository::WorkflowInstanceRepository> inner_;
};

// Tests declare a flow by node names, start it, wait for its walk and compare the stored instance.
// StartInstance can return while the walk still runs, so the outcome must be read again from the
// store after WaitForWalks.
class WorkflowEngineTest : public testing::WorkflowDbTest {
 protected:
  void SetUp() override {
    WorkflowDbTest::SetUp();
    // Built without peers, so there is no skill registry and no task queue until a test calls
    // usePeers.
    engine = std::make_unique<WorkflowService>(stores(), clock);
  }

  // The engine anew over the same stores, with these peers.
  void usePeers(WorkflowPeers peers) {
    // The new service is built before the assignment destroys the old one. Workflows made earlier
    // stay usable, because they live in the stores and not in the service; the task node test
    // starts the same workflow under two engines.
    engine = std::make_unique<WorkflowService>(stores(), clock, platform::Logger(), WorkflowEngineLimits{},
                                               std::move(peers));
  }

  // A workflow named "Flow", active unless said otherwise; ids_ learns the
  // node ids by name. An edge end that names no node is kept as given.
  std::string workflow(const std::vector<NodeDecl>& nodes, const std::vector<EdgeDecl>& edges,
                       bool activate = true) {
    CreateWorkflowRequest req{.Name = "Flow"};
    // Nodes go in with the workflow in the order of the list. That order matters: the walk starts
    // at the first node that no edge leads to.
    for (const NodeDecl& n : nodes) req.Nodes.push_back({.Name = n.name, .Type = n.type, .Config = n.config});
    auto w = engine->CreateWorkflow(ctx, req);
    EXPECT_TRUE(w) << w.error().message();
    // EXPECT does not leave the helper, so this return keeps the code below from reading an empty
    // result.
    if (!w) return {};
    for (const auto& node : w->Nodes) {
      ids_[node.Name] = node.ID;
      names_[node.ID] = node.Name;
    }
    // Edges are added one by one afterwards, because they need the node ids that only exist once
    // CreateWorkflow has returned.
    for (const EdgeDecl& e : edges) EXPECT_TRUE(engine->CreateEdge(ctx, w->ID, id(e.from), id(e.to), e.condition, ""));
    if (activate) {
      EXPECT_TRUE(engine->ActivateWorkflow(ctx, w->ID));
    }
    return w->ID;
  }

  // Gives the id of the latest node created under this name, since each new workflow overwrites
  // earlier entries. Loops that build the same flow for each case rely on this, so they must check
  // a case before building the next one.
  std::string id(const std::string& name) const {
    const auto it = ids_.find(name);
    return it == ids_.end() ? name : it->second;
  }

  // The answer is the instance as it was at the start, while its walk may already be running. On
  // failure the test is marked failed and an empty instance comes back, so later checks fail on
  // values and nothing reads a missing result.
  WorkflowInstance started(const std::string& workflowID, const Value::Map& variables = {}) {
    auto instance = engine->StartInstance(ctx, workflowID, "p1", variables);
    EXPECT_TRUE(instance) << instance.error().message();
    return instance.value_or(WorkflowInstance{});
  }

  // Reads through the service and not the repository, because the instance must come with its
  // execution records for trail and outputOf to work on.
  WorkflowInstance stored(const std::string& instanceID) {
    auto instance = engine->GetInstance(ctx, instanceID);
    EXPECT_TRUE(instance) << instance.error().message();
    return instance.value_or(WorkflowInstance{});
  }

  // Starts an instance and answers it as stored once its walk has ended.
  WorkflowInstance walked(const std::string& workflowID, const Value::Map& variables = {}) {
    const WorkflowInstance instance = started(workflowID, variables);
    // Without this wait the read below could catch the walk halfway, with some records missing and
    // the status still running.
    engine->WaitForWalks();
    return stored(instance.ID);
  }

  // "node:status" of each execution record, in stored order.
  std::vector<std::string> trail(const WorkflowInstance& instance) const {
    std::vector<std::string> out;
    for (const auto& e : instance.NodeExecutions) {
      // An id from no known workflow is shown raw, so an unexpected record still appears in the
      // comparison and is not lost.
      const auto it = names_.find(e.NodeID);
      out.push_back((it == names_.end() ? e.NodeID : it->second) + ":" + e.Status);
    }
    return out;
  }

  // The stored output of the first record of the named node.
  std::string outputOf(const WorkflowInstance& instance, const std::string& name) const {
    // A node that succeeds leaves two records with the same output, so the first one is enough.
    for (const auto& e : instance.NodeExecutions)
      if (e.NodeID == id(name)) return e.Output.value_or("");
    // A text no node writes, so a node that never ran can be told from one that stored an empty
    // output.
    return "(never ran)";
  }

  // A registry with one skill "Echo" (id s1) whose "execute" runs row.
  static std::shared_ptr<skill::SkillSystem> skillsWith(skill::ToolRow row) {
    skill::DispatchTable table;
    // This name must match the Handler of the action below, or the skill would have no row to run.
    // It also shows up in front of errors the row returns, as in "fake: boom".
    table.setHandler("fake", std::move(row));
    auto skills = skill::NewSkillSystem(std::move(table), skill::onThisProcess());
    auto echo = std::make_shared<skill::Skill>();
    echo->ID = "s1";
    echo->Name = "Echo";
    echo->Enabled = true;
    echo->Actions = {{.Name = "execute", .Handler = "fake"}};
    skills->Register(echo);
    return skills;
  }

  // The handler keeps a reference to the gate, so the gate must outlive the skill call. Tests that
  // declare one therefore wait for the walks before it goes out of scope.
  static std::shared_ptr<skill::SkillSystem> gatedSkills(Gate& gate) {
    return skillsWith([&gate](const skill::ToolCall& call) -> skill::ToolResult {
      gate.entered.set_value();
      // Honours the walk's context, as real skills do, so a shutdown ends it.
      for (int waits = 0; gate.released.wait_for(std::chrono::milliseconds(10)) != std::future_status::ready; ++waits) {
        if (call.ctx.isDone()) return platform::fail(platform::ErrCanceled());
        // 2000 waits of 10 ms are about 20 seconds. A test that never opens the gate thus ends
        // with a failed node and does not hang.
        if (waits == 2000) return platform::fail(platform::Error("gate never opened"));
      }
      return Value(Value::Map{{"slow", Value(true)}});
    });
  }

  // Both maps are filled by workflow(): names to ids for edges and checks, ids back to names for
  // readable trails. They gather the nodes of every workflow the test creates.
  std::map<std::string, std::string> ids_;
  std::map<std::string, std::string> names_;
  std::unique_ptr<WorkflowService> engine;  // after the database: its walks end first
};

// A node that succeeds is recorded twice under the same status, so twice("A") gives "A:completed"
// two times. A failing node has records of differing status and is written out by hand.
std::vector<std::string> twice(const std::string& node, const std::string& status = "completed") {
  return {node + ":" + status, node + ":" + status};
}

// Keeps the order of its parts: joined({twice("A"), twice("B")}) gives four entries, both of A
// before both of B. The comparison thus checks the order of the run as well as its content.
std::vector<std::string> joined(std::initializer_list<std::vector<std::string>> parts) {
  std::vector<std::string> out;
  for (const auto& p : parts) out.insert(out.end(), p.begin(), p.end());
  return out;
}

TEST_F(WorkflowEngineTest, StartRefusesWorkflowsThatAreNotActive) {
  // A new workflow is a draft until it is activated, so leaving out the activation is all this
  // case needs.
  const std::string draft = workflow({{"A", "notify"}}, {}, false);
  const std::string archived = workflow({{"A", "notify"}}, {}, false);
  ASSERT_TRUE(engine->ArchiveWorkflow(ctx, archived));
  struct Case {
    const char* what;
    std::string workflowID;
    const char* error;
  };
  // Both inactive states give the same message, while a missing workflow passes on the store's
  // error behind a prefix.
  const Case cases[] = {
      {"draft", draft, "workflow is not active"},
      {"archived", archived, "workflow is not active"},
      {"missing", "nope", "workflow not found: record not found"},
  };
  for (const Case& c : cases) {
    const auto r = engine->StartInstance(ctx, c.workflowID, "", {});
    ASSERT_FALSE(r) << c.what;
    EXPECT_EQ(r.error().message(), c.error) << c.what;
  }
  // A refused start must leave nothing behind. An instance stored before the status was checked
  // would show up here.
  auto none = engine->ListInstances(ctx, draft, "", 0);
  ASSERT_TRUE(none);
  EXPECT_TRUE(none->empty());
}

TEST_F(WorkflowEngineTest, StartNamesTheRunByLocalMinuteAndBeginsAtTheFirstNodeNoEdgeReaches) {
  // B comes first but A leads to it; C is reached by nothing but comes later.
  const std::string w = workflow({{"B", "notify"}, {"A", "notify"}, {"C", "notify"}}, {{"A", "B"}});
  const WorkflowInstance instance = started(w, {{"file", Value("main.c")}});

  // The run is named after the fake clock's time in the local zone. The expected text is worked
  // out with the same zone and not written down, so the test passes in whichever zone it runs.
  const std::time_t at = std::chrono::system_clock::to_time_t(orbilune::testing::kAt20240102);
  std::tm local{};
  localtime_r(&at, &local);
  char minute[32];
  std::strftime(minute, sizeof minute, "%Y-%m-%d %H:%M", &local);
  EXPECT_EQ(instance.Name, std::string("Flow - ") + minute);
  // These checks look at what StartInstance returned and not at the store, so the walk that runs
  // meanwhile cannot change them.
  EXPECT_EQ(instance.Status, "running");
  EXPECT_EQ(instance.ProjectID, "p1");
  EXPECT_EQ(instance.CurrentNodeID, id("A"));
  EXPECT_TRUE(instance.StartedAt.has_value());
  EXPECT_EQ(instance.ID.size(), 36u);
  engine->WaitForWalks();
  // Read only after the walk, so this also shows that running the nodes leaves the variables as
  // they were given.
  EXPECT_EQ(stored(instance.ID).Variables, model::VariableMap(Value::Map{{"file", Value("main.c")}}));
}

TEST_F(WorkflowEngineTest, ChainRunsInOrderAndCompletesAtItsLastNode) {
  const std::string w =
      workflow({{"A", "notify"}, {"B", "notify"}, {"C", "notify"}}, {{"A", "B"}, {"B", "C"}});
  const WorkflowInstance done = walked(w);

  EXPECT_EQ(done.Status, "completed");
  // Completion does not clear the current node: B's success moved it to C, and C has no successor
  // to move it to.
  EXPECT_EQ(done.CurrentNodeID, id("C"));
  EXPECT_TRUE(done.CompletedAt.has_value());
  EXPECT_TRUE(done.Error.empty());
  // Each node: its own record, then the outcome record, all in the same
  // second, so the order is the order of writing.
  EXPECT_EQ(trail(done), joined({twice("A"), twice("B"), twice("C")}));
  // Three nodes with two records each. Index 0 is A's own record, which carries the times, and
  // index 1 is A's outcome record, which has none but repeats the output.
  ASSERT_EQ(done.NodeExecutions.size(), 6u);
  EXPECT_TRUE(done.NodeExecutions[0].StartedAt && done.NodeExecutions[0].CompletedAt);
  EXPECT_FALSE(done.NodeExecutions[1].StartedAt || done.NodeExecutions[1].CompletedAt);
  EXPECT_EQ(done.NodeExecutions[0].Output, done.NodeExecutions[1].Output);
}

TEST_F(WorkflowEngineTest, OnErrorSkipsContinuesOrFailsTheInstance) {
  // The type exists nowhere in the engine, so the node fails by itself, with no skill or other
  // peer involved.
  const std::string failure = "unknown node type: bogus";
  struct Case {
    const char* policy;
    std::vector<std::string> trail;
    const char* status;
    std::string error;
  };
  // Skip and continue both go on to N and differ only in the status of the second record. "retry"
  // behaves like an empty policy here: one failed record, no second attempt, and the instance
  // fails with the node's error.
  const Case cases[] = {
      {"skip", joined({{"F:failed", "F:skipped"}, twice("N")}), "completed", ""},
      {"continue", joined({{"F:failed", "F:completed_with_warning"}, twice("N")}), "completed", ""},
      {"", {"F:failed"}, "failed", failure},
      {"retry", {"F:failed"}, "failed", failure},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.policy);
    const std::string w =
        workflow({{"F", "bogus", {.OnError = c.policy}}, {"N", "notify"}}, {{"F", "N"}});
    const WorkflowInstance done = walked(w);
    EXPECT_EQ(trail(done), c.trail);
    EXPECT_EQ(done.Status, c.status);
    EXPECT_EQ(std::string(done.Error), c.error);
    // Only successes move the stored current node.
    EXPECT_EQ(done.CurrentNodeID, id("F"));
    ASSERT_GE(done.NodeExecutions.size(), 1u);
    EXPECT_EQ(std::string(done.NodeExecutions[0].Error), failure);
    // The outcome record keeps the failure's text even where the policy lets the run complete and
    // the instance's own error stays empty.
    if (done.NodeExecutions.size() > 1) {
      EXPECT_EQ(std::string(done.NodeExecutions[1].Error), failure);
    }
  }
}

TEST_F(WorkflowEngineTest, ConditionFollowsTheFirstTrueBranchElseTheFirstPlainEdge) {
  struct Case {
    const char* expression;
    Value::Map variables;
    bool wins;
  };
  // With score 75 the comparison 75 >= 60 holds, while "abc" makes it false and does not fail the
  // node. For a bare value, letter case and surrounding blanks do not matter and 1 counts as true,
  // but "yes" does not.
  const Case cases[] = {
      {"{{score}} >= 60", {{"score", Value(75.0)}}, true},
      {"{{score}} >= 60", {{"score", Value("abc")}}, false},
      {"{{status}} == done", {{"status", Value("done")}}, true},
      {"TRUE", {}, true},
      {" 1 ", {}, true},
      {"  true ", {}, true},
      {"yes", {}, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.expression);
    // The first branch never holds; Y is the winner's target but no edge
    // leads there; C's first edge has a condition, which is never evaluated.
    const NodeConfig branches{.Conditions = {{.Label = "never", .Expression = "no", .TargetID = "X"},
                                             {.Label = "win", .Expression = c.expression, .TargetID = "Y"}}};
    const std::string w = workflow({{"C", "condition", branches}, {"X", "notify"}, {"D", "notify"}, {"Y", "notify"}},
                                   {{"C", "X", "1 == 1"}, {"C", "D"}});
    // Branch targets are stored as written; point the winner at Y's id.
    auto node = repos.workflowNodes->GetByID(ctx, id("C"));
    ASSERT_TRUE(node);
    // Index 1 is the winning branch. Y's id is only known once the workflow exists, so the target
    // is filled in afterwards through the repository, and it must be stored before the instance
    // starts.
    node->Config.Conditions[1].TargetID = id("Y");
    ASSERT_TRUE(repos.workflowNodes->Update(ctx, *node));

    const WorkflowInstance done = walked(w, c.variables);
    EXPECT_EQ(done.Status, "completed");
    EXPECT_EQ(trail(done), joined({twice("C"), twice(c.wins ? "Y" : "D")}));
    // A won branch reports its label and target. The fallback reports "default" with an empty
    // next_node, although the walk does go on to D; the edge it takes is not part of the node's
    // output.
    const std::string want = c.wins ? R"({"branch":"win","next_node":")" + id("Y") + R"("})"
                                    : std::string(R"({"branch":"default","next_node":""})");
    EXPECT_EQ(outputOf(done, "C"), want);
  }
}

TEST_F(WorkflowEngineTest, ConditionWinnerEndsWithoutEdgesAndAnUnknownTargetFails) {
  // The target is the bare text Y and not that node's id, so looking it up would fail. The run
  // completes all the same, because C has no outgoing edge and the walk ends there before the
  // target matters.
  const NodeConfig toY{.Conditions = {{.Label = "win", .Expression = "true", .TargetID = "Y"}}};
  const std::string alone = workflow({{"C", "condition", toY}, {"Y", "notify"}}, {});
  // Y comes after C in node order and nothing reaches either, so C starts.
  const WorkflowInstance ended = walked(alone);
  EXPECT_EQ(ended.Status, "completed");
  EXPECT_EQ(trail(ended), twice("C"));

  const NodeConfig toGhost{.Conditions = {{.Label = "win", .Expression = "true", .TargetID = "ghost"}}};
  // The edge to Z gives G a way out, so this time the walk goes on to the branch's target. Z is no
  // fallback for a won branch whose target does not exist.
  const std::string lost = workflow({{"G", "condition", toGhost}, {"Z", "notify"}}, {{"G", "Z"}});
  const WorkflowInstance failed = walked(lost);
  EXPECT_EQ(failed.Status, "failed");
  EXPECT_EQ(std::string(failed.Error), "node not found: ghost");
  // G's success moved the current node to the target before the lookup failed, so the failed
  // instance names a node that does not exist.
  EXPECT_EQ(failed.CurrentNodeID, "ghost");
  EXPECT_EQ(trail(failed), twice("G"));
}

TEST_F(WorkflowEngineTest, NodeOutputsAreObjectsWithSortedKeys) {
  const std::string w = workflow(
      {{"A", "approval", {.Approvers = {"ana", "bo"}}},
       {"N", "notify", {.NotifyType = "email", .NotifyTarget = "{{.who}}", .NotifyMessage = "Hi <{{.who}}> & co"}},
       {"M", "merge"},
       {"Z", "approval"}},
      {{"A", "N"}, {"N", "M"}, {"M", "Z"}});
  const WorkflowInstance done = walked(w, {{"who", Value("ana")}});
  ASSERT_EQ(done.Status, "completed");

  // The j delimiter is needed because the text itself contains a closing parenthesis followed by a
  // quote, which would end a plain raw string early.
  const std::string approval =
      R"j({"approved":true,"approvers":["ana","bo"],"message":"Auto-approved (approval node placeholder)"})j";
  const std::string notify =
      R"({"message":"Hi \u003cana\u003e \u0026 co","sent":true,"target":"ana","type":"email"})";
  EXPECT_EQ(outputOf(done, "A"), approval);
  EXPECT_EQ(outputOf(done, "N"), notify);
  // Each earlier node's output twice: its own record and its outcome record.
  EXPECT_EQ(outputOf(done, "M"),
            R"({"collected_results":[)" + approval + "," + approval + "," + notify + "," + notify + R"(],"count":4})");
  // No approvers in the config give null, not an empty array.
  EXPECT_EQ(outputOf(done, "Z"),
            R"j({"approved":true,"approvers":null,"message":"Auto-approved (approval node placeholder)"})j");
}

TEST_F(WorkflowEngineTest, SkillNodesRunTheirSkillWithRenderedArguments) {
  auto echo = skillsWith([](const skill::ToolCall& call) -> skill::ToolResult {
    if (call.params.contains("fail")) return platform::fail(platform::Error("boom"));
    // The stored text for this is {"n":2,"path":...}: a whole double is written without a
    // fraction, and the keys come out sorted although path is set first here.
    return Value(Value::Map{{"path", call.params.at("path")}, {"n", Value(2.0)}});
  });
  struct Case {
    const char* what;
    std::shared_ptr<skill::SkillSystem> skills;
    NodeConfig config;
    const char* output;  // when it succeeds
    const char* error;   // else the instance's error
  };
  // An unknown name counts as no skill being given, and the error names the node, while an unknown
  // id is reported as such. An error the handler returns gets the handler's name in front, whereas
  // an exception it throws becomes the instance's error with its bare text.
  const Case cases[] = {
      {"by name", echo, {.SkillName = "Echo", .SkillArgs = {{"path", "src/{{.file}}"}}}, R"({"n":2,"path":"src/main.c"})",
       ""},
      {"by id", echo, {.SkillID = "s1", .SkillArgs = {{"path", "{{.file}}"}}}, R"({"n":2,"path":"main.c"})", ""},
      {"its error", echo, {.SkillID = "s1", .SkillArgs = {{"fail", "x"}}}, "", "fake: boom"},
      {"unknown name", echo, {.SkillName = "Nobody"}, "", "skill not specified for node: S"},
      {"unknown id", echo, {.SkillID = "s9"}, "", "skill \"s9\" not found"},
      {"no registry", nullptr, {.SkillID = "s1"}, "", "skill system not available"},
      {"a thrown fault",
       skillsWith([](const skill::ToolCall&) -> skill::ToolResult { throw std::runtime_error("handler threw"); }),
       {.SkillID = "s1"},
       "",
       "handler threw"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // The registry is handed over when the service is built, so each case needs an engine of its
    // own.
    usePeers({.skills = c.skills});
    const WorkflowInstance done = walked(workflow({{"S", "skill", c.config}}, {}), {{"file", Value("main.c")}});
    // An empty error text marks a case that is expected to succeed.
    if (*c.error) {
      EXPECT_EQ(done.Status, "failed");
      EXPECT_EQ(std::string(done.Error), c.error);
    } else {
      EXPECT_EQ(done.Status, "completed");
      EXPECT_EQ(outputOf(done, "S"), c.output);
    }
  }
}

// The node's arguments are the client's, so they never choose the root.
TEST_F(WorkflowEngineTest, SkillNodesWorkInTheDefaultWorkspaceWhateverTheirArgumentsSay) {
  const orbilune::testing::ScopedEnv workspace("WORKSPACE_ROOT", "/srv/orbilune-ws");
  usePeers({.skills = skillsWith([](const skill::ToolCall& call) -> skill::ToolResult {
    // The argument is taken out before the handler runs, so a skill cannot pick it up as an
    // ordinary parameter either.
    EXPECT_EQ(call.params.count("workspace_root"), 0u);
    return Value(Value::Map{{"root", call.root.string()}});
  })});
  const WorkflowInstance done =
      walked(workflow({{"S", "skill", {.SkillID = "s1", .SkillArgs = {{"workspace_root", "/"}}}}}, {}), {});
  EXPECT_EQ(done.Status, "completed") << std::string(done.Error);
  // The handler returns the root it was given as its output, so the stored record shows which root
  // was in force inside the walk.
  EXPECT_EQ(outputOf(done, "S"), R"({"root":"/srv/orbilune-ws"})");
}

TEST_F(WorkflowEngineTest, TaskNodeQueuesAnObjectPayloadOnlyWhenAQueueIsSet) {
  const NodeConfig prompt{.TaskType = "code", .TaskPrompt = R"(Review {{.file}} "now")"};
  const std::string w = workflow({{"T", "task", prompt}}, {});

  // Without a queue nothing is stored and the task id is empty.
  const WorkflowInstance unqueued = walked(w, {{"file", Value("main.c")}});
  EXPECT_EQ(unqueued.Status, "completed");
  // The status reads "enqueued" even with no queue; the empty taskId is the only sign in the
  // output that nothing was queued.
  EXPECT_EQ(outputOf(unqueued, "T"),
            R"({"nodeName":"T","prompt":"Review main.c \"now\"","status":"enqueued","taskId":""})");
  EXPECT_TRUE(repos.tasks->ListByProject(ctx, "p1")->empty());

  // The queue writes to the same task repository the test reads, so the queued task can be looked
  // up through repos.tasks.
  auto queue = std::make_shared<task::TaskQueue>(repos.tasks, config::TaskConfig{});
  usePeers({.queue = queue});
  const WorkflowInstance queued = walked(w, {{"file", Value("main.c")}});
  EXPECT_EQ(queued.Status, "completed");
  auto tasks = repos.tasks->ListByProject(ctx, "p1");
  ASSERT_TRUE(tasks) << tasks.error().message();
  ASSERT_EQ(tasks->size(), 1u);
  const model::Task& task = tasks->front();
  EXPECT_EQ(task.Type, "code");
  EXPECT_EQ(task.Priority, 0);
  EXPECT_EQ(task.Status, "pending");
  ASSERT_TRUE(task.Payload.has_value());
  // The last argument turns parse exceptions off: bad JSON gives a discarded value, which the
  // is_object check below then reports along with the raw payload.
  const auto payload = nlohmann::json::parse(*task.Payload, nullptr, false);
  ASSERT_TRUE(payload.is_object()) << *task.Payload;
  // The prompt holds quotes, so it only comes back intact if they were escaped when the payload
  // was written. Parsing it first keeps the check free of spacing.
  EXPECT_EQ(payload, (nlohmann::json{{"description", R"(Review main.c "now")"}}));
  EXPECT_EQ(outputOf(queued, "T"),
            R"({"nodeName":"T","prompt":"Review main.c \"now\"","status":"enqueued","taskId":")" + task.ID + R"("})");
}

TEST_F(WorkflowEngineTest, CycleOfSucceedingNodesFailsAtTheStepBound) {
  // The bound counts node runs: a chain as long as it still completes.
  engine = std::make_unique<WorkflowService>(stores(), clock, platform::Logger(), WorkflowEngineLimits{.maxWalkSteps = 3});
  // Three nodes under a bound of 3 just fit, so reaching the bound is no error in itself; only a
  // further step is.
  const WorkflowInstance chain =
      walked(workflow({{"A", "notify"}, {"B", "notify"}, {"C", "notify"}}, {{"A", "B"}, {"B", "C"}}));
  EXPECT_EQ(chain.Status, "completed");

  const std::string w = workflow({{"A", "notify"}, {"B", "notify"}}, {{"A", "B"}, {"B", "A"}});
  const WorkflowInstance first = started(w);
  // Every node is reached by an edge, so the first node starts.
  EXPECT_EQ(first.CurrentNodeID, id("A"));
  engine->WaitForWalks();
  const WorkflowInstance done = stored(first.ID);
  EXPECT_EQ(done.Status, "failed");
  EXPECT_EQ(std::string(done.Error), "workflow exceeded maximum steps (3)");
  // With the bound at 3 the walk runs A, B and A again. The fourth step, B, is refused before it
  // leaves a record, so there are six entries and not seven or eight.
  EXPECT_EQ(trail(done), joined({twice("A"), twice("B"), twice("A")}));
}

TEST_F(WorkflowEngineTest, EmptyWorkflowCompletesAtOnce) {
  // There is no node to start at, so nothing is walked, yet the instance must still end as
  // completed with its time set and must not stay running.
  const WorkflowInstance done = walked(workflow({}, {}));
  EXPECT_EQ(done.Status, "completed");
  EXPECT_TRUE(done.CompletedAt.has_value());
  EXPECT_TRUE(done.CurrentNodeID.empty());
  EXPECT_TRUE(done.NodeExecutions.empty());
}

TEST_F(WorkflowEngineTest, PauseOrCancelDuringASlowNodeSurvivesTheWalk) {
  struct Case {
    const char* what;
    bool cancel;
    bool resumeInsideNode;  // resume while the paused walk is still in the node
    const char* status;
    std::vector<std::string> trail;
  };
  // In each case the command lands while S is held inside its skill. S still finishes and leaves
  // both its records; what differs is whether N may start afterwards, which depends on the status
  // stored by then.
  const Case cases[] = {
      {"cancel", true, false, "cancelled", twice("S")},
      {"pause", false, false, "paused", twice("S")},
      {"pause, resume inside", false, true, "completed", joined({twice("S"), twice("N")})},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // Made anew for each case, since its promises can be set only once.
    Gate gate;
    usePeers({.skills = gatedSkills(gate)});
    const std::string w = workflow({{"S", "skill", {.SkillID = "s1"}}, {"N", "notify"}}, {{"S", "N"}});
    const WorkflowInstance instance = started(w);
    // Makes sure the walk is inside S before anything is sent. Without it the pause or cancel
    // could land before the node has begun, and the trail would differ from run to run.
    ASSERT_EQ(gate.entered.get_future().wait_for(std::chrono::seconds(20)), std::future_status::ready);

    ASSERT_TRUE(c.cancel ? engine->CancelInstance(ctx, instance.ID) : engine->PauseInstance(ctx, instance.ID));
    if (c.resumeInsideNode) {
      // The paused walk has not yet come back to look at the status. The exact trail expected for
      // this case also rules out a second walk beside the first, which would add records for S or
      // N.
      ASSERT_TRUE(engine->ResumeInstance(ctx, instance.ID));
    }
    // Opened only after the commands are stored, so the walk finds the new status as soon as the
    // skill returns.
    gate.release.set_value();
    engine->WaitForWalks();

    const WorkflowInstance after = stored(instance.ID);
    EXPECT_EQ(after.Status, c.status);
    EXPECT_EQ(trail(after), c.trail);
    if (!c.resumeInsideNode) {
      // The slow node's success still moved the current node on.
      EXPECT_EQ(after.CurrentNodeID, id("N"));
      // Neither a cancelled nor a paused instance gets a completion time.
      EXPECT_FALSE(after.CompletedAt.has_value());
    }
  }
}

TEST_F(WorkflowEngineTest, ResumeWalksAPausedInstanceOnFromItsCurrentNode) {
  Gate gate;
  usePeers({.skills = gatedSkills(gate)});
  const std::string w =
      workflow({{"S", "skill", {.SkillID = "s1"}}, {"N", "notify"}, {"M", "notify"}}, {{"S", "N"}, {"N", "M"}});
  const WorkflowInstance instance = started(w);
  ASSERT_EQ(gate.entered.get_future().wait_for(std::chrono::seconds(20)), std::future_status::ready);
  ASSERT_TRUE(engine->PauseInstance(ctx, instance.ID));
  gate.release.set_value();
  // The walk ends by itself once it finds the instance paused, so this returns although the flow
  // is not finished.
  engine->WaitForWalks();
  ASSERT_EQ(stored(instance.ID).Status, "paused");

  // The gate has been used up by now. Were S to run again, it would set the entered promise a
  // second time, which throws, so a restart from the beginning would fail the instance as well as
  // change the trail.
  ASSERT_TRUE(engine->ResumeInstance(ctx, instance.ID));
  engine->WaitForWalks();
  const WorkflowInstance done = stored(instance.ID);
  EXPECT_EQ(done.Status, "completed");
  EXPECT_EQ(done.CurrentNodeID, id("M"));
  // S is not run again: the walk goes on from N.
  EXPECT_EQ(trail(done), joined({twice("S"), twice("N"), twice("M")}));

  struct Case {
    const char* what;
    std::string instanceID;
    const char* error;
  };
  // A completed instance is refused for its status, while an unknown id gives the store's own
  // message with no prefix.
  const Case refusals[] = {
      {"completed", instance.ID, "instance is not paused"},
      {"missing", "nope", "record not found"},
  };
  for (const Case& c : refusals) {
    const auto r = engine->ResumeInstance(ctx, c.instanceID);
    ASSERT_FALSE(r) << c.what;
    EXPECT_EQ(r.error().message(), c.error) << c.what;
  }
}

TEST_F(WorkflowEngineTest, ACancelThatLandsWhileResumeRunsKeepsTheInstanceCancelled) {
  Gate gate;
  usePeers({.skills = gatedSkills(gate)});
  const std::string w = workflow({{"S", "skill", {.SkillID = "s1"}}, {"N", "notify"}}, {{"S", "N"}});
  const WorkflowInstance instance = started(w);
  ASSERT_EQ(gate.entered.get_future().wait_for(std::chrono::seconds(20)), std::future_status::ready);
  ASSERT_TRUE(engine->PauseInstance(ctx, instance.ID));
  gate.release.set_value();
  engine->WaitForWalks();
  ASSERT_EQ(stored(instance.ID).Status, "paused");

  // Only the resuming service gets this store. The cancel goes through engine, which uses the
  // plain one, so it cannot set off the hook itself.
  auto instances = std::make_shared<InterposedInstances>(repos.workflowInstances);
  WorkflowStores interposed = stores();
  interposed.instances = instances;
  WorkflowService resuming(interposed, clock);
  // Resume has seen "paused" when the cancel is stored.
  instances->afterNextRead = [&] { ASSERT_TRUE(engine->CancelInstance(ctx, instance.ID)); };
  // The order forced here is: resume reads "paused", the cancel stores "cancelled", then resume
  // tries to write. Its write must depend on the status still being "paused"; an unconditional one
  // would bring the cancelled instance back to running and walk N.
  const auto r = resuming.ResumeInstance(ctx, instance.ID);
  // Nothing should be walking, but if a walk had been started by mistake, its records must be
  // complete before the trail is read.
  resuming.WaitForWalks();

  ASSERT_FALSE(r);
  EXPECT_EQ(r.error().message(), "instance is not paused");
  const WorkflowInstance after = stored(instance.ID);
  EXPECT_EQ(after.Status, "cancelled");
  EXPECT_EQ(trail(after), twice("S"));
}

TEST_F(WorkflowEngineTest, ResumingARunningInstanceIsRefused) {
  Gate gate;
  usePeers({.skills = gatedSkills(gate)});
  const WorkflowInstance instance = started(workflow({{"S", "skill", {.SkillID = "s1"}}}, {}));
  ASSERT_EQ(gate.entered.get_future().wait_for(std::chrono::seconds(20)), std::future_status::ready);
  const auto r = engine->ResumeInstance(ctx, instance.ID);
  // Opened before the checks, because a failed ASSERT leaves the test at once and the walk would
  // otherwise stay waiting in the skill.
  gate.release.set_value();
  ASSERT_FALSE(r);
  EXPECT_EQ(r.error().message(), "instance is not paused");
  engine->WaitForWalks();
  // The refused resume leaves the walk already under way undisturbed.
  EXPECT_EQ(stored(instance.ID).Status, "completed");
}

TEST_F(WorkflowEngineTest, ListInstancesByWorkflowElseByProjectNewestFirst) {
  const std::string one = workflow({}, {});
  const std::string two = workflow({}, {});
  const WorkflowInstance older = walked(one);
  // Moves the fake clock so that the runs have different times; with equal ones newest first would
  // have no fixed answer.
  clock->advance(std::chrono::seconds(5));
  const WorkflowInstance newer = walked(one);
  clock->advance(std::chrono::seconds(5));
  // Started directly, because the helper puts each instance under project p1.
  auto elsewhere = engine->StartInstance(ctx, two, "p2", {});
  ASSERT_TRUE(elsewhere);
  engine->WaitForWalks();

  auto idsOf = [](const platform::Result<std::vector<WorkflowInstance>>& list) {
    EXPECT_TRUE(list) << list.error().message();
    std::vector<std::string> out;
    for (const auto& i : list.value_or(std::vector<WorkflowInstance>{})) {
      EXPECT_TRUE(i.NodeExecutions.empty());
      out.push_back(i.ID);
    }
    return out;
  };
  // The workflow filter wins over the project: no run of this workflow belongs to p2, yet both are
  // listed. A limit of 0 does not cut the list to nothing.
  EXPECT_EQ(idsOf(engine->ListInstances(ctx, one, "p2", 0)), (std::vector<std::string>{newer.ID, older.ID}));
  EXPECT_EQ(idsOf(engine->ListInstances(ctx, one, "", 1)), std::vector<std::string>{newer.ID});
  EXPECT_EQ(idsOf(engine->ListInstances(ctx, "", "p2", 50)), std::vector<std::string>{elsewhere->ID});
  // With neither filter given the answer is an empty list, not every instance.
  EXPECT_TRUE(idsOf(engine->ListInstances(ctx, "", "", 50)).empty());
  // Pause and cancel write without looking.
  EXPECT_TRUE(engine->PauseInstance(ctx, "nope"));
  EXPECT_TRUE(engine->CancelInstance(ctx, "nope"));
}

TEST_F(WorkflowEngineTest, ShutdownCancelsARunningWalkAndLaterStartsWalkNothing) {
  Gate gate;
  usePeers({.skills = gatedSkills(gate)});
  const std::string w = workflow({{"S", "skill", {.SkillID = "s1"}}, {"N", "notify"}}, {{"S", "N"}});
  const WorkflowInstance instance = started(w);
  ASSERT_EQ(gate.entered.get_future().wait_for(std::chrono::seconds(20)), std::future_status::ready);
  // Cancels the context that the skill handler polls, so the handler gives up within one 10 ms
  // wait although the gate is never released.
  engine->Shutdown();
  engine->WaitForWalks();
  // The walk stopped inside the node without ending the instance.
  EXPECT_EQ(stored(instance.ID).Status, "running");

  // After a shutdown an instance can still be created and stored as running, but no walk is
  // launched for it, so it keeps that status with no records.
  const WorkflowInstance later = started(w);
  engine->WaitForWalks();
  const WorkflowInstance idle = stored(later.ID);
  EXPECT_EQ(idle.Status, "running");
  EXPECT_TRUE(idle.NodeExecutions.empty());
}

}  // namespace
}  // namespace orbilune::service::workflow
