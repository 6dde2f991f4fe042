/*
 * Tests the repositories for workflows and their nodes, edges, instances, assignments and node
 * executions against a SQLite database. The fixture's builders make records with known values and
 * times; a test stores them, then reads them back through the repository or inspects the raw
 * columns, since some stored differences, such as NULL against empty text, vanish on reading. A
 * recurring theme is that Create replaces zero values with column defaults while Update writes
 * what it is given. Some tests damage rows with direct SQL to pin down how reads treat text that
 * does not decode.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "internal/repository/record_json.h"
#include "internal/repository/tests/repo_fixture.h"
#include "pkg/platform/clock.h"
#include "tests/harness/fixed_time.h"

namespace orbilune::repository::testing {
namespace {

using model::DateTime;
using model::Rfc3339Time;

using orbilune::testing::k20240102;

// Gives whole-second UTC times counted from 2024-01-02T03:04:05Z, so at(20) is stored as
// 2024-01-02T03:04:25Z.
Rfc3339Time at(int64_t secondsAfter) { return DateTime::fromUnix(k20240102 + secondsAfter, 0, 0); }

// The outcome of a read without its record.
template <class T>
platform::Result<void> outcome(const platform::Result<T>& r) {
  // Dropping the record type lets reads of different records share one list of cases; the error
  // itself is passed on as it was.
  if (!r) return platform::fail(r.error());
  return {};
}

// Replaces the base fixture's repositories with ones that run on a fake clock, and offers builders
// whose records are complete enough to insert as they are. Tests change just the fields they are
// about.
class WorkflowRepositories : public RepoTest {
 protected:
  void SetUp() override {
    // The base set-up runs first, so the repositories built here on this fixture's clock are the
    // ones left in repos for the tests.
    RepoTest::SetUp();
    repos = makeRepositories(db, clock);
  }

  // The default arguments and Version 2 are non-zero on purpose: Create would replace an empty
  // category or status, or a version of 0, with the column default. Config stays
  // default-constructed.
  Workflow workflow(const std::string& id, const std::string& category = "c", const std::string& status = "s") {
    return Workflow{.ID = id,
                    .Name = "Flow " + id,
                    .Category = category,
                    .Version = 2,
                    .Status = status,
                    .CreatedAt = at(0),
                    .UpdatedAt = at(0)};
  }
  // Timeout 60 and RetryCount 1 are neither zero nor the insert defaults of 300 and 3, so a
  // default that slips in can be told from a stored value.
  WorkflowNode node(const std::string& id, const std::string& workflowID = "w1") {
    return WorkflowNode{.ID = id,
                        .WorkflowID = workflowID,
                        .Name = "Step",
                        .Type = "task",
                        .Timeout = 60,
                        .RetryCount = 1,
                        .CreatedAt = at(0),
                        .UpdatedAt = at(0)};
  }
  // createdAfter sets both times, in seconds after the base time, which gives tests control over
  // the newest-first order of the lists. The optional times, result and variables are left absent.
  WorkflowInstance instance(const std::string& id, int64_t createdAfter, const std::string& status = "running") {
    return WorkflowInstance{.ID = id,
                            .WorkflowID = "w1",
                            .ProjectID = "p1",
                            .Name = "Run",
                            .Status = status,
                            .CreatedAt = at(createdAfter),
                            .UpdatedAt = at(createdAfter)};
  }
  // Passing active as false does not give an inactive row after Create, because the column default
  // of 1 takes its place; a test that needs one must follow up with Update.
  WorkflowAssignment assignment(const std::string& id, bool active, int priority, const std::string& projectID = "p1") {
    return WorkflowAssignment{.ID = id,
                              .WorkflowID = "w1",
                              .ProjectID = projectID,
                              .IsActive = active,
                              .Priority = priority,
                              .CreatedAt = at(0),
                              .UpdatedAt = at(0)};
  }
  // The execution points at instance i1 and node n1, but neither row has to exist for the insert
  // to succeed.
  NodeExecution execution(const std::string& id, int64_t createdAfter) {
    return NodeExecution{.ID = id, .InstanceID = "i1", .NodeID = "n1", .Status = "done", .CreatedAt = at(createdAfter)};
  }

  // The clock stands one hour after at(0). A time stamped by a repository therefore reads
  // 04:04:05Z, while one carried in by a record from at(0) reads 03:04:05Z, and a test can tell
  // which was written.
  const std::shared_ptr<platform::FakeClock> clock = std::make_shared<platform::FakeClock>(
      std::chrono::system_clock::time_point(std::chrono::seconds(k20240102 + 3600)));
};

TEST_F(WorkflowRepositories, ANodeInsertTakesTheDefaultsForZeroesWhileUpdateStoresZeroes) {
  WorkflowNode n = node("n1");
  // Create takes a zero in either field as not given, so this node is stored with 300 and 3.
  n.Timeout = 0;
  n.RetryCount = 0;
  ASSERT_TRUE(repos.workflowNodes->Create(ctx, n));
  auto stored = repos.workflowNodes->GetByID(ctx, "n1");
  ASSERT_TRUE(stored) << stored.error().message();
  EXPECT_EQ(stored->Timeout, 300);
  EXPECT_EQ(stored->RetryCount, 3);

  // Update takes the same zeroes literally, which makes it the way to store a node with no timeout
  // or no retries.
  stored->Timeout = 0;
  stored->RetryCount = 0;
  ASSERT_TRUE(repos.workflowNodes->Update(ctx, *stored));
  // The record is read again because the one in hand already holds the zeroes and would prove
  // nothing about the row.
  stored = repos.workflowNodes->GetByID(ctx, "n1");
  ASSERT_TRUE(stored);
  EXPECT_EQ(stored->Timeout, 0);
  EXPECT_EQ(stored->RetryCount, 0);
}

TEST_F(WorkflowRepositories, EveryZeroValueTakesItsColumnDefaultAtInsert) {
  Workflow wf = workflow("w1", "", "");
  wf.Version = 0;
  ASSERT_TRUE(repos.workflows->Create(ctx, wf));
  WorkflowInstance run = instance("i1", 0, "");
  ASSERT_TRUE(repos.workflowInstances->Create(ctx, run));
  // False is the zero value of a flag, so the inactive assignment falls under the same rule as the
  // empty strings and is stored as active.
  ASSERT_TRUE(repos.workflowAssignments->Create(ctx, assignment("a1", false, 0)));
  NodeExecution exec = execution("x1", 0);
  exec.Status = "";
  ASSERT_TRUE(repos.nodeExecutions->Create(ctx, exec));

  struct Case {
    const char* name;
    std::string sql;
    std::string want;  // the column as text
  };
  // The || operator turns the integer columns into text, so one string comparison serves all the
  // cases.
  const Case cases[] = {
      {"workflow category", "SELECT category FROM workflows", "general"},
      {"workflow status", "SELECT status FROM workflows", "draft"},
      {"workflow version", "SELECT version || '' FROM workflows", "1"},
      {"instance status", "SELECT status FROM workflow_instances", "pending"},
      {"inactive assignment", "SELECT is_active || '' FROM workflow_assignments", "1"},
      {"execution status", "SELECT status FROM workflow_node_executions", "pending"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(column(c.sql).bytes(), c.want);
  }
  // The defaults also have to come back through the repository, as that is where callers see that
  // the stored record differs from the one they passed in.
  auto read = repos.workflows->GetByID(ctx, "w1");
  ASSERT_TRUE(read);
  EXPECT_EQ(read->Category, "general");
  EXPECT_EQ(read->Status, "draft");
  EXPECT_EQ(read->Version, 1);
  EXPECT_TRUE(repos.workflowAssignments->GetByID(ctx, "a1").value().IsActive);
}

TEST_F(WorkflowRepositories, AnInstanceWithoutProjectOrNodeKeepsNullsUntilUpdateWritesEmptyNodeText) {
  WorkflowInstance run = instance("i1", 0);
  // An empty project ID is stored as NULL at insert, and so is the current node ID that the
  // builder leaves empty.
  run.ProjectID = "";
  ASSERT_TRUE(repos.workflowInstances->Create(ctx, run));
  EXPECT_EQ(column("SELECT project_id IS NULL AND current_node_id IS NULL FROM workflow_instances").int64(), 1);
  auto read = repos.workflowInstances->GetByID(ctx, "i1");
  ASSERT_TRUE(read) << read.error().message();
  // Reading turns both NULLs back into empty strings, so a caller cannot tell NULL from empty text
  // through the record.
  EXPECT_TRUE(read->ProjectID.empty() && read->CurrentNodeID.empty());
  auto json = toJson(*read);
  ASSERT_TRUE(json) << json.error().message();
  // Empty IDs are left out of the JSON altogether rather than written as empty strings.
  EXPECT_EQ(json->find("project_id"), std::string::npos) << *json;
  EXPECT_EQ(json->find("current_node_id"), std::string::npos) << *json;

  read->ProjectID = "p9";  // Update does not write the project
  read->Status = "running";
  ASSERT_TRUE(repos.workflowInstances->Update(ctx, *read));
  // typeof is needed to tell empty text from NULL. Create left NULL in this column, and Update has
  // now written the empty string, so queries on the column must expect both forms.
  EXPECT_EQ(column("SELECT typeof(current_node_id) || ':' || current_node_id FROM workflow_instances").bytes(),
            "text:");
  // The p9 set above was ignored: the project of an instance is fixed at insert as far as Update
  // is concerned.
  EXPECT_TRUE(column("SELECT project_id FROM workflow_instances").isNull());
  read = repos.workflowInstances->GetByID(ctx, "i1");
  ASSERT_TRUE(read);
  EXPECT_TRUE(read->ProjectID.empty() && read->CurrentNodeID.empty());
  EXPECT_EQ(read->Status, "running");
}

TEST_F(WorkflowRepositories, InstanceUpdateWritesItsColumnsAndNullsForWhatIsAbsent) {
  WorkflowInstance run = instance("i1", 0);
  // Each optional column is filled first, so the NULLs found later must have been written by
  // Update and cannot be left over from the insert.
  run.Result = std::string(R"({"n":1})");
  run.Error = "boom";
  run.StartedAt = at(5);
  run.CompletedAt = at(9);
  ASSERT_TRUE(repos.workflowInstances->Create(ctx, run));

  run.CurrentNodeID = "n2";
  run.Result.reset();
  // An empty error is stored as NULL, unlike an empty current node ID, which Update stores as
  // empty text.
  run.Error = "";
  run.StartedAt.reset();
  run.CompletedAt.reset();
  // Update stores the time carried by the record. The row ends at 03:04:25Z, 20 seconds after the
  // base, and not at the clock's 04:04:05Z.
  run.UpdatedAt = at(20);
  ASSERT_TRUE(repos.workflowInstances->Update(ctx, run));
  EXPECT_EQ(column("SELECT result IS NULL AND error IS NULL AND started_at IS NULL AND completed_at IS NULL "
                   "FROM workflow_instances")
                .int64(),
            1);
  EXPECT_EQ(column("SELECT current_node_id || ' ' || updated_at FROM workflow_instances").bytes(),
            "n2 2024-01-02T03:04:25Z");
}

TEST_F(WorkflowRepositories, GuardedInstanceSavesLeaveAStatusSetByAnotherWriter) {
  ASSERT_TRUE(repos.workflowInstances->Create(ctx, instance("i1", 0)));
  // This copy plays the part of a caller holding an outdated record: it still says running after
  // the next line has set the row to paused.
  WorkflowInstance copy = instance("i1", 0);
  ASSERT_TRUE(repos.workflowInstances->UpdateStatus(ctx, "i1", "paused"));

  // The current node moves on; the status another caller wrote stays.
  copy.CurrentNodeID = "n2";
  copy.UpdatedAt = at(7);
  // Writing the whole record here would put running back over paused. UpdateCurrentNode leaves the
  // status column alone and stores the node and the update time.
  ASSERT_TRUE(repos.workflowInstances->UpdateCurrentNode(ctx, copy));
  auto read = repos.workflowInstances->GetByID(ctx, "i1");
  ASSERT_TRUE(read) << read.error().message();
  EXPECT_EQ(read->Status, "paused");
  EXPECT_EQ(read->CurrentNodeID, "n2");
  EXPECT_EQ(read->UpdatedAt, at(7));

  copy.Status = "completed";
  copy.CompletedAt = at(8);
  // The last argument is the status the row must have now, while copy.Status is the one to write.
  // The row is paused, not running, so nothing is written.
  auto refused = repos.workflowInstances->UpdateIfStatus(ctx, copy, "running");
  ASSERT_TRUE(refused) << refused.error().message();
  // A refusal is a successful call that returns false. Callers have to look at the value as well
  // as at the result, or they will take a refused save for a done one.
  EXPECT_FALSE(*refused);
  EXPECT_EQ(repos.workflowInstances->GetByID(ctx, "i1")->Status, "paused");

  // The same record goes through once the expected status matches the row, and it brings its other
  // columns, such as the completion time, with it.
  auto applied = repos.workflowInstances->UpdateIfStatus(ctx, copy, "paused");
  ASSERT_TRUE(applied) << applied.error().message();
  EXPECT_TRUE(*applied);
  read = repos.workflowInstances->GetByID(ctx, "i1");
  EXPECT_EQ(read->Status, "completed");
  EXPECT_EQ(read->CompletedAt, std::optional<Rfc3339Time>(at(8)));

  // A missing row also gives false, so the return value alone does not say whether the status
  // differed or the instance is gone.
  auto missing = repos.workflowInstances->UpdateIfStatus(ctx, instance("nope", 0), "running");
  ASSERT_TRUE(missing);
  EXPECT_FALSE(*missing);

  // The status alone, from the expected one only.
  struct Case {
    const char* id;
    const char* expected;
    bool written;
    const char* after;
  };
  // The order of the cases matters. The first is refused and leaves completed in place, which is
  // exactly what the second expects before it moves the row to running.
  const Case swaps[] = {{"i1", "paused", false, "completed"}, {"i1", "completed", true, "running"},
                        {"nope", "running", false, nullptr}};
  for (const Case& c : swaps) {
    SCOPED_TRACE(std::string(c.id) + " from " + c.expected);
    // The new status comes before the expected one in this call; both are plain strings, so
    // swapping them would still compile.
    auto swapped = repos.workflowInstances->UpdateStatusIf(ctx, c.id, "running", c.expected);
    ASSERT_TRUE(swapped) << swapped.error().message();
    EXPECT_EQ(*swapped, c.written);
    // A null after marks the case without a row, where GetByID gives an error and there is no
    // status to read.
    if (c.after) {
      EXPECT_EQ(repos.workflowInstances->GetByID(ctx, c.id)->Status, c.after);
    }
  }
}

TEST_F(WorkflowRepositories, InstanceVariablesStoreNullWhenAbsentAndReadNumbersAsDoubles) {
  ASSERT_TRUE(repos.workflowInstances->Create(ctx, instance("none", 0)));
  // Absent variables are stored as the JSON word null, not as an SQL NULL, so an IS NULL test on
  // this column would not find them.
  EXPECT_EQ(column("SELECT variables FROM workflow_instances WHERE id = 'none'").bytes(), "null");
  auto none = repos.workflowInstances->GetByID(ctx, "none");
  ASSERT_TRUE(none);
  EXPECT_FALSE(none->Variables.has_value());

  WorkflowInstance run = instance("some", 1);
  run.Variables = platform::Value::Map{{"count", platform::Value(3)}, {"name", platform::Value("x")}};
  ASSERT_TRUE(repos.workflowInstances->Create(ctx, run));
  auto read = repos.workflowInstances->GetByID(ctx, "some");
  ASSERT_TRUE(read) << read.error().message();
  ASSERT_TRUE(read->Variables.has_value());
  // The integer 3 went in, but numbers decoded from the stored JSON come back as doubles, so code
  // that reads a count must expect 3.0.
  EXPECT_EQ(read->Variables->at("count"), platform::Value(3.0));
  EXPECT_EQ(read->Variables->at("name"), platform::Value("x"));

  // JSON has no form for NaN, so this map cannot be encoded.
  run.Variables = platform::Value::Map{{"bad", std::nan("")}};
  ASSERT_TRUE(repos.workflowInstances->Update(ctx, run)) << "a map that does not encode is no error";
  // Update reports success yet stores empty text, which means the count and name saved earlier are
  // gone. A caller gets no sign of this from the result.
  EXPECT_EQ(column("SELECT typeof(variables) || ':' || variables FROM workflow_instances WHERE id = 'some'").bytes(),
            "text:");
  read = repos.workflowInstances->GetByID(ctx, "some");
  ASSERT_TRUE(read);
  // Empty text reads as absent, just as the word null does.
  EXPECT_FALSE(read->Variables.has_value());
}

TEST_F(WorkflowRepositories, StoredJsonThatDoesNotDecodeFailsEveryReadOfItsRow) {
  ASSERT_TRUE(repos.workflows->Create(ctx, workflow("w1", "c", "s")));
  ASSERT_TRUE(repos.workflowNodes->Create(ctx, node("n1")));
  // Status s matches the ListByStatus case below; workflow w1 and project p1 come from the builder
  // and match the other two instance lists.
  ASSERT_TRUE(repos.workflowInstances->Create(ctx, instance("i1", 0, "s")));
  // The text is set with direct SQL because the repositories encode these columns from typed
  // values, and x is not valid JSON.
  exec("UPDATE workflows SET config = 'x'");
  exec("UPDATE workflow_nodes SET config = 'x'");
  exec("UPDATE workflow_instances SET variables = 'x'");

  struct Case {
    const char* name;
    // The reads return different record types, so each is wrapped in a function that reports
    // success alone.
    std::function<bool()> read;  // whether the read succeeded
  };
  const Case cases[] = {
      {"workflow GetByID", [&] { return repos.workflows->GetByID(ctx, "w1").has_value(); }},
      {"workflow List", [&] { return repos.workflows->List(ctx, "", "").has_value(); }},
      {"workflow List by category and status", [&] { return repos.workflows->List(ctx, "c", "s").has_value(); }},
      {"workflow ListByCategory", [&] { return repos.workflows->ListByCategory(ctx, "c").has_value(); }},
      {"node GetByID", [&] { return repos.workflowNodes->GetByID(ctx, "n1").has_value(); }},
      {"node ListByWorkflow", [&] { return repos.workflowNodes->ListByWorkflow(ctx, "w1").has_value(); }},
      {"instance GetByID", [&] { return repos.workflowInstances->GetByID(ctx, "i1").has_value(); }},
      {"instance ListByWorkflow", [&] { return repos.workflowInstances->ListByWorkflow(ctx, "w1", 0).has_value(); }},
      {"instance ListByProject", [&] { return repos.workflowInstances->ListByProject(ctx, "p1", 5).has_value(); }},
      {"instance ListByStatus", [&] { return repos.workflowInstances->ListByStatus(ctx, "s", -1).has_value(); }},
  };
  // One row that does not decode fails the whole list; there is no partial result with the
  // readable rows.
  for (const auto& c : cases) EXPECT_FALSE(c.read()) << c.name;

  // A list that does not select the row is unaffected, and empty config text is the empty configuration.
  EXPECT_TRUE(repos.workflows->List(ctx, "other", "").has_value());
  // Empty text is not valid JSON either, but it is accepted for config where x was not.
  exec("UPDATE workflows SET config = ''");
  exec("UPDATE workflow_nodes SET config = ''");
  auto wf = repos.workflows->GetByID(ctx, "w1");
  ASSERT_TRUE(wf) << wf.error().message();
  // The expected value is a default-constructed configuration, so the read succeeds and invents no
  // settings.
  EXPECT_EQ(wf->Config, model::WorkflowConfig{});
  auto n = repos.workflowNodes->GetByID(ctx, "n1");
  ASSERT_TRUE(n) << n.error().message();
  EXPECT_EQ(n->Config, model::NodeConfig{});
}

TEST_F(WorkflowRepositories, TimestampsNotInRfc3339FormReadAsTheZeroTime) {
  ASSERT_TRUE(repos.workflows->Create(ctx, workflow("w1")));
  ASSERT_TRUE(repos.workflowNodes->Create(ctx, node("n1")));
  WorkflowInstance run = instance("i1", 0);
  run.StartedAt = at(1);
  ASSERT_TRUE(repos.workflowInstances->Create(ctx, run));
  ASSERT_TRUE(repos.workflowAssignments->Create(ctx, assignment("a1", true, 0)));
  ASSERT_TRUE(repos.nodeExecutions->Create(ctx, execution("x1", 0)));
  for (const char* table :
       {"workflows", "workflow_nodes", "workflow_instances", "workflow_assignments", "workflow_node_executions"}) {
    // This form has a space in place of the T and no offset, so it is not RFC 3339. The same
    // statement fits every table in the list because each has a created_at column.
    exec(std::string("UPDATE ") + table + " SET created_at = '2024-01-02 03:04:05'");
  }
  exec("UPDATE workflow_instances SET started_at = '2024-01-02 03:04:05'");

  const DateTime zero;
  // Calling value() also asserts that the read succeeded: an unreadable time costs only that
  // field, whereas unreadable JSON fails the read.
  EXPECT_EQ(repos.workflows->GetByID(ctx, "w1").value().CreatedAt, zero);
  EXPECT_EQ(repos.workflowNodes->GetByID(ctx, "n1").value().CreatedAt, zero);
  EXPECT_EQ(repos.workflowAssignments->GetByID(ctx, "a1").value().CreatedAt, zero);
  EXPECT_EQ(repos.nodeExecutions->GetByID(ctx, "x1").value().CreatedAt, zero);
  const auto read = repos.workflowInstances->GetByID(ctx, "i1").value();
  EXPECT_EQ(read.CreatedAt, zero);
  ASSERT_TRUE(read.StartedAt.has_value()) << "an unreadable time is present, not absent";
  EXPECT_EQ(*read.StartedAt, zero);
  EXPECT_EQ(read.UpdatedAt, at(0)) << "the other times still read";
}

TEST_F(WorkflowRepositories, TimesAreStoredAsRfc3339InTheirOwnOffsetToTheSecond) {
  Workflow wf = workflow("w1");
  // The time is 03:04:05.75 UTC seen from an offset of eight hours, so it should be written as
  // 11:04:05+08:00.
  wf.CreatedAt = DateTime::fromUnix(k20240102, 750'000'000, 8 * 3600);
  ASSERT_TRUE(repos.workflows->Create(ctx, wf));
  // The fraction is cut off, not rounded up to 06, and each time keeps its own offset: created_at
  // has +08:00 while updated_at has Z. Text order in this column is therefore not time order when
  // offsets differ.
  EXPECT_EQ(column("SELECT created_at || ' ' || updated_at FROM workflows").bytes(),
            "2024-01-02T11:04:05+08:00 2024-01-02T03:04:05Z");
  auto read = repos.workflows->GetByID(ctx, "w1");
  ASSERT_TRUE(read);
  // What was 750 ms is now zero, so a record read back need not equal the one that was written.
  EXPECT_EQ(read->CreatedAt, DateTime::fromUnix(k20240102, 0, 8 * 3600));

  // UpdateStatus stamps the current time, in UTC.
  ASSERT_TRUE(repos.workflows->UpdateStatus(ctx, "w1", "active"));
  ASSERT_TRUE(repos.workflowInstances->Create(ctx, instance("i1", 0)));
  ASSERT_TRUE(repos.workflowInstances->UpdateStatus(ctx, "i1", "done"));
  // 04:04:05Z is the fixture clock, one hour after the time the rows were created with, so the
  // stamp did not come from the records.
  EXPECT_EQ(column("SELECT status || ' ' || updated_at FROM workflows").bytes(), "active 2024-01-02T04:04:05Z");
  EXPECT_EQ(column("SELECT status || ' ' || updated_at FROM workflow_instances").bytes(), "done 2024-01-02T04:04:05Z");
}

TEST_F(WorkflowRepositories, ConfigurationsRoundTripAndOneThatDoesNotEncodeWritesNothing) {
  Workflow wf = workflow("w1");
  // Settings is raw JSON text nested inside the configuration; it has to be valid JSON itself for
  // the whole to encode.
  wf.Config = {.AutoStart = true,
               .Variables = std::vector<model::WorkflowVariable>{{.Name = "topic", .Required = true}},
               .Settings = R"({"k":[1,2]})"};
  ASSERT_TRUE(repos.workflows->Create(ctx, wf));
  EXPECT_EQ(repos.workflows->GetByID(ctx, "w1").value().Config, wf.Config);
  WorkflowNode n = node("n1");
  n.Config = {.SkillName = "web_search", .SkillArgs = {{"q", "news"}}};
  ASSERT_TRUE(repos.workflowNodes->Create(ctx, n));
  // The stored text has just the two keys that were set, in this order, without empty entries for
  // the rest.
  EXPECT_EQ(column("SELECT config FROM workflow_nodes").bytes(),
            R"({"skill_name":"web_search","skill_args":{"q":"news"}})");
  EXPECT_EQ(repos.workflowNodes->GetByID(ctx, "n1").value().Config, n.Config);

  Workflow bad = workflow("w2");
  // A lone opening brace is incomplete JSON, so the configuration cannot be encoded. Here that is
  // an error, in contrast to instance variables, which are stored as empty text in the same
  // situation.
  bad.Config.Settings = "{";
  EXPECT_FALSE(repos.workflows->Create(ctx, bad));
  EXPECT_EQ(column("SELECT COUNT(*) FROM workflows").int64(), 1);
  // The same configuration now goes to a row that exists. The name is changed along with it to
  // show that a failed Update leaves the other columns untouched too.
  bad.ID = "w1";
  bad.Name = "renamed";
  EXPECT_FALSE(repos.workflows->Update(ctx, bad));
  EXPECT_EQ(column("SELECT name FROM workflows").bytes(), "Flow w1");
}

TEST_F(WorkflowRepositories, GetByIDOfAMissingRowIsRecordNotFound) {
  // outcome strips the record from each result, which is what lets the six repositories share one
  // vector.
  const std::vector<std::pair<const char*, platform::Result<void>>> misses = {
      {"workflow", outcome(repos.workflows->GetByID(ctx, "nope"))},
      {"node", outcome(repos.workflowNodes->GetByID(ctx, "nope"))},
      {"edge", outcome(repos.workflowEdges->GetByID(ctx, "nope"))},
      {"instance", outcome(repos.workflowInstances->GetByID(ctx, "nope"))},
      {"assignment", outcome(repos.workflowAssignments->GetByID(ctx, "nope"))},
      {"execution", outcome(repos.nodeExecutions->GetByID(ctx, "nope"))},
  };
  for (const auto& [name, r] : misses) {
    SCOPED_TRACE(name);
    ASSERT_FALSE(r.has_value());
    EXPECT_EQ(r.error().message(), "record not found");
    // The error is matched by identity as well as by text, since callers can use platform::is to
    // tell a missing row from a failed query. Task templates differ: there a miss is an empty
    // optional and no error.
    EXPECT_TRUE(platform::is(r.error(), orm::ErrRecordNotFound()));
  }
}

TEST_F(WorkflowRepositories, InstanceListsAreNewestFirstAndCapOnlyForAPositiveLimit) {
  // The rows go in as old, new, mid, with creation times 0, 20 and 10, so insertion order cannot
  // pass for newest first.
  ASSERT_TRUE(repos.workflowInstances->Create(ctx, instance("old", 0)));
  ASSERT_TRUE(repos.workflowInstances->Create(ctx, instance("new", 20)));
  ASSERT_TRUE(repos.workflowInstances->Create(ctx, instance("mid", 10)));
  // This row is the newest of all and differs in status, workflow and project. If one of the
  // filters let it through, it would head that list.
  WorkflowInstance other = instance("other", 30, "done");
  other.WorkflowID = "w2";
  other.ProjectID = "p2";
  ASSERT_TRUE(repos.workflowInstances->Create(ctx, other));

  const std::vector<std::string> all = {"new", "mid", "old"};
  struct Case {
    const char* name;
    platform::Result<std::vector<WorkflowInstance>> list;
    std::vector<std::string> ids;
  };
  // Zero and negative limits both mean no cap, so a caller cannot ask for an empty list with limit
  // 0. A limit of 2 keeps the two newest, new and mid.
  const Case cases[] = {
      {"status, limit 0", repos.workflowInstances->ListByStatus(ctx, "running", 0), all},
      {"status, negative limit", repos.workflowInstances->ListByStatus(ctx, "running", -1), all},
      {"status, limit 2", repos.workflowInstances->ListByStatus(ctx, "running", 2), {"new", "mid"}},
      {"workflow, limit 0", repos.workflowInstances->ListByWorkflow(ctx, "w1", 0), all},
      {"workflow, limit 1", repos.workflowInstances->ListByWorkflow(ctx, "w1", 1), {"new"}},
      {"project, negative limit", repos.workflowInstances->ListByProject(ctx, "p1", -5), all},
      {"project, limit above the count", repos.workflowInstances->ListByProject(ctx, "p1", 10), all},
      {"no match", repos.workflowInstances->ListByStatus(ctx, "failed", 0), {}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // The result is checked before idsOf, so a failed query shows its message instead of a
    // puzzling list of IDs; a list without matches is a success.
    ASSERT_TRUE(c.list) << c.list.error().message();
    EXPECT_EQ(idsOf(c.list), c.ids);
  }
}

TEST_F(WorkflowRepositories, ActiveAssignmentsOfAProjectComeHighestPriorityFirst) {
  ASSERT_TRUE(repos.workflowAssignments->Create(ctx, assignment("low", true, 1)));
  ASSERT_TRUE(repos.workflowAssignments->Create(ctx, assignment("high", true, 9)));
  ASSERT_TRUE(repos.workflowAssignments->Create(ctx, assignment("paused", true, 5)));
  // Priority 7 would fall between high and low if the project filter were missing.
  ASSERT_TRUE(repos.workflowAssignments->Create(ctx, assignment("elsewhere", true, 7, "p2")));
  auto paused = repos.workflowAssignments->GetByID(ctx, "paused").value();
  paused.IsActive = false;  // only an update can store it inactive
  ASSERT_TRUE(repos.workflowAssignments->Update(ctx, paused));

  // paused has priority 5, above low, but it is inactive and so is left out; the rest come as 9,
  // then 1.
  EXPECT_EQ(idsOf(repos.workflowAssignments->GetActiveByProject(ctx, "p1")), (std::vector<std::string>{"high", "low"}));
  auto all = idsOf(repos.workflowAssignments->ListByProject(ctx, "p1"));
  // The full list is sorted before comparing because this test makes no claim about the order of
  // ListByProject.
  std::sort(all.begin(), all.end());
  EXPECT_EQ(all, (std::vector<std::string>{"high", "low", "paused"}));
}

TEST_F(WorkflowRepositories, AssignmentConfigIsEmptyTextWhenAbsentAndRawOtherwise) {
  ASSERT_TRUE(repos.workflowAssignments->Create(ctx, assignment("a1", true, 0)));
  // An absent configuration is stored as empty text and not as NULL, which typeof shows.
  EXPECT_EQ(column("SELECT typeof(config) || ':' || config FROM workflow_assignments").bytes(), "text:");
  auto read = repos.workflowAssignments->GetByID(ctx, "a1").value();
  EXPECT_FALSE(read.Config.has_value());

  // This text is not JSON, and Update takes it all the same. Assignment configuration passes
  // through as raw text, so whoever parses it has to deal with bad content.
  read.Config = std::string("not checked");
  ASSERT_TRUE(repos.workflowAssignments->Update(ctx, read));
  EXPECT_EQ(repos.workflowAssignments->GetByID(ctx, "a1").value().Config, model::RawJsonText("not checked"));
  // Resetting the field brings back empty text, the same state as a new assignment without a
  // configuration.
  read.Config.reset();
  ASSERT_TRUE(repos.workflowAssignments->Update(ctx, read));
  EXPECT_EQ(column("SELECT typeof(config) || ':' || config FROM workflow_assignments").bytes(), "text:");
}

TEST_F(WorkflowRepositories, ExecutionsListOldestFirstInInsertionOrderAndNeverStoreTheNodeNameOrType) {
  // b-first and a-second share the creation time at(5), and their IDs sort against the order of
  // insertion. Breaking the tie by ID would swap them.
  NodeExecution first = execution("b-first", 5);
  first.NodeName = "Step";
  first.NodeType = "task";
  ASSERT_TRUE(repos.nodeExecutions->Create(ctx, first));
  ASSERT_TRUE(repos.nodeExecutions->Create(ctx, execution("a-second", 5)));
  // Inserted last but created first, this row must move to the front, which shows that creation
  // time counts before insertion order.
  ASSERT_TRUE(repos.nodeExecutions->Create(ctx, execution("earliest", 0)));
  NodeExecution elsewhere = execution("elsewhere", 0);
  elsewhere.InstanceID = "i2";
  ASSERT_TRUE(repos.nodeExecutions->Create(ctx, elsewhere));

  EXPECT_EQ(idsOf(repos.nodeExecutions->ListByInstance(ctx, "i1")),
            (std::vector<std::string>{"earliest", "b-first", "a-second"}));
  const auto read = repos.nodeExecutions->GetByID(ctx, "b-first").value();
  // The name and type set on the record before Create are not kept, so a caller that needs them
  // has to take them from the node.
  EXPECT_TRUE(read.NodeName.empty() && read.NodeType.empty());

  // UpdateStatus writes the status alone; Update writes the run's columns.
  ASSERT_TRUE(repos.nodeExecutions->UpdateStatus(ctx, "b-first", "running"));
  // read was taken before the status changed to running, so this starts from an older copy; Update
  // then overwrites the status with the one the copy carries.
  NodeExecution done = read;
  done.Status = "done";
  done.Output = std::string("[1]");
  done.Error = "slow";
  done.CompletedAt = at(9);
  done.CreatedAt = at(100);  // not written by Update
  ASSERT_TRUE(repos.nodeExecutions->Update(ctx, done));
  const auto after = repos.nodeExecutions->GetByID(ctx, "b-first").value();
  EXPECT_EQ(after.Status, "done");
  EXPECT_EQ(after.Output, model::RawJsonText("[1]"));
  EXPECT_EQ(after.Error, "slow");
  EXPECT_EQ(after.CompletedAt, std::optional<Rfc3339Time>(at(9)));
  // The creation time is still at(5), not the at(100) carried by the record, so an update cannot
  // move an execution within its list.
  EXPECT_EQ(after.CreatedAt, at(5));
  EXPECT_FALSE(after.Input.has_value());
}

TEST_F(WorkflowRepositories, ChangesAndDeletesOfMissingIdsAreNoErrorAndChangeNothing) {
  // One real workflow is needed as a witness: a statement that ignored its ID condition would
  // change or delete it.
  ASSERT_TRUE(repos.workflows->Create(ctx, workflow("w1")));
  // The calls are kept as functions so that the loop can run each one and name it if it fails.
  const std::pair<const char*, std::function<platform::Result<void>()>> calls[] = {
      {"workflow UpdateStatus", [&] { return repos.workflows->UpdateStatus(ctx, "nope", "x"); }},
      {"workflow Update", [&] { return repos.workflows->Update(ctx, workflow("nope")); }},
      {"workflow Delete", [&] { return repos.workflows->Delete(ctx, "nope"); }},
      {"node Update", [&] { return repos.workflowNodes->Update(ctx, node("nope")); }},
      {"node Delete", [&] { return repos.workflowNodes->Delete(ctx, "nope"); }},
      {"edge Delete", [&] { return repos.workflowEdges->Delete(ctx, "nope"); }},
      {"instance UpdateStatus", [&] { return repos.workflowInstances->UpdateStatus(ctx, "nope", "x"); }},
      {"instance Update", [&] { return repos.workflowInstances->Update(ctx, instance("nope", 0)); }},
      {"instance Delete", [&] { return repos.workflowInstances->Delete(ctx, "nope"); }},
      {"assignment Update", [&] { return repos.workflowAssignments->Update(ctx, assignment("nope", true, 1)); }},
      {"assignment Delete", [&] { return repos.workflowAssignments->Delete(ctx, "nope"); }},
      {"execution UpdateStatus", [&] { return repos.nodeExecutions->UpdateStatus(ctx, "nope", "x"); }},
      {"execution Update", [&] { return repos.nodeExecutions->Update(ctx, execution("nope", 0)); }},
  };
  for (const auto& [name, call] : calls) {
    auto r = call();
    EXPECT_TRUE(r) << name << ": " << (r ? "" : r.error().message());
  }
  // The sum stays at 1, the workflow created above, so no Update inserted a row for its missing
  // ID. Update on task templates does insert in that case.
  EXPECT_EQ(column("SELECT (SELECT COUNT(*) FROM workflows) + (SELECT COUNT(*) FROM workflow_nodes) + "
                   "(SELECT COUNT(*) FROM workflow_instances) + (SELECT COUNT(*) FROM workflow_assignments) + "
                   "(SELECT COUNT(*) FROM workflow_node_executions)")
                .int64(),
            1);
  // The status is still the builder's s, so the x sent to a missing ID did not spill over to w1.
  EXPECT_EQ(column("SELECT status FROM workflows").bytes(), "s");
}

TEST_F(WorkflowRepositories, DeletesRemoveOnlyTheirRowsAndNothingCascades) {
  ASSERT_TRUE(repos.workflows->Create(ctx, workflow("w1")));
  // Only w1 has a workflow row. The children of w2 are accepted without a parent, so they can
  // serve as the rows that must survive.
  for (const char* wf : {"w1", "w2"}) {
    const std::string id = wf;
    ASSERT_TRUE(repos.workflowNodes->Create(ctx, node("n-" + id, id)));
    ASSERT_TRUE(repos.workflowEdges->Create(
        ctx, WorkflowEdge{.ID = "e-" + id, .WorkflowID = id, .SourceID = "a", .TargetID = "b"}));
    WorkflowAssignment a = assignment("a-" + id, true, 0);
    a.WorkflowID = id;
    ASSERT_TRUE(repos.workflowAssignments->Create(ctx, a));
  }
  // A workflow's nodes, edges and assignments each have their own call, and code that removes a
  // workflow has to make all three.
  ASSERT_TRUE(repos.workflowNodes->DeleteByWorkflow(ctx, "w1"));
  ASSERT_TRUE(repos.workflowEdges->DeleteByWorkflow(ctx, "w1"));
  ASSERT_TRUE(repos.workflowAssignments->DeleteByWorkflow(ctx, "w1"));
  EXPECT_EQ(idsOf(repos.workflowNodes->ListByWorkflow(ctx, "w2")), (std::vector<std::string>{"n-w2"}));
  EXPECT_EQ(idsOf(repos.workflowEdges->ListByWorkflow(ctx, "w2")), (std::vector<std::string>{"e-w2"}));
  EXPECT_EQ(idsOf(repos.workflowAssignments->ListByWorkflow(ctx, "w2")), (std::vector<std::string>{"a-w2"}));
  // After the deletion the list is empty and still a success.
  EXPECT_TRUE(idsOf(repos.workflowNodes->ListByWorkflow(ctx, "w1")).empty());

  ASSERT_TRUE(repos.workflowInstances->Create(ctx, instance("i1", 0)));
  ASSERT_TRUE(repos.nodeExecutions->Create(ctx, execution("x1", 0)));
  // w1 still has instance i1 at this point, and the delete succeeds regardless.
  ASSERT_TRUE(repos.workflows->Delete(ctx, "w1"));
  ASSERT_TRUE(repos.workflowInstances->Delete(ctx, "i1"));
  EXPECT_FALSE(repos.workflows->GetByID(ctx, "w1"));
  // Execution x1 belongs to the deleted i1 and can still be read, so cleaning up executions is
  // left to the caller.
  EXPECT_TRUE(repos.nodeExecutions->GetByID(ctx, "x1")) << "an instance's executions stay";
}

TEST_F(WorkflowRepositories, WorkflowListsFilterOnEachGivenArgument) {
  ASSERT_TRUE(repos.workflows->Create(ctx, workflow("a", "ops", "draft")));
  ASSERT_TRUE(repos.workflows->Create(ctx, workflow("b", "ops", "active")));
  ASSERT_TRUE(repos.workflows->Create(ctx, workflow("c", "dev", "active")));
  // Sorting the IDs keeps these checks to which rows are selected; the order List returns is not
  // part of them.
  auto sorted = [](platform::Result<std::vector<Workflow>> list) {
    auto ids = idsOf(list);
    std::sort(ids.begin(), ids.end());
    return ids;
  };
  using Ids = std::vector<std::string>;
  // An empty argument means no filter on that column, not a search for rows where it is empty.
  EXPECT_EQ(sorted(repos.workflows->List(ctx, "", "")), (Ids{"a", "b", "c"}));
  EXPECT_EQ(sorted(repos.workflows->List(ctx, "ops", "")), (Ids{"a", "b"}));
  EXPECT_EQ(sorted(repos.workflows->List(ctx, "", "active")), (Ids{"b", "c"}));
  // With both arguments given a row must match both: a has the category but is a draft, c is
  // active but in dev.
  EXPECT_EQ(sorted(repos.workflows->List(ctx, "ops", "active")), (Ids{"b"}));
  EXPECT_EQ(sorted(repos.workflows->ListByCategory(ctx, "dev")), (Ids{"c"}));
  EXPECT_TRUE(repos.workflows->List(ctx, "none", "").value().empty());
}

TEST_F(WorkflowRepositories, UpdatesWriteOnlyTheirColumns) {
  ASSERT_TRUE(repos.workflows->Create(ctx, workflow("w1")));
  // The empty category and status, and the version of 0 below, would be replaced by defaults at
  // insert. Update has to store them as they are.
  Workflow wf = workflow("w1", "", "");
  wf.Name = "New";
  wf.Version = 0;
  wf.CreatedAt = at(50);
  wf.UpdatedAt = at(60);
  ASSERT_TRUE(repos.workflows->Update(ctx, wf));
  // The empty fields and the 0 appear literally. created_at keeps 03:04:05 although the record
  // said at(50), and updated_at is at(60), which is 03:05:05.
  EXPECT_EQ(column("SELECT name || '|' || category || '|' || version || '|' || status || '|' || created_at || '|' || "
                   "updated_at FROM workflows")
                .bytes(),
            "New||0||2024-01-02T03:04:05Z|2024-01-02T03:05:05Z");

  ASSERT_TRUE(repos.workflowNodes->Create(ctx, node("n1")));
  // The record names workflow w9, but the row stays with w1: Update cannot move a node to another
  // workflow.
  WorkflowNode n = node("n1", "w9");
  n.Name = "Renamed";
  n.CreatedAt = at(50);
  ASSERT_TRUE(repos.workflowNodes->Update(ctx, n));
  EXPECT_EQ(column("SELECT name || '|' || workflow_id || '|' || created_at FROM workflow_nodes").bytes(),
            "Renamed|w1|2024-01-02T03:04:05Z");
}

}  // namespace
}  // namespace orbilune::repository::testing
