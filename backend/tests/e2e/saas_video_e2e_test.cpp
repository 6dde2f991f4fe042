// The video routes through the real binary: the skill catalog and the
// download sources, the video factory with its refusals, and the video
// tasks with their stage reviews rolling up into the publish job.

#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include <string>
#include <thread>
#include <vector>

#include "tests/e2e/workspace_server.h"

namespace orbilune::testing {
namespace {

using nlohmann::json;

// The order is that of the workflow. Tests use the position in this list, so 2 is the storyboard,
// 6 the music, 7 the compose step and 8 the final review; the stages in a reply count from 1.
const std::vector<std::string> kStages{"topic",     "script", "storyboard", "materials", "voiceover",
                                       "subtitles", "music",  "compose",    "review"};

class VideoServer : public SignedInServer {
 public:
  // A factory run of ws-1 from body; the result.
  json factory(const json& body) {
    // A failed run is recorded but does not stop the test, since a function that returns a value
    // cannot use the fatal ASSERT macros.
    const ProbeReply r = post("social-ops/video-factory", body.dump());
    EXPECT_EQ(r.status, 201) << r.body;
    return data(r);
  }
  // The stage goes into the path as it is, without encoding, so a test can pass "%20" to send a
  // blank stage.
  ProbeReply review(const std::string& job, const std::string& stage, const std::string& body) const {
    return post("video-tasks/" + job + "/stages/" + stage + "/review", body);
  }
  // Reads the stored value and not the one in a reply. The name is put into the SQL text as a
  // column, and at(0) throws if there is no asset with this id.
  std::string assetColumn(const std::string& id, const std::string& name) const {
    return column("SELECT " + name + " FROM content_assets WHERE id = '" + id + "'").at(0);
  }
};

TEST(VideoE2E, CatalogAndDownloadSources) {
  SignedInServer s;
  ASSERT_TRUE(s.started);
  const json catalog = data(s.get("social-ops/video-skill-catalog"));
  EXPECT_EQ(catalog.value("version", ""), "2026-05");
  const json sources = data(s.get("social-ops/dependency-download-sources"));
  EXPECT_EQ(sources["policy"].value("preferred", ""), "auto") << sources.dump();
  EXPECT_EQ(sources["policy"].value("cache_dir", ""), "./downloads") << sources.dump();
  // Sent without a token, the catalog request is refused, so even this fixed content needs a
  // signed-in member.
  EXPECT_EQ(s.probe().get(SignedInServer::path("ws-1", "social-ops/video-skill-catalog")).status, 401);
}

TEST(VideoE2E, FactoryRefusals) {
  VideoServer s;
  ASSERT_TRUE(s.started);
  struct Case {
    const char* body;
    int status;
    const char* error;
  };
  // A blank trend_id counts as missing. One that is given must exist even when there is a topic
  // too: the fourth row has both and still gets 404.
  for (const Case& c : std::vector<Case>{{"{}", 400, "topic or trend_id is required"},
                                         {"", 400, "topic or trend_id is required"},
                                         {R"({"trend_id":"  "})", 400, "topic or trend_id is required"},
                                         {R"({"topic":"x","trend_id":"nope"})", 404, "trend item not found"},
                                         {R"({"topic":"x","scheduled_at":"2026-05-01 16:00:00"})", 400,
                                          "scheduled_at must be RFC3339"},
                                         {R"({"topic":7})", 400, "invalid request body"}}) {
    const ProbeReply r = s.post("social-ops/video-factory", c.body);
    EXPECT_EQ(r.status, c.status) << c.body;
    EXPECT_EQ(errorOf(r), c.error) << c.body;
  }
  // The brand is resolved before the topic is looked at: the workspace had
  // none, so the default brand now stands, and nothing else.
  EXPECT_EQ(s.column("SELECT name FROM brands"), std::vector<std::string>{"Default Social Brand"});
  // The refusals for the time and for the unknown trend come before anything is stored, so the
  // three tables are still empty.
  for (const char* table : {"content_plans", "content_assets", "publish_jobs"}) {
    EXPECT_EQ(s.count(std::string("SELECT COUNT(*) FROM ") + table), 0) << table;
  }

  // Another workspace's brand is not found in this one.
  const std::string token(64, 'b');
  seedSignedInMember(s.seed(), {.userID = "user-2", .workspaceID = "ws-2", .token = token});
  const json foreign = data(s.probe().post(SignedInServer::path("ws-2", "brands"), R"({"name":"Other"})", bearer(token)));
  const ProbeReply r =
      s.post("social-ops/video-factory", json{{"topic", "x"}, {"brand_id", foreign.value("id", "")}}.dump());
  EXPECT_EQ(r.status, 500) << r.body;
  // No plan is made with a brand from outside the workspace.
  EXPECT_EQ(s.count("SELECT COUNT(*) FROM content_plans"), 0);
}

TEST(VideoE2E, FactoryFromATopic) {
  VideoServer s;
  ASSERT_TRUE(s.started);
  // The topic has outer blanks, an ampersand and quotes, to follow trimming and escaping through
  // the title, the prompts, the tags and the stored JSON. The batch count of 9 is above the limit
  // and comes back as 5.
  const json d = s.factory({{"topic", " A&B \"x\" "}, {"duration_seconds", 10}, {"batch_count", 9}});
  EXPECT_TRUE(d["trend"].is_null());
  EXPECT_EQ(d["plan"].value("title", ""), "Integrated video production: A&B \"x\"");
  EXPECT_EQ(d["plan"].value("source", ""), "video_factory");
  EXPECT_EQ(d["plan"].value("content_type", ""), "short_video");
  const json& bp = d["video_factory"];
  EXPECT_EQ(bp.value("batch_count", 0), 5);
  EXPECT_EQ(bp.value("duration_seconds", 0), 10);
  EXPECT_EQ(bp.value("platform", ""), "douyin");
  // Without a trend the blueprint still has a trend object, holding nothing but its source, while
  // the trend of the reply itself is null.
  EXPECT_EQ(bp["trend"], json({{"source", "manual_topic"}}));
  ASSERT_EQ(bp["workflow"].size(), 9u);
  // Entry 2 of the workflow is the storyboard. Its shots share out the requested length: 10
  // seconds become a shot of 3 and one of 7.
  const json& shots = bp["workflow"][2]["output"];
  ASSERT_EQ(shots.size(), 2u);
  EXPECT_EQ(shots[0].value("duration", 0), 3);
  EXPECT_EQ(shots[1].value("duration", 0), 7);
  // The prompt puts the topic in quotes, so the quotes inside it appear with a backslash in front.
  EXPECT_EQ(shots[0].value("visual_prompt", ""),
            "douyin short-video shot 1 around \"A&B \\\"x\\\"\": realistic clean scene with clear information hierarchy");
  const std::string generated = bp.value("generated_at", "");
  // A time in whole seconds such as 2026-05-01T16:00:00Z has 20 characters, so this rules out
  // fractions and a numeric offset.
  EXPECT_EQ(generated.size(), 20u) << generated;
  EXPECT_EQ(generated.back(), 'Z');
  EXPECT_EQ(d.value("requires_adapter", false), true);
  EXPECT_EQ(d["video_skill_plan"].value("content_type", ""), "short_video") << d["video_skill_plan"].dump();

  const json& asset = d["asset"];
  const json& job = d["job"];
  const std::string body = s.assetColumn(asset.value("id", ""), "body");
  // The stored text writes the ampersand as a Unicode escape and is indented by two blanks. Those
  // two checks are about the text; parsing it must give the same blueprint as the reply.
  EXPECT_NE(body.find("\\u0026"), std::string::npos);
  EXPECT_EQ(body.rfind("{\n  \"adapter_slots\": [\n", 0), 0u) << body.substr(0, 60);
  EXPECT_EQ(json::parse(body), bp);
  // Blanks inside the topic are dropped to make it one tag, but the ampersand and the quotes stay.
  EXPECT_EQ(asset.value("tags", ""), "#A&B\"x\" #douyin #shortvideo");
  // There is no media file yet, so the path is a placeholder that carries the id of the asset.
  EXPECT_EQ(job.value("media_path", ""), "pending://video-factory/" + asset.value("id", ""));
  EXPECT_EQ(job.value("content_type", ""), "short_video");
  EXPECT_EQ(job.value("review_status", ""), "pending_review");
  const std::string package = job.value("manual_package", "");
  const std::string head = "\n\n一体化视频流水线蓝图\n{";
  ASSERT_NE(package.find(head), std::string::npos);
  // The heading text ends in the opening brace, which is already the first character of the
  // blueprint. Going back by one keeps it, and the rest of the package must then equal the stored
  // body.
  EXPECT_EQ(package.substr(package.find(head) + head.size() - 1), body);
  EXPECT_NE(package.find("Media path: pending://video-factory/"), std::string::npos);
}

TEST(VideoE2E, FactoryFromATrend) {
  VideoServer s;
  ASSERT_TRUE(s.started);
  const json trend = data(s.post("trends", R"({"platform":"xhs","keyword":"spring sale","title":"Sale",)"
                                           R"("category":"home retail","heat_score":70})"));
  // The routes refuse an empty title; an imported trend can still lack one.
  ASSERT_TRUE(s.seed().exec("UPDATE trend_items SET title = ''"));
  const json d = s.factory({{"trend_id", trend.value("id", "")}});
  // With an empty title the keyword takes its place.
  EXPECT_EQ(d["plan"].value("title", ""), "Integrated video production: spring sale");
  EXPECT_EQ(d["trend"].value("status", ""), "video_factory_ready");
  EXPECT_EQ(s.column("SELECT status FROM trend_items").at(0), "video_factory_ready");
  // The category becomes a fourth tag after the fixed ones, and both it and the keyword lose their
  // inner blanks.
  EXPECT_EQ(d["asset"].value("tags", ""), "#springsale #xhs #shortvideo #homeretail");
  EXPECT_EQ(d["video_factory"]["trend"].value("heat_score", 0), 70);
  // No duration was requested, and the default one is split into six shots.
  EXPECT_EQ(d["video_factory"]["workflow"][2]["output"].size(), 6u);
}

TEST(VideoE2E, TaskListDetailAndRefusals) {
  VideoServer s;
  ASSERT_TRUE(s.started);
  const std::string id = s.factory({{"topic", "t"}})["job"].value("id", "");
  // This job is not a video, so the list leaves it out and its detail and review answer 404. The
  // next one is a video but has no asset, so it is listed with no stages.
  const json post = data(s.post("publish-jobs", R"({"platform":"douyin"})"));
  const json bare = data(s.post("publish-jobs", R"({"platform":"douyin","content_type":"video"})"));

  const json list = data(s.get("video-tasks"));
  ASSERT_EQ(list.size(), 2u) << list.dump();
  // The newest job comes first: the bare one was made after the factory's.
  EXPECT_EQ(list[0].value("id", ""), bare.value("id", ""));
  // The defaults in these reads, such as -1 and "x", differ from the expected values, so a missing
  // field fails instead of passing as zero or empty.
  EXPECT_EQ(list[0].value("stage_count", -1), 0);
  EXPECT_EQ(list[0].value("topic", "x"), "");
  EXPECT_EQ(list[1].value("id", ""), id);
  EXPECT_EQ(list[1].value("stage_count", 0), 9);
  EXPECT_EQ(list[1].value("approved_count", -1), 0);
  EXPECT_EQ(list[1].value("progress", -1), 0);
  EXPECT_EQ(list[1].value("topic", ""), "t");

  const json detail = data(s.get("video-tasks/" + id));
  ASSERT_EQ(detail["stages"].size(), 9u);
  for (std::size_t i = 0; i < 9; ++i) {
    const json& e = detail["stages"][i];
    EXPECT_EQ(e.value("stage", ""), kStages[i]);
    EXPECT_EQ(e.value("index", 0), static_cast<int>(i) + 1);
    EXPECT_EQ(e.value("review_status", ""), "pending");
    EXPECT_EQ(e.value("review_note", "x"), "");
    EXPECT_EQ(e.value("reviewed_at", "x"), "");
  }
  EXPECT_EQ(detail["stages"][0].value("status", ""), "ready");
  // Composing depends on an adapter and starts in a waiting state, whereas the topic is ready at
  // once; the review status is pending for both.
  EXPECT_EQ(detail["stages"][7].value("status", ""), "pending_adapter");
  EXPECT_EQ(detail["stages"][0].value("label", ""), "Topic confirmation");

  // A job without an asset opens but cannot be reviewed.
  EXPECT_EQ(data(s.get("video-tasks/" + bare.value("id", "")))["stages"], json::array());
  struct Case {
    std::string job, stage, body;
    int status;
    const char* error;
  };
  // Stage names and status values are matched with their case, so "Topic" and "Approved" are
  // refused. The "%20" is decoded to a blank and counts as no stage. The first three rows fail on
  // the job although their stage and body are fine.
  for (const Case& c : std::vector<Case>{{bare.value("id", ""), "topic", "{}", 404, "video task not found"},
                                         {post.value("id", ""), "topic", "{}", 404, "video task not found"},
                                         {"nope", "topic", "{}", 404, "video task not found"},
                                         {id, "Topic", "{}", 404, "video task stage not found"},
                                         {id, "%20", "{}", 400, "stage is required"},
                                         {id, "topic", R"({"status":"Approved"})", 400,
                                          "status must be approved or changes_requested"},
                                         {id, "topic", R"({"status":7})", 400, "invalid request body"}}) {
    const ProbeReply r = s.review(c.job, c.stage, c.body);
    EXPECT_EQ(r.status, c.status) << c.stage << " " << c.body;
    EXPECT_EQ(errorOf(r), c.error) << c.stage << " " << c.body;
  }
  for (const std::string& job : {post.value("id", ""), std::string("nope")}) {
    const ProbeReply r = s.get("video-tasks/" + job);
    EXPECT_EQ(r.status, 404);
    EXPECT_EQ(errorOf(r), "video task not found");
  }
  // None of the refused reviews touched the job.
  EXPECT_EQ(s.column("SELECT review_status FROM publish_jobs WHERE id = '" + id + "'").at(0), "pending_review");
}

TEST(VideoE2E, StageReviewsRollUpIntoTheJob) {
  VideoServer s;
  ASSERT_TRUE(s.started);
  const json made = s.factory({{"topic", "t"}});
  const std::string id = made["job"].value("id", "");
  const std::string assetID = made["asset"].value("id", "");

  // An empty body is a review without a status, and that approves the stage.
  const ProbeReply first = s.review(id, "topic", "");
  ASSERT_EQ(first.status, 200) << first.body;
  const json d = data(first);
  EXPECT_EQ(d["stages"][0].value("review_status", ""), "approved");
  EXPECT_EQ(d["stages"][0].value("status", ""), "approved");
  EXPECT_EQ(d["stages"][0].value("reviewed_at", "").size(), 20u);
  // Progress is the approved share in whole percent, rounded down: 1 of 9 is 11.1 and gives 11,
  // and 8 of 9 is 88.9 and gives 88 below.
  EXPECT_EQ(d["summary"].value("progress", -1), 11);
  // The asset's review column lists the stages by label, in workflow order; its start and its end
  // are checked.
  EXPECT_EQ(s.assetColumn(assetID, "review").rfind("Topic confirmation=approved; Script review=pending; ", 0), 0u);
  EXPECT_NE(s.assetColumn(assetID, "review").find("; Final review=pending"), std::string::npos);

  // The stages from script to compose are approved, which leaves just the final review open.
  // Blanks around the status and the note are trimmed.
  for (std::size_t i = 1; i < 8; ++i) {
    ASSERT_EQ(s.review(id, kStages[i], R"({"status":" approved ","note":"  ok  "})").status, 200) << kStages[i];
  }
  const json eight = data(s.get("video-tasks/" + id));
  EXPECT_EQ(eight["summary"].value("progress", -1), 88);
  EXPECT_EQ(eight["summary"].value("review_status", ""), "pending_review");
  EXPECT_EQ(eight["stages"][1].value("review_note", ""), "ok");

  // The ninth approval completes the set, and only now does the job become approved and ready to
  // publish.
  const json all = data(s.review(id, "review", "{}"));
  EXPECT_EQ(all["summary"].value("progress", -1), 100);
  EXPECT_EQ(all["job"].value("review_status", ""), "approved");
  EXPECT_EQ(all["job"].value("publish_status", ""), "ready");
  ASSERT_TRUE(all["job"].contains("approved_at"));
  // Kept to compare with after the next review. The table holds one job, so the query needs no id.
  const std::string approvedAt = s.column("SELECT approved_at FROM publish_jobs").at(0);

  // One stage sent back is enough to undo the job's approval, although the other eight are still
  // approved; the publish status falls back to draft.
  const json sentBack = data(s.review(id, "music", R"({"status":"changes_requested","note":"license"})"));
  EXPECT_EQ(sentBack["job"].value("review_status", ""), "changes_requested");
  EXPECT_EQ(sentBack["job"].value("publish_status", ""), "draft");
  EXPECT_EQ(sentBack["summary"].value("changes_count", 0), 1);
  EXPECT_EQ(sentBack["stages"][6].value("status", ""), "changes_requested");
  // The time of the earlier approval stays in the row, so approved_at alone does not say that a
  // job is approved now.
  EXPECT_EQ(s.column("SELECT approved_at FROM publish_jobs").at(0), approvedAt);

  // The package carries the blueprint as stored after the review.
  const std::string body = s.assetColumn(assetID, "body");
  const std::string package = s.column("SELECT manual_package FROM publish_jobs").at(0);
  // The package must end with the stored body, so a review has to rewrite both of them.
  EXPECT_EQ(package.substr(package.size() - body.size()), body);
  EXPECT_NE(body.find("\"review_note\": \"license\""), std::string::npos);

  // Submitting waits for approval.
  const ProbeReply submit = s.post("publish-jobs/" + id + "/submit", "");
  EXPECT_EQ(submit.status, 400);
  EXPECT_EQ(errorOf(submit), "publish job must be approved before submit");
}

// The nine reviews change one blueprint, stored in the body of a single asset. If two of them read
// the same state and both wrote it back, the later one would wipe out the other's approval and the
// count would be below 9.
TEST(VideoE2E, OverlappingReviewsOfDifferentStagesBothStay) {
  VideoServer s;
  ASSERT_TRUE(s.started);
  const std::string id = s.factory({{"topic", "t"}})["job"].value("id", "");
  std::vector<std::thread> reviewers;
  // Sized before the threads start, so each thread writes to its own element and the vector never
  // has to move.
  std::vector<int> statuses(kStages.size());
  for (std::size_t i = 0; i < kStages.size(); ++i) {
    // The index is captured by value because the loop changes it while the threads run. The rest
    // is captured by reference and outlives them, as they are joined below.
    reviewers.emplace_back([&, i] { statuses[i] = s.review(id, kStages[i], "{}").status; });
  }
  // The statuses may be read only after every thread has finished.
  for (auto& t : reviewers) t.join();
  for (std::size_t i = 0; i < kStages.size(); ++i) EXPECT_EQ(statuses[i], 200) << kStages[i];
  const json detail = data(s.get("video-tasks/" + id));
  EXPECT_EQ(detail["summary"].value("approved_count", 0), 9) << detail["summary"].dump();
  // Whichever review comes last must see the other eight approvals, or the job would not roll up
  // to approved.
  EXPECT_EQ(detail["job"].value("review_status", ""), "approved");
}

}  // namespace
}  // namespace orbilune::testing
