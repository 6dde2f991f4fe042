// The dashboard's pieces: the lead summary, the export index and evidence
// checks, the metric snapshot reader and the analytics, and the service over
// a migrated database.

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <algorithm>
#include <filesystem>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "internal/model/content_metric.h"
#include "internal/model/lead.h"
#include "internal/model/playbook.h"
#include "internal/model/playbook_run.h"
#include "internal/repository/record_family.h"
#include "internal/service/workspace/delivery/connector_evidence.h"
#include "internal/service/workspace/delivery/content_metrics.h"
#include "internal/service/workspace/delivery/dashboard_service.h"
#include "internal/service/workspace/delivery/tests/fixed_now.h"
#include "internal/service/workspace/model/tests/workspace_fixture.h"

namespace orbilune::service::workspace::delivery {
namespace {

using workspace::model::testing::utcAt;
using Snapshot = std::map<std::string, int64_t>;
// A map comes back whole or not at all: one value that cannot be an int64 discards its good
// neighbours too. A null value reads as 0, and a repeated key keeps its last value, so -3 then 4
// gives 4.
TEST(MetricsSnapshot, OnlyAnObjectOfWholeNumbersInRangeGivesAMap) {
  EXPECT_EQ(parseMetricsSnapshot(R"({"views":120,"likes":8})"), (Snapshot{{"views", 120}, {"likes", 8}}));
  // 9223372036854775807 is the largest int64 and must survive exactly, which a detour through a
  // double would not allow.
  EXPECT_EQ(parseMetricsSnapshot(R"( {"views":-3,"max":9223372036854775807} )"),
            (Snapshot{{"views", -3}, {"max", 9223372036854775807}}));
  EXPECT_EQ(parseMetricsSnapshot("{}"), Snapshot{});
  EXPECT_EQ(parseMetricsSnapshot(R"({"views":-3,"views":4})"), (Snapshot{{"views", 4}}));
  EXPECT_EQ(parseMetricsSnapshot(R"({"views":null,"likes":2})"), (Snapshot{{"views", 0}, {"likes", 2}}));
  // 1.0 and 1e2 are whole in value but refused for the way they are written. The two 19-digit
  // numbers lie one above the int64 maximum and one below its minimum, and text after the closing
  // brace spoils an otherwise good object.
  for (const char* none : {"", "  \n", "null", "[]", "[1]", "12", R"("views")", R"({"views":1.5})",
                           R"({"views":1.0})", R"({"views":1e2})", R"({"views":"120"})", R"({"views":{"n":1}})",
                           R"({"views":9223372036854775808})", R"({"views":-9223372036854775809})",
                           R"({"views":1e400})", R"({"views":1} x)", R"({"views":1)"}) {
    EXPECT_EQ(parseMetricsSnapshot(none), std::nullopt) << none;
  }
}

// The arguments are views, engagements and leads, in that order: 10 leads over 200 views is 0.05,
// and the 7 engagements have no part in the rate.
TEST(ContentAnalyticsTotals, TheRateIsLeadsOverViewsAndZeroWithoutViews) {
  const ContentAnalytics some = analyticsOf(200, 7, 10);
  EXPECT_DOUBLE_EQ(some.ConversionRate, 0.05);
  EXPECT_EQ(some.Engagements, 7);
  const ContentAnalytics noViews = analyticsOf(0, 0, 3);
  EXPECT_EQ(noViews.ConversionRate, 0);
  EXPECT_EQ(noViews.Leads, 3);
  // A negative view total is treated like no views; a plain division would give 3 / -5 = -0.6.
  EXPECT_EQ(analyticsOf(-5, 0, 3).ConversionRate, 0);
}

// Builds a lead with source, contact and notes filled in, so that a test blanks just the field it
// is about. Without followUp the time stays unset, which is a different case from a time in the
// past.
orbilune::model::Lead lead(std::string status, std::optional<int64_t> followUp = std::nullopt) {
  orbilune::model::Lead l{.SourceAssetID = "asset", .Status = std::move(status), .Contact = "wx", .Notes = "n"};
  if (followUp) l.NextFollowUpAt = utcAt(*followUp);
  return l;
}

// The six leads overlap on purpose: a closed status excuses a lead from having a follow-up and
// from being overdue, yet its time and its deal value still enter the summary. When the list
// changes, every expected count below has to be worked out again.
TEST(LeadSummary, ClosedLeadsNeedNoFollowUpAndOnlyOpenOnesAreOverdue) {
  orbilune::model::Lead bare = lead("new");
  // Blanks count as missing, as the space here and the tab in Notes show, so the bare lead adds
  // one to each of the three missing counts.
  bare.SourceAssetID = " ";
  bare.Contact = "";
  bare.Notes = "\t";
  bare.DealValue = 5;
  orbilune::model::Lead won = lead("won");
  won.DealValue = 100;
  const std::vector<orbilune::model::Lead> leads{won,
                                                 lead("Won"),                // not closed: case matters
                                                 lead("new", kNow - 60),     // overdue
                                                 lead("lost", kNow - 3600),  // closed: not overdue, but the next
                                                 lead("new", kNow + 60),
                                                 bare};
  const LeadReadiness r = leadDashboardSummary(leads, utcAt(kNow));
  EXPECT_EQ(r.Total, 6);
  EXPECT_EQ(r.Ready, 4);  // won, the two with follow-ups and the lost one
  EXPECT_EQ(r.MissingSource, 1);
  EXPECT_EQ(r.MissingContact, 1);
  EXPECT_EQ(r.MissingNotes, 1);
  EXPECT_EQ(r.MissingFollowUp, 2);  // "Won" and the bare lead
  EXPECT_EQ(r.OverdueFollowUp, 1);
  // kNow is 03:04:05 UTC, so this is the lost lead's time, 3600 seconds earlier. The earliest
  // follow-up is taken over closed leads as well, and one already past is not skipped.
  EXPECT_EQ(r.NextFollowUpAt, "2024-01-02T02:04:05Z");
  // 100 from the won lead plus 5 from the bare one, which is still open: the sum does not wait for
  // a lead to be won.
  EXPECT_EQ(r.ConversionValue, 105);
  // Four ready leads out of six are not enough, while the single won lead below is; an empty list
  // is not ready either.
  EXPECT_FALSE(r.DeliveryReady);
  EXPECT_FALSE(r.ReadError);

  const LeadReadiness one = leadDashboardSummary({won}, utcAt(kNow));
  EXPECT_TRUE(one.DeliveryReady);
  EXPECT_EQ(one.NextFollowUpAt, "");
  EXPECT_FALSE(leadDashboardSummary({}, utcAt(kNow)).DeliveryReady);
}

TEST(LeadSummary, TheNextFollowUpIsShownInUTCWithoutAFraction) {
  orbilune::model::Lead l = lead("new");
  // Half a second past kNow at an offset of +08:00, where the local time reads 11:04:05. The text
  // must go back to 03:04:05Z and cut the fraction, not round it.
  l.NextFollowUpAt = orbilune::model::DateTime::fromUnix(kNow, 500000000, 8 * 3600);
  EXPECT_EQ(leadDashboardSummary({l}, utcAt(kNow)).NextFollowUpAt, "2024-01-02T03:04:05Z");
}

TEST(ConnectorIndex, AnArrayOfObjectsWithTextKeysOrNoRecordsAtAll) {
  // The null element keeps its place as an empty record, so the size is 3, and a null path reads
  // as empty text. The number under client_name does no harm because that key is not among those
  // read, and the blanks around the type survive parsing.
  auto records = parseConnectorIndex(
      R"([{"file_path":"a.md","exported_at":"t1","export_type":" lead ","client_name":7}, null, {"file_path":null}])");
  ASSERT_TRUE(records);
  ASSERT_EQ(records->size(), 3u);
  EXPECT_EQ((*records)[0].FilePath, "a.md");
  EXPECT_EQ((*records)[0].ExportType, " lead ");
  EXPECT_EQ((*records)[1].FilePath, "");
  const auto empty = parseConnectorIndex("[]");
  ASSERT_TRUE(empty);
  EXPECT_TRUE(empty->empty());
  // One element that is no object, or one key of the wrong type, voids the whole index; so does a
  // second value after the array.
  for (const char* none : {"{not json", "{}", R"({"file_path":"a"})", "[1]", R"([{"file_path":5}])",
                           R"([{"exported_at":true}])", R"([{"export_type":["x"]}])", "[] []"}) {
    EXPECT_EQ(parseConnectorIndex(none), std::nullopt) << none;
  }
}

TEST(ConnectorIndex, TheLatestRecordIsTheGreatestTimeNearestTheStart) {
  // The first two share a time, and the one nearer the start wins, so a later record has to be
  // strictly newer to replace it. The 2099 record would beat them all, but its blank path rules it
  // out.
  const std::vector<ConnectorRecord> records{{"first.md", "2024-05-01T10:00:00Z", " lead "},
                                             {"second.md", "2024-05-01T10:00:00Z", "content_asset"},
                                             {"older.md", "2024-04-01T10:00:00Z", ""},
                                             {"  ", "2099-01-01T00:00:00Z", ""}};
  const auto latest = latestConnectorRecord(records);
  ASSERT_TRUE(latest);
  EXPECT_EQ(latest->FilePath, "first.md");
  // The type is trimmed here, when the record is chosen, since parsing leaves its blanks in place.
  EXPECT_EQ(latest->ExportType, "lead");
  // The first record taken needs only a path, even without a time.
  EXPECT_EQ(latestConnectorRecord({{"x.md", "", ""}})->FilePath, "x.md");
  EXPECT_EQ(latestConnectorRecord({{"", "t", ""}, {"\t", "t", ""}}), std::nullopt);
  EXPECT_EQ(latestConnectorRecord({}), std::nullopt);
}

// Content of n non-blank lines (head's own among them) that is max(bytes,
// its length) bytes long once trimmed.
std::string exportOf(int n, std::size_t bytes, const std::string& head) {
  // Starting from head's own line count, each pass adds a blank line and one line of text: for n =
  // 12 and a head of one line the loop runs 11 times. This holds only while head has no blank line
  // of its own.
  std::string out = head;
  for (auto i = std::count(head.begin(), head.end(), '\n') + 1; i < n; ++i) out += "\n\nline";
  // The padding goes onto the last line, so it raises the byte count and leaves the line count
  // alone.
  if (out.size() < bytes) out.append(bytes - out.size(), 'x');
  // The trailing blanks must not be counted; if they were, the rows that sit one byte below a
  // limit would pass.
  return out + "\n \n";
}

TEST(ExportQuality, MarkersAndMinimumsGoByTheExportType) {
  struct Case {
    std::string content;
    std::string type;
    bool fields;
    bool body;
  };
  // The rows stand on both sides of the limits: a content asset passes at 12 lines and 300 bytes
  // and fails at 299, a lead passes at 10 lines and 120 bytes and fails at 9 lines, a report
  // passes at 240 bytes and fails at 239. Fields and body are judged apart, so each row spoils at
  // most one of them.
  const Case cases[] = {
      {exportOf(12, 300, "# a ##"), "content_asset", true, true},
      {exportOf(12, 299, "# a ##"), "content_asset", true, false},
      {exportOf(11, 300, "# a ##"), "playbook_run", true, false},
      {exportOf(12, 300, "# My TITLE"), "content_asset", true, true},  // the word instead of "##"
      {exportOf(12, 300, "#a ##title"), "content_asset", false, true},  // no "# " at all
      {exportOf(10, 120, "# LEAD card"), "lead", true, true},
      {exportOf(9, 120, "# LEAD card"), "lead", true, false},
      {exportOf(10, 120, "# card ##"), "lead", false, true},
      {exportOf(12, 240, "# r\n## s"), "delivery_report", true, true},
      {exportOf(12, 240, "# r ##s"), "delivery_report", false, true},
      {exportOf(12, 239, "# r\n## s"), "delivery_report", true, false},
  };
  for (const Case& c : cases) {
    const ExportQuality q = judgeExport(c.content, c.type);
    EXPECT_EQ(q.hasRequiredFields, c.fields) << c.type << ": " << c.content;
    EXPECT_EQ(q.hasMinimumBody, c.body) << c.type << ": " << q.lineCount << " lines, " << q.byteCount << " bytes";
  }
  // Two lines, because the blank one between them is not counted. The size is in UTF-8 bytes, not
  // characters: 8 for the heading, 2 line breaks, 2 blanks of indentation and 6 for the text make
  // 18, with the outer blanks trimmed away.
  const ExportQuality chinese = judgeExport("  \n# 标题\n\n  正文  \n", "content_asset");
  EXPECT_EQ(chinese.lineCount, 2);
  EXPECT_EQ(chinese.byteCount, static_cast<int64_t>(std::string("# 标题\n\n  正文").size()));
}

// Works on a sandbox directory named sb inside a temporary one. Nothing is created before a test
// calls put or makes the directory itself, and summary() starts afresh on each call, so a test can
// overwrite an index file and ask again.
class ConnectorSummaryTest : public ::testing::Test {
 protected:
  std::filesystem::path exportDir() const { return dir.path() / "sb" / "connector_exports" / "content_assets"; }
  void put(const std::string& name, const std::string& content) const {
    dir.write(std::filesystem::path("sb") / "connector_exports" / "content_assets" / name, content);
  }
  ConnectorSummary summary() const { return connectorDashboardSummary((dir.path() / "sb").string()); }

