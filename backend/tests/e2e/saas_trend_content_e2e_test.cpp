// A trend turned into a content plan, or into a plan, a drafted asset and a
// publish job, through the real binary: with no usable model (the template
// draft) and with a loopback chat vendor.

#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include <string>
#include <vector>

#include "tests/e2e/workspace_server.h"

namespace orbilune::testing {
namespace {

using nlohmann::json;

// A new trend of ws-1; its id.
std::string putTrend(const SignedInServer& s) {
  // The summary has blanks at both ends; the plan goal checked below shows it trimmed, so that
  // check depends on this exact text.
  const ProbeReply r = s.post("trends", R"({"platform":"douyin","keyword":"spring sale","title":"Big sale",)"
                                        R"("category":"retail","summary":"  Shops cut prices  ","heat_score":88})");
  // The fatal ASSERT macros need a void function, so a failed post is only recorded here and the
  // calling test goes on with the id it got.
  EXPECT_EQ(r.status, 201) << r.body;
  return data(r).value("id", "");
}

// The refusals run first, so the zero count of plans after them shows that none left a row behind
// before the accepted request.
TEST(TrendContentE2E, CreatePlanRefusalsThenAPlanOfTheTrend) {
  SignedInServer s;
  ASSERT_TRUE(s.started);
  const std::string trend = putTrend(s);
  const std::string route = "trends/" + trend + "/create-plan";

  struct Case {
    std::string path;
    const char* body;
    int status;
    const char* error;
  };
  // The rows also fix the order of the checks: an unknown trend without a brand gives 400 for the
  // brand, and only with a brand does the missing trend give 404. An empty body is treated like
  // "{}", a time without a zone is refused, and a brand_id of the wrong type fails as a body
  // error.
  for (const Case& c : std::vector<Case>{
           {route, "{}", 400, "brand_id is required"},
           {route, "", 400, "brand_id is required"},
           {"trends/nope/create-plan", "{}", 400, "brand_id is required"},
           {"trends/nope/create-plan", R"({"brand_id":"b"})", 404, "trend item not found"},
           {route, R"({"brand_id":"b","scheduled_at":"2026-05-01T16:00:00"})", 400, "scheduled_at must be RFC3339"},
           {route, R"({"brand_id":7})", 400, "invalid request body"}}) {
    const ProbeReply r = s.post(c.path, c.body);
    EXPECT_EQ(r.status, c.status) << c.path << " " << c.body;
    EXPECT_EQ(errorOf(r), c.error) << c.path << " " << c.body;
  }
  EXPECT_EQ(s.count("SELECT COUNT(*) FROM content_plans"), 0);

  // A brand_id of one blank counts as given and is stored untrimmed, while a blank goal counts as
  // missing and is replaced by the generated text. A null scheduled_at is the same as none.
  const ProbeReply r = s.post(route, R"({"brand_id":" ","goal":"   ","scheduled_at":null})");
  ASSERT_EQ(r.status, 201) << r.body;
  const json d = data(r);
  const json& plan = d["plan"];
  EXPECT_EQ(plan.value("brand_id", ""), " ");
  EXPECT_EQ(plan.value("status", ""), "idea");
  EXPECT_EQ(plan.value("source", ""), "trend");
  EXPECT_EQ(plan.value("content_type", ""), "post");
  EXPECT_EQ(plan.value("title", ""), "Big sale");
  EXPECT_EQ(plan.value("goal", ""),
            "Create an actionable content plan around hotspot spring sale for platform douyin. "
            "Hotspot summary: Shops cut prices");
  EXPECT_FALSE(plan.contains("scheduled_at"));
  EXPECT_EQ(d["trend"].value("status", ""), "planned");
  EXPECT_EQ(s.column("SELECT status FROM trend_items WHERE id = '" + trend + "'").at(0), "planned");
  // Joining four columns into one string checks them in one comparison, and comparing with a
  // one-element vector also proves that exactly one usage event was written.
  EXPECT_EQ(s.column("SELECT event_type || '|' || quantity || '|' || reference_id || '|' || metadata "
                     "FROM usage_events"),
            std::vector<std::string>{"content_plan|1|" + plan.value("id", "") + "|source=trend"});
}

TEST(TrendContentE2E, GenerateWithoutAModelUsesTheTemplateAndTheDefaultBrand) {
  SignedInServer s;  // no model key: the template road
  ASSERT_TRUE(s.started);
  const std::string trend = putTrend(s);
  const std::string route = "trends/" + trend + "/generate-content";

  const ProbeReply r = s.post(route, "{}");
  ASSERT_EQ(r.status, 201) << r.body;
  const json d = data(r);
  // The default is the opposite of the expected value, so a reply without the field fails as well.
  EXPECT_EQ(d.value("used_ai", true), false);
  EXPECT_TRUE(d["asset"].value("body", "").starts_with("Short video script:\nHook: Have you seen spring sale?"));
  EXPECT_NE(d["job"].value("manual_package", "").find("\nBrand: Default Social Brand\nTitle: spring sale: Big sale\n"),
            std::string::npos)
      << d["job"].value("manual_package", "");
  EXPECT_EQ(d["job"].value("review_status", ""), "pending_review");
  EXPECT_EQ(d["job"].value("content_type", ""), "short_video");
  EXPECT_EQ(d["job"].value("asset_id", ""), d["asset"].value("id", ""));
  EXPECT_EQ(d["video_skill_plan"].value("content_type", ""), "short_video");
  EXPECT_EQ(d["plan"].value("status", ""), "draft");
  EXPECT_EQ(d["trend"].value("status", ""), "content_ready");
  EXPECT_EQ(s.column("SELECT name FROM brands"), std::vector<std::string>{"Default Social Brand"});

  // Blanks around both values are trimmed, and the platform given here wins over the trend's own
  // douyin. A post gets no video_skill_plan.
  const json article = data(s.post(route, R"({"content_type":" post ","platform":" xhs "})"));
  EXPECT_FALSE(article.contains("video_skill_plan"));
  EXPECT_EQ(article["job"].value("content_type", ""), "post");
  EXPECT_EQ(article["job"].value("platform", ""), "xhs");
  EXPECT_TRUE(article["asset"].value("tags", "").ends_with("#article"));
  EXPECT_TRUE(article["asset"].value("body", "").starts_with("Trend: Big sale"));
  EXPECT_EQ(article["job"].value("brand_id", ""), d["job"].value("brand_id", ""));  // the oldest brand again

  // A blank in place of the "T" is refused. The counts below stay at the two runs that succeeded:
  // two plans, two jobs, one shared brand, and no usage event from the template.
  const ProbeReply late = s.post(route, R"({"scheduled_at":"2026-05-01 16:00:00"})");
  EXPECT_EQ(late.status, 400);
  EXPECT_EQ(errorOf(late), "scheduled_at must be RFC3339");
  EXPECT_EQ(s.count("SELECT COUNT(*) FROM content_plans"), 2);
  EXPECT_EQ(s.count("SELECT COUNT(*) FROM publish_jobs"), 2);
  EXPECT_EQ(s.count("SELECT COUNT(*) FROM brands"), 1);
  EXPECT_EQ(s.count("SELECT COUNT(*) FROM usage_events"), 0);

  // An unknown brand is looked up and refused here, whereas create-plan accepted a brand_id that
  // no stored brand has.
  const ProbeReply unknown = s.post(route, R"({"brand_id":"brand-of-ws-2"})");
  EXPECT_EQ(unknown.status, 404);
  EXPECT_EQ(errorOf(unknown), "record not found");
  EXPECT_EQ(s.post("trends/nope/generate-content", "{}").status, 404);
}

TEST(TrendContentE2E, ABrandOfAnotherWorkspaceIsNotFoundAndNothingIsMade) {
  SignedInServer s;
  ASSERT_TRUE(s.started);
  const SeededMember other =
      seedSignedInMember(s.seed(), {.userID = "user-2", .workspaceID = "ws-2", .token = "token-of-user-2"});
  // This goes through the probe with the other member's token, because the brand must belong to
  // ws-2 and not to the workspace that the server's own post works on.
  const ProbeReply made =
      s.probe().post(SignedInServer::path("ws-2", "brands"), R"({"name":"Theirs"})", bearer(other.token));
  ASSERT_EQ(made.status, 201) << made.body;
  const std::string theirs = data(made).value("id", "");
  const std::string trend = putTrend(s);

  const ProbeReply r = s.post("trends/" + trend + "/generate-content", R"({"brand_id":")" + theirs + R"("})");
  EXPECT_EQ(r.status, 404) << r.body;
  EXPECT_EQ(errorOf(r), "record not found");
  EXPECT_EQ(s.count("SELECT COUNT(*) FROM content_plans"), 0);
  EXPECT_EQ(s.count("SELECT COUNT(*) FROM publish_jobs"), 0);
  EXPECT_NE(s.column("SELECT status FROM trend_items WHERE id = '" + trend + "'").at(0), "content_ready");
}

// The default brand is made before scheduled_at is checked, so a refused time still leaves one
// brand but no plan.
TEST(TrendContentE2E, EmptyWorkspaceGetsTheDefaultBrandEvenWhenTheTimeIsRefused) {
  SignedInServer s;
  ASSERT_TRUE(s.started);
  const std::string trend = putTrend(s);
  const ProbeReply late = s.post("trends/" + trend + "/generate-content", R"({"scheduled_at":"2026-05-01T16:00"})");
  EXPECT_EQ(late.status, 400);
  EXPECT_EQ(s.column("SELECT name FROM brands"), std::vector<std::string>{"Default Social Brand"});
  EXPECT_EQ(s.count("SELECT COUNT(*) FROM content_plans"), 0);
}

// Bases are constructed in the order they are listed, so the fake vendor exists before the
// settings for the server are built from llmYaml. Teardown runs the other way round, so the vendor
// outlives the server. Swapping the two bases would break both.
class DraftingServer : public FakeChatVendor, public SignedInServer {
 public:
  DraftingServer() : FakeChatVendor("Title: A\nCover- B\nfree text"), SignedInServer(llmYaml("m")) {}
  std::vector<std::string> prompts() const {
    std::vector<std::string> out;
    for (const auto& r : vendor.requests()) {
      // With exceptions turned off, a body that is not JSON parses to a discarded value, which is
      // not an object and is skipped below.
      const json body = json::parse(r.body, nullptr, false);
      if (r.path == kChatPath && body.is_object()) out.push_back(body["messages"].back().value("content", ""));
    }
    return out;
  }
};

TEST(TrendContentE2E, GenerateWithAModelTakesTheLabelledLines) {
  DraftingServer s;
  ASSERT_TRUE(s.started);
  const std::string trend = putTrend(s);
  const ProbeReply r = s.post("trends/" + trend + "/generate-content", R"({"content_type":"Video"})");
  ASSERT_EQ(r.status, 201) << r.body;
  const json d = data(r);
  EXPECT_EQ(d.value("used_ai", false), true);
  const std::string reply = "Title: A\nCover- B\nfree text";
  // The label may end in a colon or a dash: "Title: A" gives the title and "Cover- B" the cover
  // text. The whole reply, labelled lines included, still becomes outline, body and caption.
  EXPECT_EQ(d["asset"].value("title", ""), "A");
  EXPECT_EQ(d["asset"].value("cover_text", ""), "B");
  EXPECT_EQ(d["asset"].value("outline", ""), reply);
  EXPECT_EQ(d["asset"].value("body", ""), reply);
  EXPECT_EQ(d["job"].value("caption", ""), reply);
  EXPECT_EQ(d["video_skill_plan"].value("content_type", ""), "Video");
  const auto prompts = s.prompts();
  // One generation makes one chat call, and its prompt keeps the content type as it was sent, with
  // the capital V.
  ASSERT_EQ(prompts.size(), 1u);
  EXPECT_TRUE(prompts[0].starts_with(
      "You are a social media content agent. Create a publish-ready Video draft from this trend.\nPlatform: douyin\n"))
      << prompts[0];
}

}  // namespace
}  // namespace orbilune::testing
