/*
 * Drives the skill searcher against a local HTTP fake and a scripted clawhub executable, mostly
 * comparing whole answers. A search asks the API first; if that gives no usable hits the command
 * line tool is run, and if that gives nothing either the answer is a success=false map rather than
 * an error. The fixture owns both fakes and builds a new searcher per call, so a reply or tool
 * must be set up before the call that should meet it. PATH is shared by the whole process, so
 * changes go through setPath and TearDown puts the saved value back.
 */
#include "internal/service/skill/tools/skill_searcher.h"

#include <gtest/gtest.h>
#include <stdlib.h>

#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "internal/service/skill/tools/tests/tool_test_support.h"
#include "tests/harness/fake_cli.h"
#include "tests/harness/fake_http_server.h"
#include "tests/harness/scoped_env.h"

namespace orbilune::service::skill::tools {
namespace {

using platform::Value;
using orbilune::testing::FakeCli;
using orbilune::testing::FakeHttpServer;
using orbilune::testing::jsonReply;

// A market API fake, a temp dir for the fake clawhub, and this process's
// PATH (where the searcher looks the tool up, in processEnv()'s copy)
// restored afterwards.
class SkillSearcherTest : public ::testing::Test {
 protected:
  void SetUp() override {
    std::string tmpl = (std::filesystem::temp_directory_path() / "searcher-XXXXXX").string();
    // mkdtemp overwrites the XXXXXX in the string's own buffer, so tmpl holds the real directory
    // name only after this call; dir_ must be set after it.
    ASSERT_NE(::mkdtemp(tmpl.data()), nullptr);
    dir_ = tmpl;
    // getenv returns null for an unset PATH, and a std::string must not be built from null;
    // savedPath_ then stays empty.
    if (const char* p = ::getenv("PATH")) savedPath_ = p;
  }
  void TearDown() override {
    if (savedPath_) setPath(*savedPath_);
    std::filesystem::remove_all(dir_);
  }

  // A clawhub on PATH that runs script.
  FakeCli& installCli(const std::string& script) {
    // Each install gets its own directory (bin1, bin2, ...), so scripts do not overwrite each
    // other. emplace destroys the previous FakeCli, which leaves a reference from an earlier
    // installCli dangling: read its calls before installing the next one.
    cli_.emplace(dir_ / ("bin" + std::to_string(++installs_)), "clawhub", script);
    // Not pathValue(): an earlier removeCli() may have emptied PATH.
    const std::string path = cli_->path().parent_path().string() + ":" + savedPath_.value_or("/usr/bin:/bin");
    setPath(path);
    return *cli_;
  }
  // PATH that holds no clawhub.
  void removeCli() {
    // The directory exists but is empty, so the lookup fails even on a machine that has a clawhub
    // installed. Calling this twice in a test is fine, as create_directories accepts an existing
    // directory.
    std::filesystem::create_directories(dir_ / "empty");
    setPath((dir_ / "empty").string());
  }
  static void setPath(const std::string& path) {
    ::setenv("PATH", path.c_str(), 1);
    // setenv does not touch the copy that processEnv() hands out. Without the reread the searcher
    // would still look on the old PATH.
    platform::rereadProcessEnv();
  }
  // The base URL ends in /v1 and the searcher adds /skills/search itself, which together make the
  // path that apiAnswers routes.
  SkillSearcher searcher() const { return NewSkillSearcher(api_.baseUrl() + "/v1", processChildren()); }
  void apiAnswers(orbilune::testing::FakeReply reply) { api_.route("GET", "/v1/skills/search", std::move(reply)); }