  orbilune::testing::TempDir dir;
};

TEST_F(ConnectorSummaryTest, WithoutASandboxDirectoryEverythingIsEmpty) {
  // A blank sandbox counts as none: the paths must stay empty, not turn into a path relative to
  // the working directory.
  for (const std::string sandbox : {"", "  "}) {
    const ConnectorSummary s = connectorDashboardSummary(sandbox);
    EXPECT_EQ(s.ExportDirectory, "");
    EXPECT_EQ(s.IndexFilePath, "");
    EXPECT_EQ(s.ReportIndexFilePath, "");
    EXPECT_FALSE(s.ExportDirectoryExists || s.IndexFileExists || s.ReportIndexFileExists || s.LatestFileExists ||
                 s.Ready);
    // The type has a default even when there is no export to describe.
    EXPECT_EQ(s.LatestExportType, "content_asset");
  }
  // An untrimmed directory is joined as it is.
  EXPECT_EQ(connectorDashboardSummary(" sb ").ExportDirectory, " sb /connector_exports/content_assets");
}

TEST_F(ConnectorSummaryTest, AReportNotOlderThanTheNewestExportWinsTypedAsAReport) {
  // 12 lines and 300 bytes with both heading marks satisfy a content asset and a report alike, so
  // which file wins cannot change Ready.
  const std::string body = exportOf(12, 300, "# r\n## s");
  put("a.md", body);
  put("r.md", body);
  const std::string a = (exportDir() / "a.md").string();
  const std::string r = (exportDir() / "r.md").string();
  put("exports_index.json", R"([{"file_path":")" + a + R"(","exported_at":"2024-05-01T10:00:00Z"}])");

  // Both records carry the same time, and the report wins the tie. It names no type, so it is
  // shown as delivery_report.
  put("delivery_reports_index.json", R"([{"file_path":")" + r + R"(","exported_at":"2024-05-01T10:00:00Z"}])");
  ConnectorSummary s = summary();
  EXPECT_EQ(s.LatestFilePath, r);
  EXPECT_EQ(s.LatestExportType, "delivery_report");
  EXPECT_EQ(s.RecentExports, 1);
  EXPECT_EQ(s.RecentDeliveryReports, 1);
  EXPECT_TRUE(s.Ready);

  // A type given in the report index takes the place of the default, trimmed.
  put("delivery_reports_index.json",
      R"([{"file_path":")" + r + R"(","exported_at":"2024-05-01T10:00:00Z","export_type":" custom "}])");
  EXPECT_EQ(summary().LatestExportType, "custom");

  // One second older is enough for the report to lose, and the type and time shown are then those
  // of the export.
  put("delivery_reports_index.json", R"([{"file_path":")" + r + R"(","exported_at":"2024-05-01T09:59:59Z"}])");
  s = summary();
  EXPECT_EQ(s.LatestFilePath, a);
  EXPECT_EQ(s.LatestExportType, "content_asset");
  EXPECT_EQ(s.LastExportAt, "2024-05-01T10:00:00Z");
}

TEST_F(ConnectorSummaryTest, FilesThatAreNotRegularOrTooLargeCountAsUnread) {
  std::filesystem::create_directories(exportDir());
  // Opening a FIFO for reading blocks until something writes to it, so a reader that opened the
  // index without checking what it is would hang this test.
  ASSERT_EQ(::mkfifo((exportDir() / "exports_index.json").c_str(), 0600), 0);
  put("big.md", "");
  // Resizing gives a file one byte over the limit without writing out its content.
  std::filesystem::resize_file(exportDir() / "big.md", kMaxEvidenceFileBytes + 1);
  put("delivery_reports_index.json",
      R"([{"file_path":")" + (exportDir() / "big.md").string() + R"(","exported_at":"t"}])");
  const ConnectorSummary s = summary();
  EXPECT_TRUE(s.ExportDirectoryExists);
  EXPECT_FALSE(s.IndexFileExists);
  EXPECT_FALSE(s.IndexFileReadable);
  EXPECT_TRUE(s.ReportIndexFileReadable);
  // The path still comes from the index, which was readable; only the file behind it counts as
  // absent, with no characters.
  EXPECT_EQ(s.LatestFilePath, (exportDir() / "big.md").string());
  EXPECT_FALSE(s.LatestFileExists);
  EXPECT_EQ(s.LatestFileCharacterCount, 0);

  put("delivery_reports_index.json", R"([{"file_path":")" + exportDir().string() + R"(","exported_at":"t"}])");
  EXPECT_FALSE(summary().LatestFileExists);  // a directory
}

class DashboardServiceTest : public workspace::model::testing::WorkspaceModelTest {
 protected:
  // Stores a record through the same database and clock the service uses. ASSERT_TRUE leaves only
  // this function, so after a failed insert the test itself runs on.
  template <class T>
  void add(const std::string& workspaceID, T rec) {
    auto made = repository::RecordStores(store.db, clock).of<T>().create(ctx, workspaceID, std::move(rec));
    ASSERT_TRUE(made) << made.error().message();
  }

