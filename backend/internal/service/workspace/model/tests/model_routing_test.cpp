// The route table: task-type words, inference from prompts, capability
// chains, which routes are active, selection and the table the app sees.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "internal/service/workspace/model/model_routing.h"

namespace orbilune::service::workspace::model {
namespace {

using Strings = std::vector<std::string>;

// Builds a route with a fixed "standard" cost tier and "active" status unless a case passes
// another. The status goes in untouched, so spellings such as "Active " reach the code under test
// as written.
ModelRoute route(std::string id, std::string provider, std::string model, Strings capabilities, int64_t priority,
                 std::string status = "active") {
  return {.id = std::move(id),
          .provider = std::move(provider),
          .model = std::move(model),
          .capabilities = std::move(capabilities),
          .priority = priority,
          .cost_tier = "standard",
          .status = std::move(status)};
}

// Keeps the order of the routes, so comparing the result checks the ranking as well as which
// routes are there.
Strings ids(const std::vector<ModelRoute>& routes) {
  Strings out;
  for (const auto& r : routes) out.push_back(r.id);
  return out;
}

// An empty router config selects the built-in routes, which leaves the server's default model as
// the one input that varies.
std::vector<ModelRoute> builtIn(std::string serverDefaultModel = "server-model") {
  return effectiveModelRoutes({}, serverDefaultModel);
}

// A word is trimmed, lower-cased and its spaces and hyphens turned into underscores before the
// synonyms are looked up: "sales-reply" becomes "sales_reply", then "lead_reply". A word with no
// synonym comes back in that normalised form, which is why "Copy Writing" ends as "copy_writing"
// and not as "copywriting".
TEST(TaskTypes, WordsAreNormalisedAndSynonymsMapped) {
  const std::pair<const char*, const char*> cases[] = {
      {" SOP ", "planning"},           {"playbook", "planning"},       {"Lead", "lead_reply"},
      {"sales-reply", "lead_reply"},   {"Customer Reply", "lead_reply"}, {"reply", "comment_reply"},
      {"COMMENT", "comment_reply"},    {"video", "short_video"},       {"short-video", "short_video"},
      {"Post", "copywriting"},         {"script", "copywriting"},      {"article", "copywriting"},
      {"caption", "copywriting"},      {"content", "copywriting"},     {"Copy Writing", "copy_writing"},
      {"cover", "cover"},              {"my-own kind", "my_own_kind"}, {"  ", ""},
  };
  for (const auto& [word, type] : cases) EXPECT_EQ(normalizeLLMTaskType(word), type) << word;
}

TEST(TaskTypes, AnExplicitTypeWinsElseThePromptsFirstKeywordGroupElseText) {
  struct Case {
    const char* type;
    const char* prompt;
    const char* inferred;
  };
  // The row with the dotted capital İ matches only if that letter becomes a plain i, so that the
  // word reads "image". An ASCII fold would leave its two bytes alone, no keyword would match and
  // the result would be "text".
  const Case cases[] = {
      // The explicit type wins over what the prompt is about.
      {"planning", "Reply to these comments", "planning"},
      {" Post ", "", "copywriting"},
      // Substring matches on the lower-cased prompt: "leaderboard" holds "lead".
      {"", "Summarise the weekly LEADERBOARD", "lead_reply"},
      {"", "Nothing to see here", "text"},
      {"", "", "text"},
      // Groups are tried in order: comments come before leads.
      {"", "A comment from a customer", "comment_reply"},
      {"", "Write a Short Video storyboard", "short_video"},
      {"", "Design a poster", "cover"},
      {"", "Our SOP", "planning"},
      {"", "Copy for the launch", "copywriting"},
      // Lower-casing is Unicode's, not an ASCII fold.
      {"", "İMAGE of the shop", "cover"},
      // Chinese keywords, on the prompt as written.
      {"", "请回复这条评论", "comment_reply"},
      {"", "跟进客户线索", "lead_reply"},
      {"", "拍一个视频分镜", "short_video"},
      {"", "设计封面", "cover"},
      {"", "运营流程计划", "planning"},
      {"", "写一段正文文案", "copywriting"},
  };
  for (const auto& c : cases) EXPECT_EQ(inferLLMTaskType(c.type, c.prompt), c.inferred) << c.type << "|" << c.prompt;
}

TEST(TaskTypes, EachTypeHasItsCapabilityChainEndingInText) {
  // The type is normalised first, so "SOP" gets the planning chain and "post" the copywriting one.
  // A type without a chain of its own, such as "translation", gets itself followed by "text", and
  // "text" is not listed twice. The order matters, because selection tries the capabilities from
  // left to right.
  const std::pair<const char*, Strings> cases[] = {
      {"", {"text"}},
      {"cover", {"cover", "poster", "image", "copywriting", "text"}},
      {"SOP", {"planning", "playbook", "sop", "text"}},
      {"lead_reply", {"lead_reply", "sales_reply", "comment_reply", "copywriting", "text"}},
      {"post", {"copywriting", "content", "text"}},
      {"video", {"short_video", "video", "storyboard", "copywriting", "text"}},
      {"comment", {"comment_reply", "reply", "copywriting", "text"}},
      {"text", {"text"}},
      {"translation", {"translation", "text"}},
  };
  for (const auto& [type, chain] : cases) EXPECT_EQ(modelRouteCapabilityAliases(type), chain) << type;
}

TEST(Routes, StatusAndCapabilityAreComparedTrimmedInAnyCase) {
  // A route without a status counts as active. "inactive" contains "active", so the whole word has
  // to be compared, not a part of it.
  const std::pair<const char*, bool> statuses[] = {
      {"", true}, {"active", true}, {"Active ", true}, {" ACTIVE", true}, {"planned", false}, {"inactive", false}};
  for (const auto& [status, active] : statuses) {
    EXPECT_EQ(activeModelRoute(route("r", "p", "m", {}, 1, status)), active) << status;
  }
  // The padding is in the stored capability here, not in the one asked for. "post" is refused
  // further down although it is a synonym of "copywriting": this check maps no task words.
  const ModelRoute r = route("r", "p", "m", {" Copywriting ", "text"}, 1);
  EXPECT_TRUE(routeHasCapability(r, "copywriting"));
  EXPECT_TRUE(routeHasCapability(r, "TEXT"));
  EXPECT_FALSE(routeHasCapability(r, "post"));
  EXPECT_FALSE(routeHasCapability(route("r", "p", "m", {}, 1), "text"));
}

TEST(Routes, TheBuiltInTableTakesItsModelsFromTheSettingsOfEachCall) {
  const std::vector<ModelRoute> table = builtIn();
  ASSERT_EQ(ids(table), (Strings{"default-text", "image-placeholder", "video-placeholder"}));
  // Comparing the whole struct pins the priority and cost tier too, so a change to any field of
  // the default route shows up here.
  EXPECT_EQ(table[0], route("default-text", "orbilune", "server-model",
                            {"text", "copywriting", "planning", "comment_reply"}, 100, "active"));
  EXPECT_EQ(table[1].model, "image-generation");
  EXPECT_EQ(table[1].provider, "pending");
  EXPECT_EQ(table[1].status, "planned");
  EXPECT_EQ(table[1].capabilities, (Strings{"image", "cover", "poster"}));
  EXPECT_EQ(table[2].model, "video-generation");
  EXPECT_EQ(table[2].cost_tier, "premium");
  EXPECT_EQ(table[2].capabilities, (Strings{"video", "short_video", "storyboard"}));

  // With no default model from the server or the router config, the text route still gets a model
  // name. When the config names one, as "dt" does below, it wins over "server-model", even with
  // the router switched off.
  EXPECT_EQ(builtIn("")[0].model, "claude-3-5-sonnet");
  const config::ModelRouterConfig named{
      .enabled = false, .default_text = "dt", .default_image = "di", .default_video = "dv", .models = {}};
  const auto custom = effectiveModelRoutes(named, "server-model");
  EXPECT_EQ(custom[0].model, "dt");
  EXPECT_EQ(custom[1].model, "di");
  EXPECT_EQ(custom[2].model, "dv");

  // A configured list is used as it is, switched off or not, inactive routes included.
  const config::ModelRouterConfig configured{.enabled = false,
                                             .default_text = "dt",
                                             .default_image = "",
                                             .default_video = "",
                                             .models = {route("b", "claude", "m", {"text"}, 1, "planned"),
                                                        route("a", "openai", "m", {"text"}, 9)}};
  // "b" stays ahead of "a" despite priority 1 against 9, and although it is only planned: ranking
  // and filtering are left to selection and to the table.
  EXPECT_EQ(ids(effectiveModelRoutes(configured, "server-model")), (Strings{"b", "a"}));
}

TEST(Selection, TheBuiltInTextRouteServesEveryTaskThroughItsChain) {
  for (const char* type : {"", "text", "cover", "lead_reply", "post", "short_video", "translation", "planning"}) {
    // The table is a temporary that ends with this statement, so the checks below need a selection
    // that does not point into it. For "cover" the chain passes cover, poster and image, which
    // only the planned image route offers, and lands on "copywriting" of the default route.
    const RouteSelection s = selectModelRoute(builtIn(), type, "");
    ASSERT_TRUE(s.route) << type;
    EXPECT_EQ(s.route->id, "default-text") << type;
  }
  EXPECT_EQ(selectModelRoute(builtIn(), "post", "").taskType, "copywriting");
  EXPECT_EQ(selectModelRoute(builtIn(), "", "a poster please").taskType, "cover");
}

TEST(Selection, ThePriorityDecidesThenTheTableOrderAndOnlyRoutesThatCanServeCount) {
  // The three routes at priority 99 would win "copywriting" if they counted, but one has the
  // provider "pending" (in any case), one is planned and one has a blank model. That leaves two
  // routes at 50, and the earlier one wins the tie.
  const std::vector<ModelRoute> routes = {
      route("first", "claude", "m1", {"copywriting"}, 50),
      route("second", "openai", "m2", {"copywriting"}, 50),
      route("pending", "Pending", "m3", {"copywriting", "planning"}, 99),
      route("planned", "claude", "m4", {"copywriting", "planning"}, 99, "planned"),
      route("no-model", "claude", "  ", {"copywriting", "planning"}, 99),
      route("high", "claude", "m5", {"sop"}, 70),
      route("fallback", "claude", "m6", {"text"}, 1, "Active "),
  };
  EXPECT_EQ(selectModelRoute(routes, "copywriting", "").route->id, "first");
  // "planning" is served only by routes that cannot run; the chain goes on to "sop".
  EXPECT_EQ(selectModelRoute(routes, "planning", "").route->id, "high");
  // The chain is "translation", then "text". The route at priority 1 is the only one offering
  // "text", and its padded, capitalised status still counts as active.
  EXPECT_EQ(selectModelRoute(routes, "translation", "").route->id, "fallback");

  const std::vector<ModelRoute> noText = {route("img", "claude", "m", {"image"}, 1),
                                          route("pending-text", "pending", "m", {"text"}, 1)};
  // The task type is filled in even when no route is found, so a caller can still tell what kind
  // of work was asked for. The pending text route does not count.
  const RouteSelection none = selectModelRoute(noText, "", "hello");
  EXPECT_EQ(none.taskType, "text");
  EXPECT_FALSE(none.route);
  // The chain for "cover" goes on through "poster" to "image", where the first route can serve.
  EXPECT_EQ(selectModelRoute(noText, "cover", "").route->id, "img");
}

TEST(RouteTable, TheBuiltInTableShowsOnlyItsActiveTextRoute) {
  // An empty task type means no filter here: it is not inferred as "text", and each active route
  // becomes a candidate. The capabilities come from active routes only, so "image" and "video" of
  // the planned ones are absent.
  const ModelRouteTable all = modelRouteTable(builtIn(), "");
  EXPECT_EQ(all.taskType, "");
  EXPECT_EQ(ids(all.candidates), Strings{"default-text"});
  EXPECT_EQ(all.selected.id, "default-text");
  EXPECT_EQ(all.capabilities, (Strings{"comment_reply", "copywriting", "planning", "text"}));

  // Taken as written: no chain, no synonyms, but trimmed and in any case.
  const ModelRouteTable cover = modelRouteTable(builtIn(), " cover ");
  EXPECT_EQ(cover.taskType, "cover");
  EXPECT_TRUE(cover.candidates.empty());
  // Without candidates the selected route is a default-constructed one, not an error. The
  // capability list does not depend on the filter and stays the same.
  EXPECT_EQ(cover.selected, ModelRoute{});
  EXPECT_EQ(cover.capabilities, all.capabilities);
  EXPECT_EQ(ids(modelRouteTable(builtIn(), "Copywriting").candidates), Strings{"default-text"});
  EXPECT_TRUE(modelRouteTable(builtIn(), "post").candidates.empty());
}

TEST(RouteTable, PendingRoutesAreListedAndCapabilitiesAreTrimmedUniqueInByteOrder) {
  // Unlike selection, this listing keeps a route whose provider is pending or whose model is
  // empty. "pending" and "high" tie at 5 and keep their table order; the planned route drops out
  // together with its capability "hidden".
  const std::vector<ModelRoute> routes = {
      route("low", "claude", "m", {" text ", "Zeta"}, 1),
      route("pending", "Pending", "m", {"text", "  ", "émoji"}, 5),
      route("planned", "claude", "m", {"hidden"}, 9, "planned"),
      route("high", "claude", "", {"alpha", "text"}, 5, "Active "),
  };
  const ModelRouteTable t = modelRouteTable(routes, "text");
  EXPECT_EQ(ids(t.candidates), (Strings{"pending", "high", "low"}));
  EXPECT_EQ(t.selected.id, "pending");
  // Byte order puts the capital Z (0x5A) before a (0x61), and é, whose first UTF-8 byte is 0xC3,
  // last. The blank capability is dropped, and "text" appears once though three active routes
  // carry it.
  EXPECT_EQ(t.capabilities, (Strings{"Zeta", "alpha", "text", "émoji"}));
  EXPECT_TRUE(modelRouteTable({}, "").capabilities.empty());
}

}  // namespace
}  // namespace orbilune::service::workspace::model
