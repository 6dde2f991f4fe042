/*
 * Checks the video blueprint from its parts to the review state read back from it. Small builders
 * produce shots, subtitles and tags, and the blueprint itself is a JSON object that survives being
 * written as text and decoded again. Its workflow list is then read into stages, whose review
 * values give the progress and the roll-up to a review and publish status. Reading is lenient:
 * bodies that are not objects and entries of the wrong kind give empty or default results.
 */
#include "internal/service/workspace/delivery/video_blueprint.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace orbilune::service::workspace::delivery {
namespace {

using Json = nlohmann::json;

std::vector<int64_t> durations(const Json& shots) {
  std::vector<int64_t> out;
  for (const Json& s : shots) out.push_back(s["duration"].get<int64_t>());
  return out;
}

TEST(VideoBlueprint, ShotsCoverTheDurationUpToTheTable) {
  struct Case {
    int64_t duration;
    std::vector<int64_t> want;
  };
  // The full table is 3 + 8 + 10 + 10 + 9 + 5 = 45 seconds, so 180 gives no more than 45. A
  // shorter duration cuts the last shot: 30 leaves 9 after 3 + 8 + 10. At 11 the first two shots
  // fit exactly and no shot of length zero follows.
  for (const Case& c : std::vector<Case>{{45, {3, 8, 10, 10, 9, 5}},
                                         {180, {3, 8, 10, 10, 9, 5}},
                                         {30, {3, 8, 10, 9}},
                                         {10, {3, 7}},
                                         {11, {3, 8}},
                                         {1, {1}}}) {
    EXPECT_EQ(durations(buildVideoFactoryShots("t", "douyin", c.duration)), c.want) << c.duration;
  }
  // Only a duration that reaches the sixth shot makes position 5 valid. The stored index starts at
  // 1, so it reads 6. The topic is quoted and escaped in the prompt, while the platform is
  // inserted as it is.
  const Json shot = buildVideoFactoryShots("say \"hi\"\n", "x y", 45)[5];
  EXPECT_EQ(shot["index"], 6);
  EXPECT_EQ(shot["narration_focus"], "interaction");
  EXPECT_EQ(shot["visual_prompt"],
            "x y short-video shot 6 around \"say \\\"hi\\\"\\n\": realistic clean scene with clear information "
            "hierarchy");
}

TEST(VideoBlueprint, SubtitlesKeepLineNumbersAcrossBlankLines) {
  // The second line is blank and is skipped but still numbered, so "B" keeps index 3. The carriage
  // return and the padding are trimmed from the texts.
  const Json subs = buildVideoFactorySubtitles("A\r\n  \n B \n");
  ASSERT_EQ(subs.size(), 2u);
  EXPECT_EQ(subs[0]["index"], 1);
  EXPECT_EQ(subs[0]["text"], "A");
  EXPECT_EQ(subs[1]["index"], 3);
  EXPECT_EQ(subs[1]["text"], "B");
  EXPECT_TRUE(buildVideoFactorySubtitles("").empty());
}

TEST(VideoBlueprint, TagsDropSpacesFromTopicAndCategoryOnly) {
  orbilune::model::TrendItem trend{.Category = "home retail"};
  // The platform keeps its space, while topic and category lose theirs.
  EXPECT_EQ(videoFactoryTags("a b", "my platform", &trend), "#ab #my platform #shortvideo #homeretail");
  trend.Category = "  ";
  EXPECT_EQ(videoFactoryTags("a", "douyin", &trend), "#a #douyin #shortvideo");
  // A null trend is accepted and gives the same tags as a blank category.
  EXPECT_EQ(videoFactoryTags("a", "douyin", nullptr), "#a #douyin #shortvideo");
}

TEST(VideoBlueprint, BlueprintDefaultsAndTextForm) {
  const orbilune::model::Brand brand{.ID = "b1", .Name = "Acme", .Audience = "parents"};
  // Built without a trend and without a language, voice or render mode, so the checks below see
  // the defaults for these.
  const Json bp = buildVideoFactoryBlueprint(
      nullptr, {.topic = "A&B", .platform = "douyin", .aspectRatio = "1:1", .durationSeconds = 45, .batchCount = 1},
      brand, "2026-05-01T08:00:00Z");
  EXPECT_EQ(bp["language"], "zh-CN");
  EXPECT_EQ(bp["trend"], Json({{"source", "manual_topic"}}));
  EXPECT_EQ(bp["brand"]["audience"], "parents");
  // Fatal because the steps below are addressed by position, which also fixes their order.
  ASSERT_EQ(bp["workflow"].size(), 9u);
  EXPECT_EQ(bp["workflow"][3]["mode"], "licensed_or_generated");
  EXPECT_EQ(bp["workflow"][3]["output"].size(), 6u);
  EXPECT_EQ(bp["workflow"][4]["voice"], "natural_female");
  EXPECT_EQ(bp["workflow"][7]["mode"], "storyboard_only");
  EXPECT_EQ(bp["workflow"][7]["output"]["resolution"], "1080x1920");
  EXPECT_EQ(bp["workflow"][7]["output"]["fps"], 30);
  // The brand's audience is worked into the text of this step.
  EXPECT_NE(bp["workflow"][1]["output"].get<std::string>().find("and parents through"), std::string::npos);
  EXPECT_EQ(bp["workflow"][5]["output"].size(), 3u);
  EXPECT_EQ(bp["adapter_slots"].size(), 5u);

  const std::string text = blueprintJsonText(bp);
  // The text is indented by two spaces with its keys sorted.
  EXPECT_EQ(text.rfind("{\n  \"adapter_slots\": [\n    {\n      \"candidate\": ", 0), 0u) << text.substr(0, 80);
  // The ampersand is written as an escape, and decoding turns it back, so the round trip below
  // still compares equal.
  EXPECT_NE(text.find("\"topic\": \"A\\u0026B\""), std::string::npos);
  EXPECT_EQ(decodeVideoFactoryBlueprint(text), bp);
  EXPECT_EQ(videoManualPackage("P", bp), "P\n\n一体化视频流水线蓝图\n" + text);
}

TEST(VideoBlueprint, DecodeGivesAnObjectOrNothing) {
  // Broken JSON and valid JSON that is not an object both give an empty object, so callers can
  // look up keys without checking first.
  for (const char* body : {"", "   ", "{", "[1,2]", "\"x\"", "null"}) {
    EXPECT_EQ(decodeVideoFactoryBlueprint(body), Json::object()) << body;
  }
  EXPECT_EQ(decodeVideoFactoryBlueprint(" {\"n\":12} ")["n"], 12);
}

TEST(VideoTaskStages, EntriesReadValuesAsText) {
  // The entry 7 is not an object and is skipped, but its position still counts, so "Custom" gets
  // index 3. The other entries each leave out or distort some fields to bring out the defaults.
  const Json bp = Json::parse(R"({"topic":12,"workflow":[
      {"stage":"topic","status":"ready","output":"t"},
      7,
      {"stage":"Custom","review_status":" approved ","review_note":null,"reviewed_at":"2026-05-01T08:00:00Z"},
      {"status":3.5}]})");
  const Json stages = videoTaskStages(bp);
  ASSERT_EQ(stages.size(), 3u);
  EXPECT_EQ(stages[0]["index"], 1);
  EXPECT_EQ(stages[0]["label"], "Topic confirmation");
  EXPECT_EQ(stages[0]["review_status"], "pending");
  EXPECT_EQ(stages[1]["index"], 3);
  // A stage without a known label shows its own name.
  EXPECT_EQ(stages[1]["label"], "Custom");
  EXPECT_EQ(stages[1]["status"], "pending");
  // The review status is trimmed. A missing one becomes "pending", as on the first stage.
  EXPECT_EQ(stages[1]["review_status"], "approved");
  EXPECT_EQ(stages[1]["review_note"], "");
  EXPECT_TRUE(stages[1]["output"].is_null());
  EXPECT_EQ(stages[2]["stage"], "");
  EXPECT_EQ(stages[2]["label"], "");
  EXPECT_EQ(stages[2]["status"], "3.5");
  // A workflow that is not an array counts as having no stages.
  EXPECT_TRUE(videoTaskStages(Json::parse(R"({"workflow":{}})")).empty());
  EXPECT_EQ(videoTaskReviewSummary(stages), "Topic confirmation=pending; Custom=approved; =pending");

  const orbilune::model::PublishJob job{.ID = "j", .Title = "", .ReviewStatus = "pending_review"};
  const VideoTaskSummary s = videoTaskSummary(bp, job, orbilune::model::ContentAsset{.Title = "asset title"});
  EXPECT_EQ(s.Topic, "12");
  // The job's title is empty, so the asset's title is used.
  EXPECT_EQ(s.Title, "asset title");
  EXPECT_EQ(s.StageCount, 3);
  EXPECT_EQ(s.ApprovedCount, 1);
  // One of three stages approved is 33.3 percent, reported as 33. With no stages the result is 0
  // rather than a division by zero.
  EXPECT_EQ(s.Progress, 33);
  EXPECT_EQ(videoTaskSummary(Json::object(), job, {}).Progress, 0);
}

TEST(VideoTaskStages, RollUp) {
  // Goes through videoTaskStages instead of building stages by hand, so the roll-up sees the same
  // defaults as a real blueprint.
  const auto stagesOf = [](std::vector<const char*> reviews) {
    Json bp = {{"workflow", Json::array()}};
    for (const char* r : reviews) bp["workflow"].push_back({{"stage", "s"}, {"review_status", r}});
    return videoTaskStages(bp);
  };
  struct Case {
    std::vector<const char*> reviews;
    const char* review;
    const char* publish;
  };
  // Only a list with every stage approved gives "ready". An empty list is not taken as fully
  // approved, and an empty review value holds the task at pending_review.
  for (const Case& c : std::vector<Case>{{{"approved", "approved"}, "approved", "ready"},
                                         {{"approved", "changes_requested"}, "changes_requested", "draft"},
                                         {{"approved", ""}, "pending_review", "draft"},
                                         {{}, "pending_review", "draft"}}) {
    const StageRollup r = rollUpVideoStages(stagesOf(c.reviews));
    EXPECT_EQ(r.reviewStatus, c.review);
    EXPECT_EQ(r.publishStatus, c.publish);
  }
}

}  // namespace
}  // namespace orbilune::service::workspace::delivery
