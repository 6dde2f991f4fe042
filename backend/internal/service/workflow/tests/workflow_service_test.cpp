// g++ 12 takes the optional inside a braced request temporary for unset
// (a false maybe-uninitialized once inlined), so it is silenced here only.
#pragma GCC diagnostic ignored "-Wmaybe-uninitialized"

#include "internal/service/workflow/workflow_service.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <memory>
#include <string>
#include <tuple>
#include <vector>

#include "internal/repository/workflow_node_repository.h"
#include "internal/service/workflow/tests/workflow_db.h"
#include "pkg/platform/clock.h"

namespace orbilune::service::workflow {
namespace {

using model::WorkflowAssignment;
using model::WorkflowEdge;
using model::WorkflowNode;
using model::WorkflowVariable;
using platform::Context;
using platform::Value;

// Fails the nth Create (counting from 1) and passes everything else on.
class FailingNodeStore final : public repository::WorkflowNodeRepository {
 public:
  FailingNodeStore(std::shared_ptr<repository::WorkflowNodeRepository> real, int failAt, platform::Error err)
      : real_(std::move(real)), failAt_(failAt), err_(std::move(err)) {}

  platform::Result<void> Create(const Context& ctx, const WorkflowNode& node) override {
    // Counts before comparing, so only one call fails: with failAt 3 the first two reach the real
    // store, the third gives the error, and a fourth would pass again.
    if (++creates_ == failAt_) return platform::fail(err_);
    return real_->Create(ctx, node);
  }
  platform::Result<WorkflowNode> GetByID(const Context& ctx, const std::string& id) override {
    return real_->GetByID(ctx, id);
  }
  platform::Result<std::vector<WorkflowNode>> ListByWorkflow(const Context& ctx, const std::string& id) override {
    return real_->ListByWorkflow(ctx, id);
  }
  platform::Result<void> Update(const Context& ctx, const WorkflowNode& node) override {
    return real_->Update(ctx, node);
  }
  platform::Result<void> Delete(const Context& ctx, const std::string& id) override { return real_->Delete(ctx, id); }
  platform::Result<void> DeleteByWorkflow(const Context& ctx, const std::string& id) override {
    return real_->DeleteByWorkflow(ctx, id);
  }

 private:
  std::shared_ptr<repository::WorkflowNodeRepository> real_;
  int failAt_;
  platform::Error err_;
  int creates_ = 0;
};

// These tests cover definitions and assignments only and start no instance, so no walk has to be
// waited for.
class WorkflowServiceTest : public testing::WorkflowDbTest {
 protected:
  // Each call builds a new service over the same stores and fake clock. What one service has
  // written is therefore visible to the next, and to the repositories the tests read directly.
  WorkflowService service() const { return WorkflowService(stores(), clock); }