  // The initializer uses members of the base class, which are constructed before this one.
  DashboardService service{{.counts = repos.dashboard,
                            .records = std::make_shared<const repository::RecordStores>(store.db, clock),
                            .runtime = runtime,
                            .clock = clock}};
};

TEST_F(DashboardServiceTest, CountsAreTheWorkspacesOwnAndPlaybooksAreReadyWithOneRun) {
  const DashboardSummary empty = service.dashboard(ctx, "ws-1");
  for (int64_t n : {empty.Brands, empty.ContentPlans, empty.ContentAssets, empty.Leads, empty.AgentRoles,
                    empty.Playbooks, empty.PlaybookRuns, empty.Lead.Total}) {
    EXPECT_EQ(n, 0);
  }
  EXPECT_FALSE(empty.Playbook.DeliveryReady);
  EXPECT_FALSE(empty.Lead.DeliveryReady);

  add("ws-1", orbilune::model::Playbook{.Name = "p", .Steps = "s"});
  // A run in another workspace, naming the same playbook ID, must not make this one ready; the
  // check right after it fails if the count ignores the workspace.
  add("ws-2", orbilune::model::PlaybookRun{.PlaybookID = "p"});
  EXPECT_FALSE(service.dashboard(ctx, "ws-1").Playbook.DeliveryReady);
  add("ws-1", orbilune::model::PlaybookRun{.PlaybookID = "p"});
  add("ws-1", lead("won"));
  const DashboardSummary d = service.dashboard(ctx, "ws-1");
  EXPECT_EQ(d.Playbooks, 1);
  EXPECT_EQ(d.PlaybookRuns, 1);
  EXPECT_TRUE(d.Playbook.DeliveryReady);
  EXPECT_EQ(d.Leads, 1);
  EXPECT_TRUE(d.Lead.DeliveryReady);
}

TEST_F(DashboardServiceTest, AFailedReadGivesZerosAndTheLeadReadError) {
  // The lead is stored before the table goes, so the zeros below come from the failed read and not
  // from an empty workspace. The dashboard still returns a summary, and ReadError tells the two
  // cases apart for leads.
  add("ws-1", lead("won"));
  store.exec("DROP TABLE leads");
  store.exec("DROP TABLE brands");
  const DashboardSummary d = service.dashboard(ctx, "ws-1");
  EXPECT_EQ(d.Leads, 0);
  EXPECT_EQ(d.Brands, 0);
  EXPECT_TRUE(d.Lead.ReadError);
  EXPECT_EQ(d.Lead.Total, 0);
  EXPECT_FALSE(d.Lead.DeliveryReady);
}

TEST_F(DashboardServiceTest, AnalyticsAddUpEveryReadingOfTheWorkspace) {
  add("ws-1", orbilune::model::ContentMetric{.AssetID = "a",
                                             .Views = 150,
                                             .Likes = 1,
                                             .Comments = 2,
                                             .Saves = 3,
                                             .Shares = 4,
                                             .Leads = 6,
                                             .RecordedAt = utcAt(kNow)});
  // The negative like is added as it is: 1 + 2 + 3 + 4 - 1 makes the 9 engagements. Views are 150
  // + 50 = 200 and leads 6 + 4 = 10, hence the rate of 0.05; the 1000 views of ws-2 would pull it
  // below 0.01.
  add("ws-1",
      orbilune::model::ContentMetric{.AssetID = "a", .Views = 50, .Likes = -1, .Leads = 4, .RecordedAt = utcAt(kNow)});
  add("ws-2", orbilune::model::ContentMetric{.AssetID = "b", .Views = 1000, .Leads = 1, .RecordedAt = utcAt(kNow)});
  auto a = service.contentAnalytics(ctx, "ws-1");
  ASSERT_TRUE(a) << a.error().message();
  EXPECT_EQ(a->Views, 200);
  EXPECT_EQ(a->Engagements, 9);
  EXPECT_EQ(a->Leads, 10);
  EXPECT_DOUBLE_EQ(a->ConversionRate, 0.05);
  // A workspace without readings is a success with zeros, not an error.
  auto none = service.contentAnalytics(ctx, "ws-3");
  ASSERT_TRUE(none);
  EXPECT_EQ(none->Views, 0);
  EXPECT_EQ(none->ConversionRate, 0);
}

}  // namespace
}  // namespace orbilune::service::workspace::delivery
