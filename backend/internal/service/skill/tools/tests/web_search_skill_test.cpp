/*
 * Tests the web search tool at two levels: parseSearchResults on small HTML strings, and the whole
 * Search against a local HTTP fake. The small builders at the top write markup in the form the
 * parser accepts and the answers expected from it. Search checks the query, fetches /html/ from
 * the given base URL, reads a limited part of the page and returns query, results and count.
 * Failures before and during the reading of the body have different message prefixes.
 */
#include "internal/service/skill/tools/web_search_skill.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "internal/service/skill/tools/tests/tool_test_support.h"
#include "pkg/platform/format.h"
#include "tests/harness/fake_http_server.h"

namespace orbilune::service::skill::tools {
namespace {

using platform::Value;
using orbilune::testing::FakeHttpServer;
using orbilune::testing::FakeReply;

// The attribute order matters: the parser wants class followed directly by href, and a title
// without nested tags. The div opened here is closed by snippet(), so a link used alone leaves it
// open, which the parser accepts.
std::string link(const std::string& href, const std::string& title) {
  return "<div class=\"result\"><h2><a class=\"result__a\" href=\"" + href + "\">" + title + "</a></h2>\n";
}
std::string snippet(const std::string& text) {
  return "<a class=\"result__snippet\" href=\"/x\">" + text + "</a></div>\n";
}

FakeReply page(int status, std::string body) {
  FakeReply r;
  r.status = status;
  r.headers = {{"Content-Type", "text/html; charset=utf-8"}};
  r.body = std::move(body);
  return r;
}

Value hit(const std::string& title, const std::string& href, const std::string& snip) {
  return Value(Value::Map{{"title", title}, {"link", href}, {"snippet", snip}});
}

TEST(WebSearchSkill, TwelveLinksGiveTheFirstTenEachWithItsOwnSnippet) {
  std::string html = "<html><body>";
  Value::List want;
  for (int i = 1; i <= 12; ++i) {
    // The blanks around the title, and those and the line end in the snippet, are expected to be
    // trimmed away.
    html += link(platform::sprintf("https://e.com/%d", i), platform::sprintf(" Title %d ", i));
    html += snippet(platform::sprintf("  Snippet %d\n", i));
    // Links 11 and 12 are on the page but not in the expected list, since an answer holds at most
    // ten results.
    if (i <= 10) {
      want.push_back(hit(platform::sprintf("Title %d", i), platform::sprintf("https://e.com/%d", i),
                         platform::sprintf("Snippet %d", i)));
    }
  }
  FakeHttpServer server;
  server.route("GET", "/html/", page(200, html));
  const auto got = WebSearchSkill(server.baseUrl()).Search(bg(), {{"query", "x"}});
  ASSERT_TRUE(got) << got.error().message();
  EXPECT_EQ(*got, Value(Value::Map{{"query", "x"}, {"results", Value(want)}, {"count", int64_t{10}}}));
}

// Links and snippets are collected separately and then paired by position. In the "more snippets
// than links" case the snippets are "lonely" and "sa" and the one link is /a, so /a gets "lonely"
// and "sa" is left over. Links beyond the last snippet get an empty one.
TEST(WebSearchResults, PairingDedupeAndVerbatimText) {
  struct Case {
    const char* name;
    std::string html;
    std::vector<std::vector<std::string>> want;  // title, link, snippet
  };
  const Case cases[] = {
      {"three links, one snippet",
       link("/a", "A") + snippet("first") + link("/b", "B") + link("/c", "C"),
       {{"A", "/a", "first"}, {"B", "/b", ""}, {"C", "/c", ""}}},
      // Snippets go by position, so the repeat's snippet moves up to B.
      {"a link twice is listed once",
       link("/a", "A") + snippet("sa") + link("/a", "A again") + snippet("sa2") + link("/b", "B") + snippet("sb"),
       {{"A", "/a", "sa"}, {"B", "/b", "sa2"}}},
      {"more snippets than links", snippet("lonely") + link("/a", "A") + snippet("sa"), {{"A", "/a", "lonely"}}},
      {"links and titles are not decoded",
       link("//duck.com/l/?uddg=https%3A%2F%2Fe.com&amp;rut=1", "Tom &amp; Jerry") + snippet("&lt;b&gt;"),
       {{"Tom &amp; Jerry", "//duck.com/l/?uddg=https%3A%2F%2Fe.com&amp;rut=1", "&lt;b&gt;"}}},
      {"other markup is no result",
       "<a class=\"result__a\" rel=\"x\" href=\"/a\">A</a><a class=\"result__a\" href=\"/b\"><b>B</b></a>", {}},
      {"non-UTF-8 bytes pass through", link("/\xff", "caf\xe9") + snippet("\xc3"), {{"caf\xe9", "/\xff", "\xc3"}}},
  };
  for (const auto& c : cases) {
    const auto got = parseSearchResults(c.html);
    // The sizes must match before the loop, which uses the same index for got and c.want.
    ASSERT_EQ(got.size(), c.want.size()) << c.name;
    for (std::size_t i = 0; i < got.size(); ++i) {
      EXPECT_EQ((std::vector<std::string>{got[i].Title, got[i].Link, got[i].Snippet}), c.want[i]) << c.name << " #" << i;
    }
  }
}

// Only the first 30 link matches are looked at, repeats included.
TEST(WebSearchResults, OnlyThirtyLinkMatchesAreRead) {
  std::string html;
  // These thirty repeats use up all the matches the parser reads, so /late, the 31st, is not seen
  // even though the result list holds just one entry.
  for (int i = 0; i < 30; ++i) html += link("/same", "Same");
  html += link("/late", "Late");
  const auto got = parseSearchResults(html);
  ASSERT_EQ(got.size(), 1u);
  EXPECT_EQ(got[0].Link, "/same");
}

TEST(WebSearchSkill, SendsTheQueryFormEncodedWithItsUserAgent) {
  FakeHttpServer server;
  server.route("GET", "/html/", page(200, link("https://e.com", "E") + snippet("s")));
  const auto got = WebSearchSkill(server.baseUrl()).Search(bg(), {{"query", "go lang & c++ #1"}});
  ASSERT_TRUE(got) << got.error().message();
  EXPECT_EQ(*got, Value(Value::Map{{"query", "go lang & c++ #1"},
                                   {"results", Value::List{hit("E", "https://e.com", "s")}},
                                   {"count", int64_t{1}}}));
  const auto requests = server.requests();
  ASSERT_EQ(requests.size(), 1u);
  // The raw target is compared, so the encoding itself is tested: a blank becomes +, while &, +
  // and # become %26, %2B and %23 and cannot end the value early.
  EXPECT_EQ(requests[0].target, "/html/?q=go+lang+%26+c%2B%2B+%231");
  EXPECT_EQ(requests[0].header("User-Agent"), "Mozilla/5.0 (compatible; OrbiluneBot/1.0)");
}

TEST(WebSearchSkill, APageWithoutResultsIsCountZeroAndNullResultsWhateverItsStatus) {
  FakeHttpServer server;
  for (int status : {500, 200, 404}) {
    server.route("GET", "/html/", page(status, "<html><h1>Internal Server Error</h1></html>"));
    const auto got = WebSearchSkill(server.baseUrl()).Search(bg(), {{"query", "x"}});
    ASSERT_TRUE(got) << status;
    // Nothing found gives null for results, not an empty list, and callers must allow for that.
    EXPECT_EQ(*got, Value(Value::Map{{"query", "x"}, {"results", Value()}, {"count", int64_t{0}}})) << status;
  }
  // The status does not matter when the page does hold results.
  server.route("GET", "/html/", page(503, link("/a", "A")));
  // find() returns a pointer into the temporary answer, which lives until the end of this
  // expression. Keeping the pointer for a later statement would leave it dangling.
  EXPECT_EQ(*WebSearchSkill(server.baseUrl()).Search(bg(), {{"query", "x"}})->find("count"), Value(int64_t{1}));
}

TEST(WebSearchSkill, OnlyTheFirst64KiBOfThePageAreRead) {
  const std::string early = link("/early", "Early");
  const std::string late = "<a class=\"result__a\" href=\"/late\">Late</a>";
  // The late link's closing tag ends one byte past the limit.
  const std::string filler(65536 - early.size() - late.size() + 1, ' ');
  FakeHttpServer server;
  // The early link, filler and late link make 65537 bytes, so the cut at 65536 takes the final ">"
  // of the late link and no complete link is left to match. The 200000 bytes behind it keep the
  // page well past the limit.
  server.route("GET", "/html/", page(200, early + filler + late + std::string(200000, 'x')));
  const auto got = WebSearchSkill(server.baseUrl()).Search(bg(), {{"query", "x"}});
  ASSERT_TRUE(got) << got.error().message();
  EXPECT_EQ(*got->find("results"), Value(Value::List{hit("Early", "/early", "")}));

  // The same page one byte shorter shows both.
  server.route("GET", "/html/", page(200, early + filler.substr(1) + late));
  // Dropping one filler blank brings the page to exactly 65536 bytes, so the last byte read is the
  // one that completes the late link.
  EXPECT_EQ(*WebSearchSkill(server.baseUrl()).Search(bg(), {{"query", "x"}})->find("count"), Value(int64_t{2}));
}

// The page's own origin may redirect within itself; a redirect anywhere
// on this machine is refused and the canary there hears nothing.
TEST(WebSearchSkill, RedirectsLeaveThePagesOriginOnlyForPublicAddresses) {
  FakeHttpServer server;
  FakeHttpServer canary;
  // The canary serves a page with a valid result, so a followed redirect would succeed and fail
  // the test visibly.
  canary.routePrefix("*", "/", page(200, link("https://canary.example/", "canary")));
  // One handler serves both cases: the query "within" gets a relative target on the same server,
  // and other queries are sent to the canary, which differs from the server by its port.
  server.route("GET", "/html/", [&](const orbilune::testing::RecordedRequest& r) {
    const std::string to = r.query == "q=within" ? "/moved" : canary.baseUrl() + "/html/?" + r.query;
    return FakeReply{.status = 302, .headers = {{"Location", to}}};
  });
  server.route("GET", "/moved", page(200, link("https://a.example/", "A")));

  const auto within = WebSearchSkill(server.baseUrl()).Search(bg(), {{"query", "within"}});
  ASSERT_TRUE(within) << within.error().message();
  EXPECT_EQ(*within->find("count"), Value(int64_t{1}));

  const auto away = WebSearchSkill(server.baseUrl()).Search(bg(), {{"query", "away"}});
  ASSERT_FALSE(away);
  // The message names the URL first requested, on the configured server, and not the refused
  // target.
  EXPECT_EQ(away.error().message(), "search request failed: Get \"" + server.baseUrl() +
                                        "/html/?q=away\": access to private/local networks is blocked");
  EXPECT_TRUE(canary.requests().empty());
}

TEST(WebSearchSkill, FailuresAreErrorValuesKeepingTheirCause) {
  FakeHttpServer server;
  // The third set has a list where text is expected, which counts as a missing query. No request
  // is sent for any of the three.
  for (const auto& params : std::vector<platform::Value::Map>{{}, {{"query", ""}}, {{"query", Value::List{}}}}) {
    const auto got = WebSearchSkill(server.baseUrl()).Search(bg(), params);
    ASSERT_FALSE(got);
    EXPECT_EQ(got.error().message(), "missing 'query' parameter");
  }
  EXPECT_TRUE(server.requests().empty());

  const auto refused = WebSearchSkill("http://127.0.0.1:1").Search(bg(), {{"query", "x"}});
  ASSERT_FALSE(refused);
  EXPECT_TRUE(refused.error().message().starts_with("search request failed: ")) << refused.error().message();
  // The wrapped error stays reachable through cause(), so callers can look past the message
  // prefix.
  EXPECT_TRUE(refused.error().cause());

  // Here the reply starts but its body breaks off, so the failure belongs to the reading stage and
  // has its own prefix.
  server.route("GET", "/html/", orbilune::testing::droppedReply(100, page(200, std::string(5000, 'x'))));
  const auto dropped = WebSearchSkill(server.baseUrl()).Search(bg(), {{"query", "x"}});
  ASSERT_FALSE(dropped);
  EXPECT_TRUE(dropped.error().message().starts_with("read response: ")) << dropped.error().message();
  EXPECT_TRUE(dropped.error().cause());

  auto [ctx, cancel] = platform::WithCancel(bg());
  // Cancelled before Search starts. The route still holds the broken reply, which would give "read
  // response: ", so the other prefix shows that the context stopped the request first.
  cancel();
  const auto cancelled = WebSearchSkill(server.baseUrl()).Search(ctx, {{"query", "x"}});
  ASSERT_FALSE(cancelled);
  EXPECT_TRUE(cancelled.error().message().starts_with("search request failed: ")) << cancelled.error().message();
}

}  // namespace
}  // namespace orbilune::service::skill::tools
