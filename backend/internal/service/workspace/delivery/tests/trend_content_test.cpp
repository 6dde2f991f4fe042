// The video skill documents and the pure parts of turning a trend into a
// draft: labels, tags, the template and the reading of a model's reply.

#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include <string>
#include <vector>

#include "internal/service/workspace/delivery/trend_content.h"
#include "internal/service/workspace/delivery/video_skills.h"

namespace orbilune::service::workspace::delivery {
namespace {

using nlohmann::json;

// Checks the fixed video skill documents and the steps that turn a trend into a draft. The shared
// trend() sample goes through labels, tags, the template, the reply reader and the prompt. The
// template builds a draft from trend and brand alone, while the reply reader takes labelled lines
// from a model's answer and fills gaps from the trend or the whole reply. Texts are compared
// literally, so a change of wording must be made here too.
TEST(VideoSkillCatalog, FixedDocumentWithOneDefaultPreference) {
  const std::string text = videoSkillCatalog();
  // A second call must give the same text, character for character.
  EXPECT_EQ(text, videoSkillCatalog());
  const json catalog = json::parse(text);
  EXPECT_EQ(catalog.value("version", ""), "2026-05");
  // These are the top-level keys: the nine counted below, the version and one more. Adding a
  // section changes this number as well.
  EXPECT_EQ(catalog.size(), 11u);
  std::vector<std::string> defaults;
  for (const json& p : catalog.at("generation_preferences")) {
    // at() throws when the key is missing, so each preference must state its flag, including those
    // that are not the default.
    if (p.at("default").get<bool>()) defaults.push_back(p.value("value", ""));
  }
  EXPECT_EQ(defaults, std::vector<std::string>{"auto"});
  const std::vector<std::pair<const char*, std::size_t>> sizes{
      {"principles", 4},  {"deployment_modes", 3},    {"generation_preferences", 5}, {"routing_inputs", 6},
      {"pipeline", 7},    {"hosted_api_adapters", 5}, {"local_adapters", 4},         {"compose_adapters", 5},
      {"selection_rules", 6}};
  for (const auto& [key, n] : sizes) EXPECT_EQ(catalog.at(key).size(), n) << key;
  // Written with sorted keys and no spaces.
  EXPECT_TRUE(text.starts_with(R"({"compose_adapters":[{"deployment":"cli_adapter","fit":)")) << text.substr(0, 80);
}

TEST(VideoSkillPlan, NamesTheCatalogAndKeepsTheContentType) {
  // The mixed-case "Video" must come back unchanged, since the plan does not normalise the type.
  for (const char* type : {"short_video", "video", "Video"}) {
    const json plan = json::parse(videoSkillPlan(type));
    EXPECT_EQ(plan.value("content_type", ""), type);
    EXPECT_EQ(plan.value("catalog_version", ""), kVideoSkillCatalogVersion);
    // The placeholder :workspaceId is part of the expected text; the plan does not fill it in.
    EXPECT_EQ(plan.value("catalog_endpoint", ""), "/api/saas/workspaces/:workspaceId/social-ops/video-skill-catalog");
    EXPECT_EQ(plan.at("required_skills").size(), 8u);
    EXPECT_EQ(plan.at("next_steps").size(), 3u);
    // Fatal because reading a const array past its end is undefined, and the lines below use
    // positions 0 and 8.
    ASSERT_EQ(plan.at("github_first_candidates").size(), 9u);
    EXPECT_EQ(plan["github_first_candidates"][0].value("project", ""), "Wan2.2");
    EXPECT_EQ(plan["github_first_candidates"][8].value("project", ""), "Chatterbox");
  }
}

// The keyword contains a space so that the tags can show it being dropped, while titles and
// prompts keep it.
orbilune::model::TrendItem trend(std::string keyword = "spring sale", std::string category = "retail") {
  return {.Platform = "douyin", .Keyword = std::move(keyword), .Title = "Big sale", .HeatScore = 88,
          .Category = std::move(category), .Summary = "Shops cut prices"};
}

TEST(TrendDraft, LabelsAndTags) {
  struct Case {
    const char* type;
    const char* label;
    const char* tags;
  };
  // Labels match exactly: "Video" is not recognised and passes through as its own label. The tag
  // is the label without spaces, so "short video" becomes #shortvideo, and an empty label adds no
  // tag.
  for (const Case& c : std::vector<Case>{{"post", "article", "#springsale #retail #article"},
                                         {"article", "article", "#springsale #retail #article"},
                                         {"short_video", "short video", "#springsale #retail #shortvideo"},
                                         {"video", "short video", "#springsale #retail #shortvideo"},
                                         {"Video", "Video", "#springsale #retail #Video"},
                                         {"", "", "#springsale #retail"}}) {
    EXPECT_EQ(contentTypeLabel(c.type), c.label) << c.type;
    EXPECT_EQ(socialTags(c.type, trend()), c.tags) << c.type;
  }
  // A category of spaces counts as empty and is left out, instead of leaving a bare "#".
  EXPECT_EQ(socialTags("short_video", trend("spring sale", "  ")), "#springsale #shortvideo");
  EXPECT_EQ(socialTags("post", trend("a", "a")), "#a #a #article");  // duplicates stay
}

TEST(TrendDraft, TemplateFormsByContentType) {
  const orbilune::model::Brand brand{.Positioning = "Honest deals"};
  const SocialDraft article = fallbackSocialDraft("post", trend(), brand);
  EXPECT_EQ(article.at("title"), "spring sale: Big sale");
  EXPECT_EQ(article.at("cover_text"), "Why is spring sale trending?");
  // Only the opening is fixed here. It shows the order of title, summary and brand positioning,
  // each set apart by a blank line.
  EXPECT_TRUE(article.at("body").starts_with("Trend: Big sale\n\nShops cut prices\n\nBrand angle: Honest deals\n\n"));
  EXPECT_EQ(article.at("tags"), "#springsale #retail #article");

  // The trailing space keeps "post " from being recognised as a post, so it gets the video form
  // like the other two.
  for (const char* type : {"short_video", "Video", "post "}) {
    const SocialDraft video = fallbackSocialDraft(type, trend(), brand);
    EXPECT_EQ(video.at("cover_text"), "Do not miss: spring sale") << type;
    EXPECT_TRUE(video.at("body").starts_with("Short video script:\nHook: Have you seen spring sale?\nMiddle: "
                                             "Shops cut prices\n"))
        << type;
    EXPECT_EQ(video.at("outline"), "Hook -> Trend summary -> Three points -> Action tip -> Comment CTA");
  }
  // Even an unknown type fills all five fields: title, cover_text, outline, body and tags.
  EXPECT_EQ(fallbackSocialDraft("x", trend(), brand).size(), 5u);
}

TEST(TrendDraft, ReplyLinesByLabelElseTheTrendAndTheWholeReply) {
  // The hyphen must follow the label at once, as extractLabeledLine reads
  // every label; "Cover - B" would give no cover line.
  const std::string reply = "Title: A\nCover- B\nfree text";
  // The reply labels a title and a cover but no outline or body, so those two receive the whole
  // reply. The tags come from the type and the trend, not from the reply.
  const SocialDraft d = draftFromReply(reply, "short_video", trend());
  EXPECT_EQ(d.at("title"), "A");
  EXPECT_EQ(d.at("cover_text"), "B");
  EXPECT_EQ(d.at("outline"), reply);
  EXPECT_EQ(d.at("body"), reply);
  EXPECT_EQ(d.at("tags"), "#springsale #retail #shortvideo");

  // The line starts with asterisks, so it does not count as a Title label. The title then falls
  // back to the trend's title and the cover to its keyword.
  const SocialDraft bare = draftFromReply("**Title**: no", "post", trend());
  EXPECT_EQ(bare.at("title"), "Big sale");
  EXPECT_EQ(bare.at("cover_text"), "spring sale");
}

TEST(TrendDraft, PromptCarriesTheTrendsOwnPlatformAndTheLabel) {
  // The whole prompt is compared, so the order of its lines is fixed too. "Video" appears as
  // written because its label passes through unchanged.
  const std::string prompt =
      socialDraftPrompt("Video", "make it funny", trend(), {.Positioning = "P", .Audience = "A"});
  EXPECT_EQ(prompt,
            "You are a social media content agent. Create a publish-ready Video draft from this trend.\n"
            "Platform: douyin\nTrend title: Big sale\nKeyword: spring sale\nCategory: retail\nHeat: 88\n"
            "Summary: Shops cut prices\nBrand positioning: P\nAudience: A\nDirection: make it funny\n\n"
            "Return sections for Title, Cover, Outline, Body, and Tags.");
}

}  // namespace
}  // namespace orbilune::service::workspace::delivery
