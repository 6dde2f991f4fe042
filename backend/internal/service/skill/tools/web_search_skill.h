#pragma once
// The built-in tool web_search: one query against the HTML search page,
// whose result links and snippets become a short list of hits.

#include <string>
#include <string_view>
#include <vector>

#include "pkg/platform/context.h"
#include "pkg/platform/error.h"
#include "pkg/platform/value.h"

namespace orbilune::service::skill::tools {

// One hit; its map keys are title, link and snippet.
struct SearchResult {
  std::string Title;
  std::string Link;
  std::string Snippet;
};

class WebSearchSkill final {
 public:
  // The process's search page (platform::Endpoint::WebSearch).
  WebSearchSkill();
  // pageURL: scheme and host of the page, without a trailing slash.
  explicit WebSearchSkill(std::string pageURL) : pageURL_(std::move(pageURL)) {}

  // params["query"] (text, required). Answers query, results (at most ten,
  // null when there are none) and count, whatever the page's status; every
  // failure is an error value and the answer has no success key.
  platform::Result<platform::Value> Search(const platform::Context& ctx, const platform::Value::Map& params) const;

 private:
  std::string pageURL_;
};

// At most ten hits from a result page: links in page order without repeats,
// each given the snippet of the same position. Links and titles are kept as
// the page spells them (no decoding).
std::vector<SearchResult> parseSearchResults(std::string_view page);

}  // namespace orbilune::service::skill::tools