  // A failure marks the test as failed and gives an empty workflow, so the caller can go on
  // without checking the result itself.
  model::Workflow created(WorkflowService& s, const CreateWorkflowRequest& req) {
    auto w = s.CreateWorkflow(ctx, req);
    EXPECT_TRUE(w) << w.error().message();
    return w.value_or(model::Workflow{});
  }
};

// Keeps the order given, so comparing the names also checks the order in which nodes are stored
// and listed.
std::vector<std::string> nodeNames(const std::vector<WorkflowNode>& nodes) {
  std::vector<std::string> out;
  for (const auto& n : nodes) out.push_back(n.Name);
  return out;
}

// Edge ids are generated and cannot be written down in advance, so the tests tell edges apart by
// label.
std::vector<std::string> edgeLabels(const std::vector<WorkflowEdge>& edges) {
  std::vector<std::string> out;
  for (const auto& e : edges) out.push_back(e.Label);
  return out;
}

TEST_F(WorkflowServiceTest, CreateWorkflowFillsDefaultsAndNodeZerosButCreateNodeKeepsZeros) {
  WorkflowService s = service();
  model::NodeConfig review{.TaskPrompt = "Review {{.file}}", .OnError = "skip"};
  const auto w = created(s, {.Name = "Flow",
                             .Config = {.AutoStart = true, .Variables = std::vector<WorkflowVariable>{{.Name = "file"}}},
                             .Nodes = {{.Name = "zeros", .Type = "task", .Config = review},
                                       {.Name = "given", .Type = "notify", .Timeout = 60, .RetryCount = 1}},
                             .Edges = {{.SourceID = "x", .TargetID = "x", .Label = "loop"}}});

  EXPECT_EQ(w.Category, "general");
  EXPECT_EQ(w.Version, 1);
  EXPECT_EQ(w.Status, "draft");
  EXPECT_TRUE(w.Config.AutoStart);
  ASSERT_TRUE(w.Config.Variables);
  EXPECT_EQ(w.Config.Variables->at(0).Name, "file");
  ASSERT_EQ(nodeNames(w.Nodes), (std::vector<std::string>{"zeros", "given"}));
  // In a creation request zero counts as not given: the first node leaves both numbers out and
  // gets 300 and 3, while the second keeps its 60 and 1.
  EXPECT_EQ(w.Nodes[0].Timeout, 300);
  EXPECT_EQ(w.Nodes[0].RetryCount, 3);
  EXPECT_EQ(w.Nodes[0].Config, review);
  EXPECT_EQ(w.Nodes[0].WorkflowID, w.ID);
  // Nodes are stamped with the same second as their workflow, which the standing fake clock makes
  // exact.
  EXPECT_EQ(w.Nodes[0].CreatedAt.unix(), w.CreatedAt.unix());
  EXPECT_EQ(w.Nodes[1].Timeout, 60);
  EXPECT_EQ(w.Nodes[1].RetryCount, 1);
  // Edge ends are kept as given, even one that names no node.
  ASSERT_EQ(w.Edges.size(), 1u);
  EXPECT_EQ(w.Edges[0].SourceID, "x");
  EXPECT_EQ(w.Edges[0].TargetID, "x");
  EXPECT_EQ(w.ID.size(), 36u);
  EXPECT_NE(w.ID, w.Nodes[0].ID);

  // Unlike nodes sent along with a workflow, a node made this way keeps its zeros, so 0 and 0 do
  // not turn into 300 and 3. A null config gives an empty one.
  const auto alone = s.CreateNode(ctx, w.ID, "alone", "task", 5, 6, nullptr, 0, 0);
  ASSERT_TRUE(alone) << alone.error().message();
  EXPECT_EQ(alone->Timeout, 0);
  EXPECT_EQ(alone->RetryCount, 0);
  EXPECT_EQ(alone->Config, model::NodeConfig{});
  EXPECT_EQ(alone->PositionX, 5);
}

TEST_F(WorkflowServiceTest, FailingThirdNodeNamesItsCountAndKeepsWhatCameBefore) {
  const platform::Error disk("disk I/O error");
  WorkflowStores failing = stores();
  // Only the node store is replaced; the workflow and edge stores are the real ones, so what was
  // written before the failure can be looked up.
  failing.nodes = std::make_shared<FailingNodeStore>(repos.workflowNodes, 3, disk);
  WorkflowService s(failing, clock);

  const auto w = s.CreateWorkflow(ctx, {.Name = "Flow",
                                        .Nodes = {{.Name = "a"}, {.Name = "b"}, {.Name = "c"}, {.Name = "d"}},
                                        .Edges = {{.SourceID = "a", .TargetID = "b"}}});
  ASSERT_FALSE(w);
  // The message counts nodes from 0, so the third is "node 2", while failAt counts from 1.
  EXPECT_EQ(w.error().message(), "failed to create node 2: disk I/O error");
  // The prefix wraps the store's error and does not replace it, so callers can still test for the
  // cause.
  EXPECT_TRUE(platform::is(w.error(), disk));

  // The failed call returns no id, so the workflow it left behind is found by listing; it is the
  // only one in this database.
  auto all = repos.workflows->List(ctx, "", "");
  ASSERT_TRUE(all);
  ASSERT_EQ(all->size(), 1u);
  auto kept = s.GetWorkflow(ctx, all->at(0).ID);
  ASSERT_TRUE(kept) << kept.error().message();
  // Nothing is rolled back, so a and b remain. The store would have taken d, so its absence shows
  // that creation stops at the first failure.
  EXPECT_EQ(nodeNames(kept->Nodes), (std::vector<std::string>{"a", "b"}));
  // Edges are written after the nodes, so a failing node means none are stored.
  EXPECT_TRUE(kept->Edges.empty());
}

TEST_F(WorkflowServiceTest, MissingRecordsGiveTheStoresNotFound) {
  WorkflowService s = service();
  const auto get = s.GetWorkflow(ctx, "nope");
  ASSERT_FALSE(get);
  EXPECT_EQ(get.error().message(), "record not found");
  const auto update = s.UpdateWorkflow(ctx, "nope", {.Name = "x"});
  ASSERT_FALSE(update);
  EXPECT_EQ(update.error().message(), "record not found");
  // Neither the workflow nor the node exists. The store's message comes back as it is, with no
  // prefix to say which lookup failed.
  const auto node = s.UpdateNode(ctx, "w", "nope", "x", nullptr, 1, 1);
  ASSERT_FALSE(node);
  EXPECT_EQ(node.error().message(), "record not found");
}

TEST_F(WorkflowServiceTest, UpdateWorkflowReplacesTextsButOnlySwitchesFlagsOnAndKeepsEmptyLists) {
  WorkflowService s = service();
  const std::vector<WorkflowVariable> vars{{.Name = "file", .Required = true}};
  const auto w = created(s, {.Name = "Flow",
                             .Description = "d",
                             .Category = "ops",
                             .Config = {.AutoStart = true, .Variables = vars},
                             .Nodes = {{.Name = "a"}}});
  // Sets the update apart from the creation. The clock then stands still, so each case below finds
  // the same difference of 10 seconds.
  clock->advance(std::chrono::seconds(10));

  struct Case {
    const char* what;
    UpdateWorkflowRequest update;
    std::string status;
    bool autoStart, allowParallel;
    std::vector<WorkflowVariable> variables;
  };
  const std::vector<WorkflowVariable> other{{.Name = "dir", .Type = "string"}};
  // The cases run in order on one workflow and build on each other: the third stores "whatever",
  // the second flag and the new list, and the fourth must still find them after an empty request.
  // Reordering them changes what is expected.
  const Case cases[] = {
      {"false flags and no list keep the stored ones", {.Name = "N"}, "draft", true, false, vars},
      {"an empty list keeps the stored one",
       {.Config = {.Variables = std::vector<WorkflowVariable>{}}},
       "draft",
       true,
       false,
       vars},
      {"any status text, a flag switched on and a new list",
       {.Status = "whatever", .Config = {.AllowParallel = true, .Variables = other}},
       "whatever",
       true,
       true,
       other},
      {"an empty status keeps the last one", {}, "whatever", true, true, other},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const auto u = s.UpdateWorkflow(ctx, w.ID, c.update);
    ASSERT_TRUE(u) << u.error().message();
    // Texts always replace, also with empty ones.
    EXPECT_EQ(u->Name, c.update.Name);
    EXPECT_EQ(u->Description, "");
    EXPECT_EQ(u->Category, "");
    // A status is stored as any text that is not empty, with no check against the known ones.
    EXPECT_EQ(u->Status, c.status);
    EXPECT_EQ(u->Config.AutoStart, c.autoStart);
    EXPECT_EQ(u->Config.AllowParallel, c.allowParallel);
    // Variables is optional; value_or lets a missing list compare as an empty one.
    EXPECT_EQ(u->Config.Variables.value_or(std::vector<WorkflowVariable>{}), c.variables);
    // Updating does not raise the version.
    EXPECT_EQ(u->Version, 1);
    EXPECT_EQ(u->UpdatedAt.unix() - u->CreatedAt.unix(), 10);
    EXPECT_EQ(nodeNames(u->Nodes), std::vector<std::string>{"a"});
  }
}

TEST_F(WorkflowServiceTest, StatusChangesAndListingFilters) {
  WorkflowService s = service();
  const auto a = created(s, {.Name = "a", .Category = "ops"});
  const auto b = created(s, {.Name = "b", .Category = "ops"});
  const auto c = created(s, {.Name = "c"});
  ASSERT_TRUE(s.ActivateWorkflow(ctx, a.ID));
  ASSERT_TRUE(s.ArchiveWorkflow(ctx, c.ID));
  // Neither looks for the workflow first.
  EXPECT_TRUE(s.ActivateWorkflow(ctx, "nope"));

  // Sorted before returning, so these checks say which workflows match and nothing about the order
  // of the list.
  auto names = [&](const std::string& category, const std::string& status) {
    auto list = s.ListWorkflows(ctx, category, status);
    EXPECT_TRUE(list) << list.error().message();
    std::vector<std::string> out;
    for (const auto& w : list.value_or(std::vector<model::Workflow>{})) {
      EXPECT_TRUE(w.Nodes.empty());
      out.push_back(w.Name);
    }
    std::sort(out.begin(), out.end());
    return out;
  };
  // An empty filter matches everything, and when both are given both must match. The last case
  // finds c under "general" because it was created without a category.
  EXPECT_EQ(names("", ""), (std::vector<std::string>{"a", "b", "c"}));
  EXPECT_EQ(names("ops", ""), (std::vector<std::string>{"a", "b"}));
  EXPECT_EQ(names("ops", "draft"), std::vector<std::string>{"b"});
  EXPECT_EQ(names("", "active"), std::vector<std::string>{"a"});
  EXPECT_EQ(names("general", "archived"), std::vector<std::string>{"c"});
  (void)b;
}

TEST_F(WorkflowServiceTest, UpdateNodeKeepsTypeAndPlaceAndReplacesTheWholeConfig) {
  WorkflowService s = service();
  // The last key is not taken into the config, as the comparison below shows: only the prompt and
  // the error policy remain. The node's timeout is passed as a separate argument.
  const Value::Map first{{"task_prompt", Value("p")}, {"on_error", Value("skip")}, {"timeout", Value("x")}};
  auto n = s.CreateNode(ctx, "w", "step", "task", 3, 4, &first, 30, 2);
  ASSERT_TRUE(n) << n.error().message();
  EXPECT_EQ(n->Config, (model::NodeConfig{.TaskPrompt = "p", .OnError = "skip"}));

  // No name and no config: both stay, the numbers always replace.
  auto kept = s.UpdateNode(ctx, "other", n->ID, "", nullptr, 0, 0);
  ASSERT_TRUE(kept) << kept.error().message();
  EXPECT_EQ(kept->Name, "step");
  EXPECT_EQ(kept->Config, n->Config);

  // An empty map is not the same as a null pointer: null keeps the stored config, while an empty
  // map replaces it with an empty one.
  const Value::Map empty;
  auto cleared = s.UpdateNode(ctx, "w", n->ID, "renamed", &empty, 9, 8);
  ASSERT_TRUE(cleared) << cleared.error().message();
  // Read from the repository, so the checks below cover what was really stored and not just what
  // the call returned.
  auto stored = repos.workflowNodes->GetByID(ctx, n->ID);
  ASSERT_TRUE(stored) << stored.error().message();
  EXPECT_EQ(stored->Name, "renamed");
  EXPECT_EQ(stored->Type, "task");
  EXPECT_EQ(stored->PositionX, 3);
  EXPECT_EQ(stored->PositionY, 4);
  EXPECT_EQ(stored->Config, model::NodeConfig{});
  EXPECT_EQ(stored->Timeout, 9);
  EXPECT_EQ(stored->RetryCount, 8);
}

TEST_F(WorkflowServiceTest, DeleteNodeTakesItsEdgesAndLeavesTheOthers) {
  WorkflowService s = service();
  const auto w = created(s, {.Name = "Flow", .Nodes = {{.Name = "a"}, {.Name = "b"}, {.Name = "c"}}});
  const std::string a = w.Nodes[0].ID, b = w.Nodes[1].ID, c = w.Nodes[2].ID;
  // Two of the four edges touch b, one as its target and one as its source, so a deletion that
  // looked at only one end would leave one behind.
  for (const auto& [from, to, label] : {std::tuple{a, b, "a-b"}, {b, c, "b-c"}, {c, a, "c-a"}, {a, c, "a-c"}})
    ASSERT_TRUE(s.CreateEdge(ctx, w.ID, from, to, "", label));

  ASSERT_TRUE(s.DeleteNode(ctx, w.ID, b));
  auto edges = s.GetEdges(ctx, w.ID);
  ASSERT_TRUE(edges);
  auto labels = edgeLabels(*edges);
  std::sort(labels.begin(), labels.end());
  EXPECT_EQ(labels, (std::vector<std::string>{"a-c", "c-a"}));
  auto nodes = s.GetNodes(ctx, w.ID);
  ASSERT_TRUE(nodes);
  EXPECT_EQ(nodeNames(*nodes), (std::vector<std::string>{"a", "c"}));

  // The workflow id plays no part here; the edge is deleted by its own id. Two edges were left, so
  // one remains.
  ASSERT_TRUE(s.DeleteEdge(ctx, "any", edges->at(0).ID));
  EXPECT_EQ(s.GetEdges(ctx, w.ID)->size(), 1u);
}

TEST_F(WorkflowServiceTest, DeleteWorkflowTakesItsPartsAndLeavesOtherWorkflows) {
  WorkflowService s = service();
  // The edge ends are plain names and not node ids, so deleting edges by the ids of the workflow's
  // nodes would miss them. They have to go by workflow.
  const auto gone = created(s, {.Name = "gone", .Nodes = {{.Name = "a"}}, .Edges = {{.SourceID = "a"}}});
  const auto kept = created(s, {.Name = "kept", .Nodes = {{.Name = "k"}}, .Edges = {{.SourceID = "k"}}});
  // Both workflows share a project, so clearing assignments by project and not by workflow would
  // also remove the one that must stay.
  ASSERT_TRUE(s.AssignToProject(ctx, gone.ID, "p1", 1));
  ASSERT_TRUE(s.AssignToProject(ctx, kept.ID, "p1", 2));

  ASSERT_TRUE(s.DeleteWorkflow(ctx, gone.ID));
  EXPECT_FALSE(s.GetWorkflow(ctx, gone.ID));
  EXPECT_TRUE(s.GetNodes(ctx, gone.ID)->empty());
  EXPECT_TRUE(s.GetEdges(ctx, gone.ID)->empty());
  auto assigned = s.GetProjectAssignments(ctx, "p1");
  ASSERT_TRUE(assigned);
  ASSERT_EQ(assigned->size(), 1u);
  EXPECT_EQ(assigned->at(0).WorkflowID, kept.ID);
  auto rest = s.GetWorkflow(ctx, kept.ID);
  ASSERT_TRUE(rest);
  EXPECT_EQ(rest->Nodes.size(), 1u);
  EXPECT_EQ(rest->Edges.size(), 1u);
}

TEST_F(WorkflowServiceTest, AssignmentsAreOnePerProjectAndUnassigningNothingSucceeds) {
  WorkflowService s = service();
  const auto w1 = created(s, {.Name = "one"});
  const auto w2 = created(s, {.Name = "two"});

  auto first = s.AssignToProject(ctx, w1.ID, "p1", 5);
  ASSERT_TRUE(first) << first.error().message();
  EXPECT_TRUE(first->IsActive);
  // Assigning a second time gives back the existing assignment unchanged: the id is the same and
  // the priority stays 5, so the 9 is ignored.
  auto again = s.AssignToProject(ctx, w1.ID, "p1", 9);
  ASSERT_TRUE(again);
  EXPECT_EQ(again->ID, first->ID);
  EXPECT_EQ(again->Priority, 5);
  ASSERT_TRUE(s.AssignToProject(ctx, w2.ID, "p1", 7));
  ASSERT_TRUE(s.AssignToProject(ctx, w2.ID, "p2", 1));

  auto active = s.GetActiveAssignments(ctx, "p1");
  ASSERT_TRUE(active);
  ASSERT_EQ(active->size(), 2u);
  EXPECT_EQ(active->at(0).WorkflowID, w2.ID);  // priority 7 before 5
  EXPECT_EQ(active->at(1).WorkflowID, w1.ID);

  // The first workflow was never assigned to p2. The call succeeds and must leave alone both its
  // assignment to p1 and the other workflow's assignment to p2, as the counts of 2 and 1 show.
  ASSERT_TRUE(s.UnassignFromProject(ctx, w1.ID, "p2"));
  EXPECT_EQ(s.GetProjectAssignments(ctx, "p1")->size(), 2u);
  EXPECT_EQ(s.GetProjectAssignments(ctx, "p2")->size(), 1u);

  // Removes just this pair of workflow and project; the second workflow keeps its place in p1.
  ASSERT_TRUE(s.UnassignFromProject(ctx, w1.ID, "p1"));
  auto left = s.GetProjectAssignments(ctx, "p1");
  ASSERT_TRUE(left);
  ASSERT_EQ(left->size(), 1u);
  EXPECT_EQ(left->at(0).WorkflowID, w2.ID);
}

}  // namespace
}  // namespace orbilune::service::workflow
