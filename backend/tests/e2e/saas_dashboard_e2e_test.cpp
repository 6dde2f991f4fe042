// The delivery dashboard and the content metrics through the real binary:
// members seeded into the running server's database, the desktop app's
// export folder written by the test below the server's sandbox directory
// (relative, so the server finds it from its working directory).

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <nlohmann/json.hpp>

#include <algorithm>
#include <filesystem>
#include <string>
#include <vector>

#include "tests/e2e/workspace_server.h"

namespace orbilune::testing {
namespace {

using nlohmann::json;

// Starts with "sb", the default directory of DashboardServer, and the two must change together.
// The same relative text serves twice: as the place below the server's root where files are
// written, and as the path expected in the reply.
constexpr const char* kExportDir = "sb/connector_exports/content_assets";

// Used both for writing a file and for the file_path of its index record, so the two cannot drift
// apart.
std::string exportPath(const std::string& name) { return std::string(kExportDir) + "/" + name; }

// Markdown of n non-blank lines that is `bytes` long once trimmed (bytes
// above its natural length), starting with a "# " and a "##" heading.
std::string markdown(int n, std::size_t bytes) {
  // These two headings are the first two of the n lines, which is why the loop starts at 2; an n
  // below 2 still yields both.
  std::string out = "# 内容 Title\n## 正文";
  // Each added line is preceded by a blank one, which does not count. For n = 12 the loop adds ten
  // lines to the two headings.
  for (int i = 2; i < n; ++i) out += "\n\n第" + std::to_string(i) + "行";
  // Lengthens the last line and so leaves the line count alone. In UTF-8 the text for n = 12 is
  // 116 bytes long, so a request for 300 appends 184 letters; a text that is already longer is not
  // cut.
  if (out.size() < bytes) out.append(bytes - out.size(), 'x');
  // The closing newlines come on top of the requested size: a request for 300 makes a file of 302
  // bytes, and the dashboard is expected to report 300.
  return out + "\n\n";
}

// Turns the records into a JSON array in the given order, which matters because position decides
// between records of the same time.
std::string indexOf(const std::vector<json>& records) { return json(records).dump(2); }

// Adds to the signed-in owner of ws-1 a second member in ws-2, and a configurable sandbox
// directory. Its read helpers send a new request on every call, so a test can change a file and
// look again.
class DashboardServer : public SignedInServer {
 public:
  // The directory is placed in double quotes in the YAML, so a value made only of spaces reaches
  // the server as such.
  explicit DashboardServer(const std::string& sandboxDir = "sb")
      : SignedInServer("sandbox:\n  workspace_dir: \"" + sandboxDir + "\"\n", deadGatewayOptions()) {
    // Seeding needs the running server's database. If the start failed, other stays empty and the
    // tests stop at their own check of started.
    if (started) {
      other = seedSignedInMember(seed(), {.userID = "user-2", .workspaceID = "ws-2", .token = "token-of-user-2"});
    }
  }
  json dashboard() const {
    // Checked with EXPECT, since a function returning json cannot use gtest's ASSERT; the caller
    // goes on after a recorded failure.
    const ProbeReply r = get("dashboard");
    EXPECT_EQ(r.status, 200) << r.body;
    return data(r);
  }
  json connector() const { return dashboard()["connector"]; }

