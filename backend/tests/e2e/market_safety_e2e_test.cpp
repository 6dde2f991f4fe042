// A hostile skill market, through the real binary: answers that redirect to
// the server's own machine reach nothing, and listings too large to hold
// are refused without a row or a burst of memory.

#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include <fstream>
#include <optional>
#include <string>

#include "tests/harness/db_view.h"
#include "tests/harness/fake_http_server.h"
#include "tests/harness/server_process.h"
#include "tests/harness/temp_server_dir.h"

namespace orbilune::testing {
namespace {

using nlohmann::json;

FakeReply redirectTo(const std::string& location) {
  return FakeReply{.status = 302, .headers = {{"Location", location}}, .body = "moved"};
}

FakeReply searchAnswer(const json& listing) {
  return jsonReply(200, json{{"Skills", {listing}}, {"Total", 1}}.dump());
}

std::string errorText(const std::string& body) {
  const json j = json::parse(body, nullptr, false);
  return j.is_object() && j.contains("error") && j["error"].is_string() ? j["error"].get<std::string>() : body;
}

std::string marketConfig(const FakeHttpServer& market) {
  return "market:\n  clawhub_url: " + market.baseUrl() + "/v1\n";
}

// Search, detail and download of the configured market each redirect to a
// canary on this machine, spelled three ways; the canary hears nothing and
// its answer never reaches the client. The install still goes through on
// the written SKILL.md, as for any failed download.
TEST(MarketSafetyE2E, RedirectsFromTheMarketNeverReachTheServersOwnMachine) {
  FakeHttpServer canary;
  canary.routePrefix("*", "/", jsonReply(200, "canary-secret"));
  const std::string port = std::to_string(canary.port());
  FakeHttpServer market;
  for (const std::string& prefix : {std::string("/v1"), std::string()}) {
    market.route("GET", prefix + "/skills", [port](const RecordedRequest& r) {
      if (r.query.starts_with("q=m2&")) {
        return searchAnswer({{"Id", "m2"}, {"Name", "downloaded"}, {"Description", "d"}, {"Slug", "clawhub/m2"}});
      }
      return redirectTo("http://127.0.0.1:" + port + "/search");
    });
    market.route("GET", prefix + "/skills/m1", redirectTo("http://localhost:" + port + "/detail"));
    market.route("GET", prefix + "/skills/m2/download", redirectTo("http://[::ffff:127.0.0.1]:" + port + "/download"));
  }
  TempServerDir dir(marketConfig(market));
  ServerProcess server(dir);
  ASSERT_TRUE(server.start());
  const HttpProbe probe = server.probe();

  const auto search = probe.get("/market/skills?q=x");
  EXPECT_EQ(search.status, 500);
  EXPECT_EQ(errorText(search.body), "failed to search market: clawhub: request failed: Get \"" + market.baseUrl() +
                                        "/skills?q=x&limit=20&offset=0\": access to private/local networks is blocked");
  const auto detail = probe.get("/market/skills/m1");
  EXPECT_EQ(detail.status, 500);
  EXPECT_EQ(errorText(detail.body), "failed to fetch skill: clawhub: request failed: Get \"" + market.baseUrl() +
                                        "/skills/m1\": access to private/local networks is blocked");
  const auto install = probe.post("/market/skills/m2/install", "");
  EXPECT_EQ(install.status, 201) << install.body;

  int downloads = 0;
  for (const auto& r : market.requests()) downloads += r.path.ends_with("/download");
  EXPECT_EQ(downloads, 2);  // under /v1, then the bare path
  EXPECT_TRUE(canary.requests().empty()) << canary.requests().front().target;
  for (const auto& body : {search.body, detail.body, install.body}) {
    EXPECT_EQ(body.find("canary-secret"), std::string::npos) << body;
  }
  EXPECT_EQ(server.stop(), 0);
}

// The peak resident size the kernel has seen for pid, in KiB.
std::optional<long> peakResidentKiB(int pid) {
  std::ifstream status("/proc/" + std::to_string(pid) + "/status");
  for (std::string line; std::getline(status, line);) {
    if (line.starts_with("VmHWM:")) return std::stol(line.substr(6));
  }
  return std::nullopt;
}

// A 2 MiB SKILL.md and one with 100,000 actions are refused with a clear
// error; no row is stored and the server's peak memory barely moves.
TEST(MarketSafetyE2E, OversizedListingsAreRefusedAndNothingIsStored) {
  std::string big = "---\nName: big\n---\n";
  while (big.size() < (2u << 20)) big += "filler line of the listing text\n";
  std::string many = "---\nName: many\n---\n## Actions\n";
  for (int i = 0; i < 100'000; ++i) many += "- a" + std::to_string(i) + "\n";
  ASSERT_LT(many.size(), 1u << 20);  // within the size cap: the action cap refuses it

  FakeHttpServer market;
  market.route("GET", "/v1/skills", [&](const RecordedRequest& r) {
    const std::string id = r.query.starts_with("q=big&") ? "big" : "many";
    return searchAnswer({{"Id", id}, {"Name", id}, {"Description", "d"}, {"SkillMarkdown", id == "big" ? big : many}});
  });
  TempServerDir dir(marketConfig(market));
  ServerProcess server(dir);
  ASSERT_TRUE(server.start());
  const HttpProbe probe = server.probe();
  const auto before = peakResidentKiB(server.pid());
  ASSERT_TRUE(before);

  const auto tooBig = probe.post("/market/skills/big/install", "");
  EXPECT_EQ(tooBig.status, 500);
  EXPECT_EQ(errorText(tooBig.body), "install failed: market install: SKILL.md of skill \"big\" exceeds 1048576 bytes");
  const auto tooMany = probe.post("/market/skills/many/install", "");
  EXPECT_EQ(tooMany.status, 500);
  EXPECT_EQ(errorText(tooMany.body),
            "install failed: market install: parse SKILL.md: ParseSkillMD: more than 1000 actions");
  EXPECT_EQ(probe.get("/health").status, 200);

  const auto after = peakResidentKiB(server.pid());
  ASSERT_TRUE(after);
  EXPECT_LT(*after - *before, 64 * 1024) << "VmHWM went from " << *before << " kB to " << *after << " kB";
  EXPECT_EQ(DbView(dir.cfgDir() / "orbilune.db").column("SELECT name FROM skills WHERE name IN ('big', 'many')"),
            std::vector<std::string>{});
  EXPECT_EQ(server.stop(), 0);
}

}  // namespace
}  // namespace orbilune::testing