  FakeHttpServer api_;
  std::filesystem::path dir_;
  std::optional<FakeCli> cli_;
  int installs_ = 0;
  std::optional<std::string> savedPath_;
};

// The whole answer when neither source has a hit. Comparing complete maps also catches an added or
// lost key.
Value notFound(const std::string& query) {
  return Value(Value::Map{{"success", false},
                          {"query", query},
                          {"error", "no results found"},
                          {"suggestion", "Try a different search query"}});
}

// The second entry has capitalised keys, an unknown key and missing fields. Keys match whatever
// their case, "extra" is dropped, and missing fields become empty text, null tags, 0.0 and 0.
// install_count is renamed to installs on the way.
TEST_F(SkillSearcherTest, ApiHitsComeBackInOrderUnderTheToolsKeys) {
  apiAnswers(jsonReply(200, R"({"data":[
      {"id":"s1","name":"pdf","description":"PDF tools","author":"ann","tags":["doc","pdf"],"rating":4.5,"install_count":120},
      {"ID":"s2","Name":"csv","extra":true}]})"));
  // This tool would deliver a line if it ran, so an empty call list at the end shows that API hits
  // stop the search before the fallback.
  FakeCli& cli = installCli("echo never");
  const auto got = searcher().Search(bg(), {{"query", "a b&c#d"}});
  ASSERT_TRUE(got) << got.error().message();
  const Value want = Value::Map{
      {"success", true},
      {"source", "clawhub_api"},
      {"query", "a b&c#d"},
      {"count", int64_t{2}},
      {"results",
       Value::List{Value::Map{{"id", "s1"},
                              {"name", "pdf"},
                              {"description", "PDF tools"},
                              {"author", "ann"},
                              {"tags", Value::List{"doc", "pdf"}},
                              {"rating", 4.5},
                              {"installs", int64_t{120}}},
                   Value::Map{{"id", "s2"},
                              {"name", "csv"},
                              {"description", ""},
                              {"author", ""},
                              {"tags", Value()},
                              {"rating", 0.0},
                              {"installs", int64_t{0}}}}},
  };
  EXPECT_EQ(*got, want);
  const auto requests = api_.requests();
  // One request is enough for a search that succeeds; its limit=5 is the default, since the
  // parameters give none.
  ASSERT_EQ(requests.size(), 1u);
  // The blank, "&" and "#" stay inside the one query value.
  EXPECT_EQ(requests[0].query, "q=a+b%26c%23d&limit=5");
  EXPECT_TRUE(cli.calls().empty());
}

// The fraction is cut towards zero: 2.9 is sent as 2 and -2.7 as -2, and negative limits are
// passed on unchanged. An int64 3 or the text "3" is not a double, so both give the default 5.
TEST_F(SkillSearcherTest, LimitCountsOnlyAsADoubleTruncatedWithoutBounds) {
  struct Case {
    const char* name;
    // nullopt leaves the key out of the parameters altogether, which differs from passing a null
    // Value.
    std::optional<Value> limit;
    const char* sent;
  };
  const Case cases[] = {
      {"absent", std::nullopt, "5"},       {"the integer 3", Value(int64_t{3}), "5"},
      {"2.9", Value(2.9), "2"},            {"-1", Value(-1.0), "-1"},
      {"-2.7", Value(-2.7), "-2"},         {"a text", Value("3"), "5"},
  };
  // An empty API list and a tool that exits with 1 send each search through both sources, so one
  // call shows the limit in the query string and in the tool's arguments.
  apiAnswers(jsonReply(200, R"({"data":[]})"));
  FakeCli& cli = installCli("exit 1");
  for (const auto& c : cases) {
    platform::Value::Map params{{"query", "pdf"}};
    if (c.limit) params["limit"] = *c.limit;
    const auto got = searcher().Search(bg(), params);
    ASSERT_TRUE(got) << c.name;
    EXPECT_EQ(*got, notFound("pdf")) << c.name;
    EXPECT_EQ(api_.requests().back().query, std::string("q=pdf&limit=") + c.sent) << c.name;
    EXPECT_EQ(cli.calls().back().args, (std::vector<std::string>{"search", "--limit", c.sent, "pdf"})) << c.name;
  }
}

TEST_F(SkillSearcherTest, EveryApiFailureFallsBackToTheCliLines) {
  struct Case {
    const char* name;
    orbilune::testing::FakeReply reply;
  };
  // The 201 and 500 replies carry a list that would be a hit under 200, so the status alone
  // rejects them. In the last case one badly typed field spoils the reply as a whole.
  const Case cases[] = {
      {"an empty list", jsonReply(200, R"({"data":[]})")},
      {"no data key", jsonReply(200, R"({"items":[{"id":"x"}]})")},
      {"a status other than 200", jsonReply(201, R"({"data":[{"id":"x"}]})")},
      {"a server error", jsonReply(500, R"({"data":[{"id":"x"}]})")},
      {"a body that is not JSON", jsonReply(200, "<html>")},
      {"a field of the wrong type", jsonReply(200, R"({"data":[{"id":"x","install_count":"many"}]})")},
  };
  // The shell's printf turns \n into line ends. Lines are trimmed and blank ones skipped, so this
  // output gives two names.
  FakeCli& cli = installCli("printf 'pdf-tools\\n  csv-tools  \\n\\n'");
  const Value want = Value::Map{
      {"success", true},
      {"source", "clawhub_cli"},
      {"query", "pdf"},
      {"count", int64_t{2}},
      {"results", Value::List{Value::Map{{"name", "pdf-tools"}, {"description", "Available via clawhub"}},
                              Value::Map{{"name", "csv-tools"}, {"description", "Available via clawhub"}}}},
  };
  for (const auto& c : cases) {
    apiAnswers(c.reply);
    const auto got = searcher().Search(bg(), {{"query", "pdf"}, {"limit", 3.0}});
    ASSERT_TRUE(got) << c.name;
    EXPECT_EQ(*got, want) << c.name;
  }
  // One tool run for each of the six replies. The check stands before the unreachable call below,
  // which runs the tool once more.
  EXPECT_EQ(cli.calls().size(), std::size(cases));

  // No API at all.
  const auto unreachable =
      NewSkillSearcher("http://127.0.0.1:1/v1", processChildren()).Search(bg(), {{"query", "pdf"}});
  ASSERT_TRUE(unreachable);
  EXPECT_EQ(*unreachable, want);
}

// The search API's host is configured, but its answer is not: a redirect
// to another port of this machine is refused, the canary there hears
// nothing, and the search goes on as for any failed API call.
TEST_F(SkillSearcherTest, ARedirectFromTheApiNeverReachesTheServersOwnMachine) {
  FakeHttpServer canary;
  // The canary would answer with a valid hit, so a followed redirect would show both in the answer
  // and in its request list.
  canary.routePrefix("*", "/", jsonReply(200, R"({"data":[{"id":"canary"}]})"));
  // With no tool to fall back on, a refused redirect has to end in the plain not-found answer.
  removeCli();
  for (const std::string& location : {canary.baseUrl() + "/search", "http://localhost:" + std::to_string(canary.port())}) {
    apiAnswers(orbilune::testing::FakeReply{.status = 302, .headers = {{"Location", location}}});
    const auto got = searcher().Search(bg(), {{"query", "pdf"}});
    ASSERT_TRUE(got);
    EXPECT_EQ(*got, notFound("pdf")) << location;
  }
  EXPECT_TRUE(canary.requests().empty());
  // One request per location: the configured API was reached both times, and it was the redirect
  // that was refused.
  EXPECT_EQ(api_.requests().size(), 2u);
}

TEST_F(SkillSearcherTest, CliOutputThatIsAJsonListOfObjectsIsTakenAsItIs) {
  apiAnswers(jsonReply(200, R"({"data":[]})"));
  // Objects keep their own keys, so "stars" and "slug" survive, unlike plain lines, which become
  // name and description. The blanks around the list do no harm, and the number 4 is read as the
  // double 4.0.
  installCli(R"(echo '  [{"name":"pdf","stars":4},{"slug":"csv"}]  ')");
  const auto got = searcher().Search(bg(), {{"query", "pdf"}});
  ASSERT_TRUE(got);
  EXPECT_EQ(*got->find("source"), Value("clawhub_cli"));
  EXPECT_EQ(*got->find("count"), Value(int64_t{2}));
  EXPECT_EQ(*got->find("results"),
            Value(Value::List{Value::Map{{"name", "pdf"}, {"stars", 4.0}}, Value::Map{{"slug", "csv"}}}));

  // An empty JSON list or null is no result; a list of texts is read as lines.
  for (const char* empty : {"echo '[]'", "echo null"}) {
    installCli(empty);
    EXPECT_EQ(*searcher().Search(bg(), {{"query", "pdf"}}), notFound("pdf")) << empty;
  }
  // A list of texts is not a list of objects, so the raw line becomes the name, brackets and
  // quotes included.
  installCli(R"(echo '["pdf"]')");
  EXPECT_EQ(*searcher().Search(bg(), {{"query", "pdf"}})->find("results"),
            Value(Value::List{Value::Map{{"name", "[\"pdf\"]"}, {"description", "Available via clawhub"}}}));
}

TEST_F(SkillSearcherTest, NothingFoundIsAnAnswerNotAnError) {
  apiAnswers(jsonReply(200, R"({"data":[]})"));

  removeCli();
  const auto missing = searcher().Search(bg(), {{"query", "pdf"}});
  ASSERT_TRUE(missing);
  EXPECT_EQ(*missing, notFound("pdf"));

  // The printed line would count as a hit, but exit status 2 discards it. The recorded call tells
  // this case from the missing tool above.
  FakeCli& failing = installCli("echo 'pdf-tools'; exit 2");
  EXPECT_EQ(*searcher().Search(bg(), {{"query", "pdf"}}), notFound("pdf"));
  EXPECT_EQ(failing.calls().size(), 1u);

  FakeCli& blank = installCli("printf '\\n  \\n'");
  EXPECT_EQ(*searcher().Search(bg(), {{"query", "pdf"}}), notFound("pdf"));
  EXPECT_EQ(blank.calls().size(), 1u);
}

// Such a query would be read by the tool as one of its options.
TEST_F(SkillSearcherTest, AQueryThatLooksLikeAnOptionNeverReachesTheCli) {
  apiAnswers(jsonReply(200, R"({"data":[]})"));
  // The script prints a usable line, so a not-found answer together with no calls shows that the
  // tool was never started. The API is still asked both times.
  FakeCli& cli = installCli("echo found");
  for (const char* query : {"-rf", "--help"}) {
    const auto got = searcher().Search(bg(), {{"query", query}});
    ASSERT_TRUE(got) << query;
    EXPECT_EQ(*got, notFound(query));
  }
  EXPECT_TRUE(cli.calls().empty());
  EXPECT_EQ(api_.requests().size(), 2u);
}

TEST_F(SkillSearcherTest, AMissingQueryIsTheOnlyErrorValue) {
  removeCli();
  // Absent, empty and non-text queries are treated alike, and all three are refused before a
  // request is sent.
  for (const auto& params : std::vector<platform::Value::Map>{{}, {{"query", ""}}, {{"query", 7.0}}}) {
    const auto got = searcher().Search(bg(), params);
    ASSERT_FALSE(got);
    EXPECT_EQ(got.error().message(), "missing 'query' parameter");
  }
  EXPECT_TRUE(api_.requests().empty());
}

TEST_F(SkillSearcherTest, ListReportsTheToolsOutputOrItsErrorTrimmed) {
  // Trimming works on the output as a whole: the outer blanks and line ends go, the line end
  // between the two names stays.
  FakeCli& cli = installCli("printf '  pdf-tools\\ncsv-tools\\n\\n'");
  auto got = searcher().List(bg(), {{"query", "ignored"}});
  ASSERT_TRUE(got);
  EXPECT_EQ(*got, Value(Value::Map{{"success", true}, {"skills", "pdf-tools\ncsv-tools"}}));
  EXPECT_EQ(cli.calls().back().args, std::vector<std::string>{"list"});

  // On a failing exit the standard output is dropped and the trimmed standard error becomes the
  // error text.
  installCli("echo partial; echo '  not logged in ' >&2; exit 1");
  got = searcher().List(bg(), {});
  ASSERT_TRUE(got);
  EXPECT_EQ(*got, Value(Value::Map{{"success", false}, {"error", "not logged in"}}));

  // A tool that cannot be found still gives an answer map, here with an empty error text, and not
  // an error value.
  removeCli();
  got = searcher().List(bg(), {});
  ASSERT_TRUE(got);
  EXPECT_EQ(*got, Value(Value::Map{{"success", false}, {"error", ""}}));
}

TEST_F(SkillSearcherTest, TheToolSeesTheServersEnvironmentWithoutModelKeys) {
  using orbilune::testing::ScopedEnv;
  // The mark proves that the environment is passed on at all. Without it, an empty key could
  // simply mean that the tool inherited nothing.
  const ScopedEnv vars[] = {{"ANTHROPIC_API_KEY", "sk-secret"}, {"SEARCHER_TEST_MARK", "kept"}};
  installCli(R"(echo "key=${ANTHROPIC_API_KEY} mark=${SEARCHER_TEST_MARK}")");
  const auto got = searcher().List(bg(), {});
  ASSERT_TRUE(got);
  EXPECT_EQ(*got->find("skills"), Value("key= mark=kept"));
}

}  // namespace
}  // namespace orbilune::service::skill::tools