  SeededMember other;
};

// The directory is two spaces, which must count as not set.
TEST(SaaSDashboardE2E, AnEmptyWorkspaceWithoutASandboxDirectoryShowsZerosAndNoEvidence) {
  DashboardServer s("  ");
  ASSERT_TRUE(s.started);
  const json d = s.dashboard();
  for (const char* count :
       {"brands", "content_plans", "content_assets", "leads", "agent_roles", "playbooks", "playbook_runs"}) {
    EXPECT_EQ(d[count], 0) << count;
  }
  // Compared as a whole object. Having no playbooks at all means not ready, even though none of
  // them is failing.
  EXPECT_EQ(d["playbook_readiness"], (json{{"total", 0}, {"runs", 0}, {"delivery_ready", false}}));
  EXPECT_EQ(d["lead_readiness"]["total"], 0);
  EXPECT_EQ(d["lead_readiness"]["delivery_ready"], false);
  EXPECT_EQ(d["lead_readiness"]["read_error"], false);
  EXPECT_EQ(d["lead_readiness"]["next_follow_up_at"], "");
  // The whole block is compared, so an added or dropped field fails too. Without a directory every
  // path is "", not a path relative to nothing, while the export type still shows its default.
  EXPECT_EQ(d["connector"], json::parse(R"({"export_directory":"","export_directory_exists":false,
      "index_file_path":"","index_file_exists":false,"index_file_readable":false,
      "report_index_file_path":"","report_index_file_exists":false,"report_index_file_readable":false,
      "recent_exports":0,"recent_delivery_reports":0,"last_export_at":"","latest_file_path":"",
      "latest_export_type":"content_asset","latest_file_exists":false,"latest_file_has_required_fields":false,
      "latest_file_has_minimum_body":false,"latest_file_line_count":0,"latest_file_character_count":0,
      "quality_ready":false,"ready":false})"));

  // No token gives 401; a valid token of ws-1 used on ws-2 gives 403.
  EXPECT_EQ(s.probe().get(SignedInServer::path("ws-1", "dashboard")).status, 401);
  EXPECT_EQ(s.probe().get(SignedInServer::path("ws-2", "dashboard"), bearer(s.owner.token)).status, 403);
}

// The steps build on each other: each one rewrites some files and leaves the rest as they were, so
// their order cannot be changed freely.
TEST(SaaSDashboardE2E, TheConnectorBlockJudgesTheLatestExportBelowTheSandboxDirectory) {
  DashboardServer s;
  ASSERT_TRUE(s.started);
  // Nothing has been written yet. The paths are still reported, as they follow from the configured
  // directory and not from what exists.
  json c = s.connector();
  EXPECT_EQ(c["export_directory"], kExportDir);
  EXPECT_EQ(c["index_file_path"], exportPath("exports_index.json"));
  EXPECT_EQ(c["report_index_file_path"], exportPath("delivery_reports_index.json"));
  EXPECT_EQ(c["export_directory_exists"], false);
  EXPECT_EQ(c["ready"], false);

  // Two records of one time: the one nearer the start is the latest.
  const std::string at = "2024-05-01T10:00:00+08:00";
  // This file meets the line and length demands exactly, and b.md is far too short, so choosing
  // the wrong record would show in every check of the latest file.
  s.writeFile(exportPath("a.md"), markdown(12, 300));
  s.writeFile(exportPath("b.md"), "short");
  // Records a and b share a time, and the third is a month older. The first record's type is
  // padded with spaces, which must be gone in the reply.
  s.writeFile(exportPath("exports_index.json"),
              indexOf({{{"file_path", exportPath("a.md")}, {"exported_at", at}, {"export_type", " content_asset "}},
                       {{"file_path", exportPath("b.md")}, {"exported_at", at}},
                       {{"file_path", exportPath("b.md")}, {"exported_at", "2024-04-01T10:00:00+08:00"}}}));
  c = s.connector();
  EXPECT_EQ(c["export_directory_exists"], true);
  EXPECT_EQ(c["index_file_exists"], true);
  EXPECT_EQ(c["index_file_readable"], true);
  EXPECT_EQ(c["report_index_file_exists"], false);
  // Counts records, not files: b.md is listed twice and counts twice.
  EXPECT_EQ(c["recent_exports"], 3);
  EXPECT_EQ(c["latest_file_path"], exportPath("a.md"));
  EXPECT_EQ(c["last_export_at"], at);
  EXPECT_EQ(c["latest_export_type"], "content_asset");
  EXPECT_EQ(c["latest_file_exists"], true);
  EXPECT_EQ(c["latest_file_line_count"], 12);
  EXPECT_EQ(c["latest_file_character_count"], 300);
  EXPECT_EQ(c["latest_file_has_required_fields"], true);
  EXPECT_EQ(c["quality_ready"], true);
  EXPECT_EQ(c["ready"], true);

  // Only the file changes, by one byte, while the index stays as it was. Together with the 300
  // accepted above, this places the limit: 300 passes and 299 does not.
  s.writeFile(exportPath("a.md"), markdown(12, 299));
  c = s.connector();
  EXPECT_EQ(c["latest_file_character_count"], 299);
  EXPECT_EQ(c["latest_file_has_minimum_body"], false);
  EXPECT_EQ(c["quality_ready"], false);
  EXPECT_EQ(c["ready"], false);

  // A report of the same time with no type of its own wins as a delivery
  // report; one exported earlier loses.
  s.writeFile(exportPath("r.md"), "# 交付报告\n## 范围\n");
  // The report has the same time as a.md in the other index, so this is a tie between the two
  // indexes, and the report wins it. Its empty type is replaced according to the index it came
  // from.
  s.writeFile(exportPath("delivery_reports_index.json"),
              indexOf({{{"file_path", exportPath("r.md")}, {"exported_at", at}, {"export_type", ""}}}));
  c = s.connector();
  EXPECT_EQ(c["recent_delivery_reports"], 1);
  EXPECT_EQ(c["latest_file_path"], exportPath("r.md"));
  EXPECT_EQ(c["latest_export_type"], "delivery_report");
  EXPECT_EQ(c["latest_file_has_required_fields"], true);
  EXPECT_EQ(c["latest_file_line_count"], 2);
  // One second before the exports' time, so a.md becomes the latest again.
  s.writeFile(exportPath("delivery_reports_index.json"),
              indexOf({{{"file_path", exportPath("r.md")}, {"exported_at", "2024-05-01T09:59:59+08:00"}}}));
  EXPECT_EQ(s.connector()["latest_file_path"], exportPath("a.md"));

  // Invalid JSON is readable and holds no records; so is a non-text value.
  s.writeFile(exportPath("delivery_reports_index.json"), "[{not json");
  // The path is fine but the time is a number, and that is enough for the index to count no
  // records.
  s.writeFile(exportPath("exports_index.json"), R"([{"file_path":"a.md","exported_at":1}])");
  c = s.connector();
  EXPECT_EQ(c["report_index_file_readable"], true);
  EXPECT_EQ(c["index_file_readable"], true);
  EXPECT_EQ(c["recent_delivery_reports"], 0);
  EXPECT_EQ(c["recent_exports"], 0);
  // With no record in either index, the path and the type fall back to the values of an
  // unconfigured dashboard.
  EXPECT_EQ(c["latest_file_path"], "");
  EXPECT_EQ(c["latest_export_type"], "content_asset");

  // Every workspace sees the same block.
  const ProbeReply theirs = s.probe().get(SignedInServer::path("ws-2", "dashboard"), bearer(s.other.token));
  EXPECT_EQ(data(theirs)["connector"], c);
}

TEST(SaaSDashboardE2E, TheConnectorBlockFollowsTheSandboxDirectorySetAtRunTime) {
  DashboardServer s;
  ASSERT_TRUE(s.started);
  // Written before the switch, so the new folder and a valid, empty index are there when the
  // dashboard is next read.
  s.writeFile("sb2/connector_exports/content_assets/exports_index.json", "[]");
  // The spaces around the name must be trimmed, since the reported path has to begin with "sb2".
  // The server is not restarted in between.
  const ProbeReply put = s.probe().put("/config/sandbox", R"({"workspace_dir":" sb2 "})");
  ASSERT_EQ(put.status, 200) << put.body;
  const json c = s.connector();
  EXPECT_EQ(c["export_directory"], "sb2/connector_exports/content_assets");
  EXPECT_EQ(c["index_file_readable"], true);
  EXPECT_EQ(c["export_directory_exists"], true);
}

// Opening a FIFO for reading normally blocks until something opens it for writing, and nothing
// here does. A server that simply opened the path would never answer.
TEST(SaaSDashboardE2E, AFifoInPlaceOfAnExportOrIndexNeverHoldsTheDashboardUp) {
  DashboardServer s;
  ASSERT_TRUE(s.started);
  // Has to come before the pipes: mkfifo does not create missing directories, and writing this
  // file brings the export folder into being.
  s.writeFile(exportPath("delivery_reports_index.json"),
              indexOf({{{"file_path", exportPath("pipe.md")}, {"exported_at", "2024-05-01T10:00:00Z"}}}));
  ASSERT_EQ(::mkfifo((s.root() / exportPath("pipe.md")).c_str(), 0600), 0);
  ASSERT_EQ(::mkfifo((s.root() / exportPath("exports_index.json")).c_str(), 0600), 0);
  const json c = s.connector();
  // The index record still decides which path is the latest, but a pipe in that place is reported
  // as not existing, just like the piped index.
  EXPECT_EQ(c["latest_file_path"], exportPath("pipe.md"));
  EXPECT_EQ(c["latest_file_exists"], false);
  EXPECT_EQ(c["index_file_exists"], false);
  EXPECT_EQ(c["report_index_file_readable"], true);
  EXPECT_EQ(c["ready"], false);
}

TEST(SaaSDashboardE2E, LeadsAreReadyWhenCompleteAndClosedOrFollowedUp) {
  DashboardServer s;
  ASSERT_TRUE(s.started);
  // Ends in a comma on purpose: each body below appends its status, its follow-up time or both,
  // and so differs only in those.
  const std::string complete = R"("brand_id":"b","channel":"wx","nickname":"n","source_asset_id":"a",)"
                               R"("contact":"c","notes":"n","deal_value":30,)";
  // The first lead is closed as "won". "Won" does not count as closed, since case matters, and
  // without a follow-up it is the one lead not ready. The third is open with a past follow-up, and
  // the fourth is lost and has one too.
  for (const std::string& body : {"{" + complete + R"("status":"won"})", "{" + complete + R"("status":"Won"})",
                                  "{" + complete + R"("next_follow_up_at":"2020-01-01T08:00:00.5+08:00"})",
                                  "{" + complete + R"("status":"lost","next_follow_up_at":"2019-01-01T00:00:00Z"})"}) {
    const ProbeReply r = s.post("leads", body);
    ASSERT_EQ(r.status, 201) << body << ": " << r.body;
  }
  const json l = s.dashboard()["lead_readiness"];
  EXPECT_EQ(l["total"], 4);
  EXPECT_EQ(l["ready"], 3);
  EXPECT_EQ(l["missing_follow_up"], 1);
  // Two follow-ups lie in the past, but only one counts as overdue.
  EXPECT_EQ(l["overdue_follow_up"], 1);
  // The earliest time of all, although it belongs to the lost lead.
  EXPECT_EQ(l["next_follow_up_at"], "2019-01-01T00:00:00Z");
  // Four leads of 30 each, the lost one included. Three ready leads out of four are not enough for
  // delivery_ready.
  EXPECT_EQ(l["conversion_value"], 120);
  EXPECT_EQ(l["delivery_ready"], false);
  EXPECT_EQ(s.dashboard()["leads"], 4);
}

// Prepares one asset in each workspace, then goes through the refusals, and only then stores
// readings, so that the count of zero in between covers every refusal.
TEST(SaaSDashboardE2E, AReadingNeedsAnAssetOfTheWorkspaceAndAnRFC3339Time) {
  DashboardServer s;
  ASSERT_TRUE(s.started);
  ProbeReply r = s.post("brands", R"({"name":"B"})");
  ASSERT_EQ(r.status, 201) << r.body;
  // The brand's id is taken from r while the new body is built, before r is overwritten with the
  // reply.
  r = s.post("content-assets", json{{"brand_id", data(r)["id"]}, {"title", "T"}}.dump());
  ASSERT_EQ(r.status, 201) << r.body;
  const std::string asset = data(r)["id"];
  // Goes through the probe with the second member's token, because s.post always acts as the owner
  // of ws-1.
  r = s.probe().post(SignedInServer::path("ws-2", "brands"), R"({"name":"B2"})", bearer(s.other.token));
  r = s.probe().post(SignedInServer::path("ws-2", "content-assets"),
                     json{{"brand_id", data(r)["id"]}, {"title", "T2"}}.dump(), bearer(s.other.token));
  ASSERT_EQ(r.status, 201) << r.body;
  const std::string theirs = data(r)["id"];

  struct Refusal {
    std::string body;
    int status;
    std::string error;
  };
  // The rows also fix the order of the checks: body types, then the presence of asset_id, then the
  // lookup, then the time. A missing asset with a bad time is therefore 404. One space counts as
  // present and is looked up, and another workspace's asset answers like a missing one.
  const Refusal refusals[] = {
      {json{{"asset_id", asset}, {"views", 1.5}}.dump(), 400, "invalid request body"},
      {R"({"asset_id":")" + asset + R"(","likes":"3"})", 400, "invalid request body"},
      {R"({"views":1})", 400, "asset_id is required"},
      {R"({"asset_id":" "})", 404, "content asset not found"},
      {json{{"asset_id", theirs}}.dump(), 404, "content asset not found"},
      {R"({"asset_id":"missing","recorded_at":"2024-05-01"})", 404, "content asset not found"},
      {json{{"asset_id", asset}, {"recorded_at", "2024-05-01"}}.dump(), 400, "recorded_at must be RFC3339"},
  };
  for (const Refusal& f : refusals) {
    r = s.post("content-metrics", f.body);
    EXPECT_EQ(r.status, f.status) << f.body << ": " << r.body;
    EXPECT_EQ(errorOf(r), f.error) << f.body;
  }
  EXPECT_EQ(s.count("SELECT COUNT(*) FROM content_metrics"), 0);

  // Taken before the post, so the server's own time cannot be earlier. The comparison is "at
  // least", as a second may pass in between.
  const int64_t before = unixNow();
  // Sends neither platform nor time, so both must be filled in, and a negative like count is
  // accepted as it is.
  r = s.post("content-metrics", json{{"asset_id", asset}, {"views", 150}, {"likes", -2}, {"leads", 6}}.dump());
  ASSERT_EQ(r.status, 201) << r.body;
  const json now = data(r);
  EXPECT_EQ(now["platform"], "manual");
  EXPECT_EQ(now["likes"], -2);
  EXPECT_EQ(now["workspace_id"], "ws-1");
  // The table holds a single reading at this point, so the query needs no condition. The cast lets
  // the stored time be compared as a number of seconds.
  EXPECT_GE(s.count("SELECT CAST(recorded_at AS INTEGER) FROM content_metrics"), before);

  // Posted second but recorded years earlier, so the list below can show that it sorts by the
  // recorded time and not by insertion. 08:00 at +08:00 is midnight in UTC.
  r = s.post("content-metrics", json{{"asset_id", asset},
                                     {"platform", "douyin"},
                                     {"views", 50},
                                     {"comments", 3},
                                     {"leads", 4},
                                     {"recorded_at", "2024-05-01T08:00:00+08:00"}}
                                    .dump());
  ASSERT_EQ(r.status, 201) << r.body;
  EXPECT_EQ(data(r)["recorded_at"], "2024-05-01T00:00:00Z");
  EXPECT_EQ(data(r)["platform"], "douyin");

  // Latest reading first; the asset filter keeps to its asset.
  r = s.get("content-metrics");
  ASSERT_EQ(r.status, 200) << r.body;
  json list = data(r);
  ASSERT_EQ(list.size(), 2u);
  EXPECT_EQ(list[0]["id"], now["id"]);
  EXPECT_EQ(list[1]["recorded_at"], "2024-05-01T00:00:00Z");
  EXPECT_EQ(data(s.get("content-metrics?asset_id=" + asset)).size(), 2u);
  // Filtering by another workspace's asset gives an empty list, whereas posting a reading for it
  // gives 404.
  EXPECT_EQ(s.get("content-metrics?asset_id=" + theirs).body, R"({"data":[]})");

  r = s.get("content-analytics");
  ASSERT_EQ(r.status, 200) << r.body;
  // Views are 150 + 50 = 200, leads 6 + 4 = 10, and engagements are likes and comments together,
  // -2 + 3 = 1. The rate is leads over views, 10 / 200 = 0.05.
  EXPECT_EQ(data(r), (json{{"views", 200}, {"engagements", 1}, {"leads", 10}, {"conversion_rate", 0.05}}));
  // This workspace has an asset but no readings, so there are no views to divide by, and the rate
  // must be plain 0.
  r = s.probe().get(SignedInServer::path("ws-2", "content-analytics"), bearer(s.other.token));
  EXPECT_EQ(r.body, R"({"data":{"views":0,"engagements":0,"leads":0,"conversion_rate":0}})");
}

}  // namespace
}  // namespace orbilune::testing
