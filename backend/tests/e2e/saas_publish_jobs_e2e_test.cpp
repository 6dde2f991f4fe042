// The publish job routes through the real binary: creation with the manual
// publish package, patches, the approval before submit, and metrics reports
// with their content metric readings.

#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include <string>
#include <vector>

#include "tests/e2e/workspace_server.h"

namespace orbilune::testing {
namespace {

using nlohmann::json;

// The package of a job that was given nothing but a platform: the labels stay with empty values,
// and there is no line for a scheduled time. Tests compare it whole, so each blank line and the
// missing newline at the end count.
constexpr const char* kBarePackage =
    "OrbiLune 半自动发布包\nPlatform: douyin\nContent type: post\nBrand: \nTitle: \n\nCaption / body:\n\n\n"
    "用户审核确认\n- 发布前确认标题、封面、正文、标签和素材路径。\n- 确认账号和平台无误。\n- 用户审核通过后手动发布。";

// A manual submit must give this text twice, as the message beside the job and again inside the
// result.
constexpr const char* kConnectorMessage =
    "已生成发布包。请用户在平台发布页确认发布，完成后回到 OrbiLune 标记已发布并录入数据。";

class PublishJobServer : public SignedInServer {
 public:
  PublishJobServer() {
    // A constructor cannot report a failure to the test, so it stops before seeding a server that
    // is not up. Each test therefore asserts started before it sends anything.
    if (!started) return;
    seedSignedInMember(seed(), {.userID = "user-2", .workspaceID = "ws-2", .token = std::string(64, 'b')});
  }

