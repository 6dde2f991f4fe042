/*
 * Picks the model route for a piece of work. selectModelRoute infers a task type from the given
 * type or the prompt, expands it into a chain of capability words and takes the best usable route
 * for the first word that has one. effectiveModelRoutes supplies the table it works on, configured
 * or built in, while modelRouteTable lists that table for one literal word, without inference or
 * chain.
 */
#include "internal/service/workspace/model/model_routing.h"

#include <algorithm>
#include <array>
#include <initializer_list>
#include <set>
#include <utility>

#include "pkg/platform/text.h"
#include "pkg/platform/unicode/case_map.h"
#include "pkg/platform/utf8.h"

namespace orbilune::service::workspace::model {

namespace {

using platform::containsAny;

std::string lowerTrimmed(std::string_view s) { return platform::toLowerUnicode(platform::trimSpace(s)); }

void replaceAll(std::string& s, char from, char to) { std::replace(s.begin(), s.end(), from, to); }

struct KeywordGroup {
  std::string_view taskType;
  std::initializer_list<std::string_view> english;
  std::initializer_list<std::string_view> chinese;
};

// Tried in this order; the first hit decides.
const std::array<KeywordGroup, 6>& keywordGroups() {
  // Group order settles prompts that hit several groups: "poster for an article" becomes cover,
  // because cover stands before copywriting.
  static const std::array<KeywordGroup, 6> groups = {{
      {"comment_reply", {"comment"}, {"评论", "回复"}},
      {"lead_reply", {"lead", "customer"}, {"线索", "客户"}},
      {"short_video", {"short video", "storyboard"}, {"视频", "分镜", "脚本"}},
      {"cover", {"image", "poster"}, {"封面", "海报"}},
      {"planning", {"sop", "playbook"}, {"剧本", "流程", "计划"}},
      {"copywriting", {"copy", "article"}, {"文案", "正文", "内容"}},
  }};
  return groups;
}

// Highest priority first, table order among equals.
void byPriority(std::vector<ModelRoute>& routes) {
  std::stable_sort(routes.begin(), routes.end(),
                   [](const ModelRoute& a, const ModelRoute& b) { return a.priority > b.priority; });
}

// Stricter than activeModelRoute: an active route is still passed over here when its provider is
// "pending" in any case or its model is blank.
bool selectable(const ModelRoute& route) {
  return activeModelRoute(route) && lowerTrimmed(route.provider) != "pending" &&
         !platform::trimSpace(route.model).empty();
}

}  // namespace

std::string normalizeLLMTaskType(std::string_view taskType) {
  std::string word = lowerTrimmed(taskType);
  // Runs after trimming, so only inner separators turn into underscores: " Customer-Reply "
  // becomes "customer_reply" and then maps to "lead_reply".
  replaceAll(word, '-', '_');
  replaceAll(word, ' ', '_');
  if (word == "sop" || word == "playbook") return "planning";
  if (word == "lead" || word == "sales_reply" || word == "customer_reply") return "lead_reply";
  if (word == "reply" || word == "comment") return "comment_reply";
  if (word == "video") return "short_video";
  if (word == "post" || word == "script" || word == "article" || word == "caption" || word == "content") {
    return "copywriting";
  }
  return word;
}

std::string inferLLMTaskType(std::string_view taskType, std::string_view prompt) {
  // A given type wins even when no table knows it: "haiku" comes back as "haiku" and the prompt is
  // not looked at.
  if (std::string explicitType = normalizeLLMTaskType(taskType); !explicitType.empty()) return explicitType;
  const std::string lower = platform::toLowerUnicode(prompt);
  for (const KeywordGroup& g : keywordGroups()) {
    if (containsAny(lower, g.english) || containsAny(prompt, g.chinese)) return std::string(g.taskType);
  }
  return "text";
}

std::vector<std::string> modelRouteCapabilityAliases(std::string_view taskType) {
  const std::string t = normalizeLLMTaskType(taskType);
  if (t.empty()) return {"text"};
  // The media chains end in writing words, so a cover or video task can still get a text model
  // when no image or video route is usable.
  if (t == "cover") return {"cover", "poster", "image", "copywriting", "text"};
  if (t == "planning") return {"planning", "playbook", "sop", "text"};
  if (t == "lead_reply") return {"lead_reply", "sales_reply", "comment_reply", "copywriting", "text"};
  if (t == "copywriting") return {"copywriting", "content", "text"};
  if (t == "short_video") return {"short_video", "video", "storyboard", "copywriting", "text"};
  if (t == "comment_reply") return {"comment_reply", "reply", "copywriting", "text"};
  if (t == "text") return {"text"};
  // An unknown word gets a chain of its own: "translate" tries "translate", then "text".
  return {t, "text"};
}

bool activeModelRoute(const ModelRoute& route) {
  const std::string status = lowerTrimmed(route.status);
  return status.empty() || status == "active";
}

bool routeHasCapability(const ModelRoute& route, std::string_view capability) {
  // The wanted word is lower-cased but not trimmed, so callers must pass it without outer spaces;
  // the route's own words are trimmed below.
  const std::string wanted = platform::toLowerUnicode(capability);
  return std::any_of(route.capabilities.begin(), route.capabilities.end(),
                     [&](const std::string& c) { return lowerTrimmed(c) == wanted; });
}

std::vector<ModelRoute> effectiveModelRoutes(const config::ModelRouterConfig& router,
                                             std::string_view serverDefaultModel) {
  // One configured route is enough to replace the whole built-in table, and the router's default
  // models are then not used.
  if (!router.models.empty()) return router.models;
  std::string textModel = router.default_text;
  if (textModel.empty()) textModel = serverDefaultModel;
  if (textModel.empty()) textModel = kDefaultRoutedTextModel;
  // The placeholders have status "planned", so activeModelRoute rejects them and they appear
  // neither in a selection nor in modelRouteTable's lists. The text route does not name
  // "lead_reply"; such tasks reach it through "comment_reply" in their chain.
  return {
      {.id = "default-text",
       .provider = "orbilune",
       .model = std::move(textModel),
       .capabilities = {"text", "copywriting", "planning", "comment_reply"},
       .priority = 100,
       .cost_tier = "standard",
       .status = "active"},
      {.id = "image-placeholder",
       .provider = "pending",
       .model = router.default_image.empty() ? "image-generation" : router.default_image,
       .capabilities = {"image", "cover", "poster"},
       .priority = 10,
       .cost_tier = "standard",
       .status = "planned"},
      {.id = "video-placeholder",
       .provider = "pending",
       .model = router.default_video.empty() ? "video-generation" : router.default_video,
       .capabilities = {"video", "short_video", "storyboard"},
       .priority = 10,
       .cost_tier = "premium",
       .status = "planned"},
  };
}

RouteSelection selectModelRoute(const std::vector<ModelRoute>& routes, std::string_view taskType,
                                std::string_view prompt) {
  RouteSelection out{.taskType = inferLLMTaskType(taskType, prompt), .route = std::nullopt};
  // The position in the chain outranks priority: for a planning task, a priority 1 route with
  // "planning" beats a priority 100 route that only has "text". On the built-in table a cover task
  // finds nothing usable for "cover", "poster" and "image", then gets "default-text" by
  // "copywriting".
  for (const std::string& capability : modelRouteCapabilityAliases(out.taskType)) {
    std::vector<ModelRoute> serving;
    for (const ModelRoute& r : routes) {
      if (selectable(r) && routeHasCapability(r, capability)) serving.push_back(r);
    }
    if (serving.empty()) continue;
    byPriority(serving);
    out.route = std::move(serving.front());
    break;
  }
  return out;
}

ModelRouteTable modelRouteTable(const std::vector<ModelRoute>& routes, std::string_view taskType) {
  ModelRouteTable out{.taskType = std::string(platform::trimSpace(taskType)), .selected = {}, .candidates = {},
                      .capabilities = {}};
  std::set<std::string> capabilities;  // byte order
  for (const ModelRoute& r : routes) {
    if (!activeModelRoute(r)) continue;
    for (const std::string& c : r.capabilities) {
      // Words keep their case here, so "Text" and "text" are two entries, the capital one first.
      if (auto word = platform::trimSpace(c); !word.empty()) capabilities.emplace(word);
    }
    if (out.taskType.empty() || routeHasCapability(r, out.taskType)) out.candidates.push_back(r);
  }
  byPriority(out.candidates);
  // Without candidates, selected stays a default route, so callers tell the cases apart by
  // candidates being empty.
  if (!out.candidates.empty()) out.selected = out.candidates.front();
  out.capabilities.assign(capabilities.begin(), capabilities.end());
  return out;
}

}  // namespace orbilune::service::workspace::model