  // A new job of ws-1 from body; its record.
  json create(const json& body) {
    // A fatal ASSERT needs a function returning void, so a failed creation is only recorded here
    // and the test runs on with whatever came back.
    const ProbeReply r = post("publish-jobs", body.dump());
    EXPECT_EQ(r.status, 201) << r.body;
    return data(r);
  }
  // The brand is made first because the asset's body carries its id. Each call adds another brand.
  std::string assetID(const std::string& title) {
    const json brand = data(post("brands", R"({"name":"Acme"})"));
    const ProbeReply r =
        post("content-assets", json{{"brand_id", brand.value("id", "")}, {"title", title}, {"body", "b"}}.dump());
    EXPECT_EQ(r.status, 201) << r.body;
    return data(r).value("id", "");
  }
  // Reads the stored value past the routes, so a test can compare an answer with the row behind
  // it. Both arguments go into the SQL as they are: pass a plain column name and an id without
  // quotes. This overload hides the base class's column, hence the qualified call.
  std::string column(const std::string& id, const std::string& name) {
    return SignedInServer::column("SELECT " + name + " FROM publish_jobs WHERE id = '" + id + "'").at(0);
  }
};

TEST(PublishJobsE2E, CreateFillsTheDefaultsAndTheBarePackage) {
  PublishJobServer s;
  ASSERT_TRUE(s.started);
  // An explicit null for scheduled_at must be accepted and treated as not sent.
  const json job = s.create({{"platform", "douyin"}, {"scheduled_at", nullptr}});
  EXPECT_EQ(job.value("content_type", ""), "post");
  EXPECT_EQ(job.value("review_status", ""), "pending_review");
  EXPECT_EQ(job.value("publish_status", ""), "draft");
  EXPECT_EQ(job.value("comment_sync_status", ""), "not_synced");
  EXPECT_EQ(job.value("manual_package", ""), kBarePackage);
  EXPECT_EQ(job.value("id", "").size(), 36u);
  // Unset times are left out of the record. A null value would fail here too, since contains() is
  // true for a key that holds null.
  for (const char* unset : {"scheduled_at", "approved_at", "published_at"}) EXPECT_FALSE(job.contains(unset)) << unset;
  // The row is checked as well, because a package built only for the answer would pass the
  // comparison above.
  EXPECT_EQ(s.column(job.value("id", ""), "manual_package"), kBarePackage);

  // Keys in the record's own order, from id to updated_at.
  const auto ordered = nlohmann::ordered_json::parse(s.post("publish-jobs", R"({"platform":"x"})").body)["data"];
  std::vector<std::string> keys;
  // nlohmann::json sorts its keys, so the order the server wrote is visible only through
  // ordered_json.
  for (const auto& [k, v] : ordered.items()) keys.push_back(k);
  ASSERT_FALSE(keys.empty());
  EXPECT_EQ(keys.front(), "id");
  EXPECT_EQ(keys[1], "workspace_id");
  EXPECT_EQ(keys.back(), "updated_at");
}

TEST(PublishJobsE2E, RefusalsOfTheGateAndTheBody) {
  PublishJobServer s;
  ASSERT_TRUE(s.started);
  const ProbeReply anonymous = s.probe().post(SignedInServer::path("ws-1", "publish-jobs"), R"({"platform":"x"})");
  EXPECT_EQ(anonymous.status, 401);
  EXPECT_EQ(body(anonymous), json::parse(R"({"message":"authentication required"})"));
  // A valid token for the wrong workspace gives 403, while no token at all gives 401 above.
  const ProbeReply stranger =
      s.probe().post(SignedInServer::path("ws-2", "publish-jobs"), R"({"platform":"x"})", bearer(s.owner.token));
  EXPECT_EQ(stranger.status, 403);
  EXPECT_EQ(body(stranger), json::parse(R"({"message":"workspace access denied"})"));

  struct Case {
    const char* body;
    const char* error;
  };
  // An empty body acts like {} and gets as far as the platform check, while a wrong type or a
  // non-object is refused as a body. Both refused times lack a zone offset; the second has the T,
  // so the offset is all it misses.
  for (const Case& c : std::vector<Case>{{"{}", "platform is required"},
                                         {"", "platform is required"},
                                         {R"({"platform":""})", "platform is required"},
                                         {R"({"platform":7})", "invalid request body"},
                                         {"[1]", "invalid request body"},
                                         {R"({"platform":"douyin","scheduled_at":"2026-05-01 16:00:00"})",
                                          "scheduled_at must be RFC3339"},
                                         {R"({"platform":"douyin","scheduled_at":"2026-05-01T16:00:00"})",
                                          "scheduled_at must be RFC3339"}}) {
    const ProbeReply r = s.post("publish-jobs", c.body);
    EXPECT_EQ(r.status, 400) << c.body;
    EXPECT_EQ(errorOf(r), c.error) << c.body;
  }
  // Counts the whole table, so it also covers the 401 and 403 requests above.
  EXPECT_EQ(s.count("SELECT COUNT(*) FROM publish_jobs"), 0);

  // The empty patch is a well-formed body, so the 404 can only come from the unknown id.
  const ProbeReply missing = s.patch("publish-jobs/nope", "{}");
  EXPECT_EQ(missing.status, 404);
  EXPECT_EQ(errorOf(missing), "publish job not found");
  EXPECT_EQ(s.post("publish-jobs/nope/submit", "").status, 404);
  EXPECT_EQ(s.post("publish-jobs/nope/metrics", "{}").status, 404);
}

TEST(PublishJobsE2E, ScheduledTimeIsWrittenInUTCInThePackage) {
  PublishJobServer s;
  ASSERT_TRUE(s.started);
  // Both name one instant: 16:00 at +08:00 is 08:00 UTC, and the zero fraction of the second is
  // dropped in the package.
  for (const char* at : {"2026-05-01T16:00:00+08:00", "2026-05-01T08:00:00.000Z"}) {
    const json job = s.create({{"platform", "douyin"}, {"scheduled_at", at}});
    // The needle runs from the preceding newline to the caption heading, so it fixes the place of
    // the line as well as its text.
    EXPECT_NE(job.value("manual_package", "").find("\nScheduled at: 2026-05-01T08:00:00Z\n\nCaption / body:"),
              std::string::npos)
        << at << ": " << job.value("manual_package", "");
    EXPECT_TRUE(job.contains("scheduled_at")) << at;
  }
}

TEST(PublishJobsE2E, ApprovalThenSubmitWithAndWithoutAPostId) {
  PublishJobServer s;
  ASSERT_TRUE(s.started);
  const std::string id = s.create({{"platform", "douyin"}}).value("id", "");

  const ProbeReply early = s.post("publish-jobs/" + id + "/submit", "");
  EXPECT_EQ(early.status, 400);
  EXPECT_EQ(errorOf(early), "publish job must be approved before submit");
  // A refused submit must leave the status as it was.
  EXPECT_EQ(s.column(id, "publish_status"), "draft");

  const json approved = data(s.patch("publish-jobs/" + id, R"({"review_status":"approved"})"));
  ASSERT_TRUE(approved.contains("approved_at")) << approved.dump();
  // Taken before the second approval, which must keep the first stamp both in the answer and in
  // the row.
  const std::string stamped = s.column(id, "approved_at");
  const json again = data(s.patch("publish-jobs/" + id, R"({"review_status":"approved"})"));
  EXPECT_EQ(again.value("approved_at", ""), approved.value("approved_at", ""));
  EXPECT_EQ(s.column(id, "approved_at"), stamped);

  // Without a post id an approved job goes to needs_manual, and the result hands back the package
  // for publishing by hand.
  const ProbeReply manual = s.post("publish-jobs/" + id + "/submit", "{}");
  ASSERT_EQ(manual.status, 200) << manual.body;
  const json d = data(manual);
  EXPECT_EQ(d["job"].value("publish_status", ""), "needs_manual");
  EXPECT_EQ(d.value("message", ""), kConnectorMessage);
  // Compared as a whole object, so an added key fails as much as a changed one. The braces become
  // an object because each inner pair starts with a string.
  EXPECT_EQ(d["result"], json({{"status", "needs_manual"},
                               {"external_publish_id", ""},
                               {"manual_package", kBarePackage},
                               {"message", kConnectorMessage}}));
  EXPECT_EQ(s.column(id, "publish_status"), "needs_manual");

  // The same job is submitted again from needs_manual. This time the post id makes it submitted,
  // and the id is stored.
  const json posted = data(s.post("publish-jobs/" + id + "/submit", R"({"external_publish_id":"x1"})"));
  EXPECT_EQ(posted["job"].value("publish_status", ""), "submitted");
  EXPECT_EQ(posted["job"].value("external_publish_id", ""), "x1");
  EXPECT_EQ(posted["result"].value("status", ""), "submitted");
  EXPECT_EQ(s.column(id, "external_publish_id"), "x1");
}

TEST(PublishJobsE2E, PatchClearsTheLastErrorUnlessSentAndKeepsWhatIsNotSent) {
  PublishJobServer s;
  ASSERT_TRUE(s.started);
  const std::string id = s.create({{"platform", "douyin"}, {"title", "Keep me"}}).value("id", "");
  // Sets both last_error and tags. The next patch sends neither, and only last_error may be
  // emptied by that.
  const json failed = data(s.patch("publish-jobs/" + id, R"({"last_error":"upload failed","tags":"#a"})"));
  EXPECT_EQ(failed.value("last_error", ""), "upload failed");

  // A null title counts as not sent, so the old one stays.
  const json patched = data(s.patch("publish-jobs/" + id, R"({"title":null,"caption":"c","scheduled_at":null})"));
  EXPECT_EQ(patched.value("title", ""), "Keep me");
  EXPECT_EQ(patched.value("tags", ""), "#a");
  EXPECT_EQ(patched.value("caption", ""), "c");
  // The default differs from the expected empty string, so a missing key cannot pass for a cleared
  // one.
  EXPECT_EQ(patched.value("last_error", "<absent>"), "");
  EXPECT_EQ(s.column(id, "last_error"), "");
  EXPECT_EQ(s.column(id, "title"), "Keep me");
}

TEST(PublishJobsE2E, MetricsReplaceTheSnapshotAndReadTheAssetsMetrics) {
  PublishJobServer s;
  ASSERT_TRUE(s.started);
  const std::string asset = s.assetID("Clip");
  const std::string withAsset = s.create({{"platform", "douyin"}, {"asset_id", asset}}).value("id", "");
  // This job has no asset, so its report has nothing to attach a content metric to.
  const std::string bare = s.create({{"platform", "xhs"}}).value("id", "");

  const ProbeReply r = s.post("publish-jobs/" + withAsset + "/metrics", R"({"views":10,"likes":2,"comments":3})");
  ASSERT_EQ(r.status, 200) << r.body;
  const json d = data(r);
  // Compared as text: keys in alphabetical order, no spaces, and 0 for each count the report did
  // not send.
  constexpr const char* kSnapshot = R"({"comments":3,"leads":0,"likes":2,"saves":0,"shares":0,"views":10})";
  EXPECT_EQ(d["job"].value("metrics_snapshot", ""), kSnapshot);
  EXPECT_EQ(s.column(withAsset, "metrics_snapshot"), kSnapshot);
  EXPECT_EQ(d["metric"].value("asset_id", ""), asset);
  EXPECT_EQ(d["metric"].value("platform", ""), "douyin");
  const json readings = data(s.get("content-metrics"));
  ASSERT_EQ(readings.size(), 1u) << readings.dump();
  EXPECT_EQ(readings[0].value("asset_id", ""), asset);
  EXPECT_EQ(readings[0].value("views", 0), 10);
  EXPECT_EQ(readings[0].value("comments", 0), 3);

  // A negative count is kept as sent, and a null recorded_at is accepted like a missing one.
  const json none = data(s.post("publish-jobs/" + bare + "/metrics", R"({"views":-5,"recorded_at":null})"));
  // contains() has to come first, because operator[] on a const json must not be given a missing
  // key.
  EXPECT_TRUE(none.contains("metric") && none["metric"].is_null()) << none.dump();
  EXPECT_EQ(none["job"].value("metrics_snapshot", ""),
            R"({"comments":0,"leads":0,"likes":0,"saves":0,"shares":0,"views":-5})");
  // Still the one reading of the first job; the report without an asset added none.
  EXPECT_EQ(s.count("SELECT COUNT(*) FROM content_metrics"), 1);

  const ProbeReply late = s.post("publish-jobs/" + withAsset + "/metrics", R"({"views":1,"recorded_at":"yesterday"})");
  EXPECT_EQ(late.status, 400);
  EXPECT_EQ(errorOf(late), "recorded_at must be RFC3339");
  // The refused report carried views 1, so an unchanged snapshot shows that the time is checked
  // before anything is written.
  EXPECT_EQ(s.column(withAsset, "metrics_snapshot"), kSnapshot);
  EXPECT_EQ(s.post("publish-jobs/" + withAsset + "/metrics", R"({"views":1.5})").status, 400);
}

TEST(PublishJobsE2E, ListFiltersByStatusNewestFirst) {
  PublishJobServer s;
  ASSERT_TRUE(s.started);
  std::vector<std::string> ids;
  // The draft is second, so the filter has to drop a job from the middle: ids 0, 2 and 3 remain
  // and come back as 3, 2, 0.
  for (const char* status : {"needs_manual", "draft", "needs_manual", "needs_manual"}) {
    ids.push_back(s.create({{"platform", "douyin"}, {"publish_status", status}}).value("id", ""));
  }
  // Made within one second: the later insert comes first.
  const json listed = data(s.get("publish-jobs?publish_status=needs_manual"));
  std::vector<std::string> got;
  for (const json& j : listed) got.push_back(j.value("id", ""));
  EXPECT_EQ(got, (std::vector<std::string>{ids[3], ids[2], ids[0]}));
  EXPECT_EQ(data(s.get("publish-jobs")).size(), 4u);
  // The jobs were created without a review status and so wait as pending_review; none matches.
  EXPECT_EQ(data(s.get("publish-jobs?review_status=approved")).size(), 0u);
  EXPECT_EQ(s.probe().get(SignedInServer::path("ws-2", "publish-jobs"), bearer(s.owner.token)).status, 403);
}

}  // namespace
}  // namespace orbilune::testing
