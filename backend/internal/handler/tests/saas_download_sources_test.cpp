// The dependency download policy built from the downloads settings: the
// defaults of blank settings, the built-in table when no source is given,
// and the document's keys as a client reads them.

#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include <string>
#include <tuple>
#include <vector>

#include "internal/config/config.h"
#include "internal/handler/saas_download_sources.h"
#include "pkg/platform/json/record.h"

namespace orbilune::handler {
namespace {

using nlohmann::json;

// Takes the policy through the record writer and parses the text back, so the tests compare what a
// client would receive. A failed write is recorded as a test failure and then parsed as "null",
// which spares the helper from reading a value that isn't there.
json written(const config::DownloadsConfig& d) {
  auto text = platform::json::writeRecord(dependencyDownloadSources(d));
  EXPECT_TRUE(text);
  return json::parse(text.value_or("null"));
}

// Collects the keys of the outermost object in the order of the text. The parsed value can't tell,
// because nlohmann::json keeps its object keys sorted; the parser callback sees each key as it is
// read.
std::vector<std::string> keysInOrder(const std::string& objectText) {
  std::vector<std::string> out;
  json::parser_callback_t keep = [&](int depth, json::parse_event_t event, json& parsed) {
    // Keys of the outermost object arrive at depth 1 and those of nested objects deeper, so
    // {"a":{"b":1},"c":2} yields a and c.
    if (depth == 1 && event == json::parse_event_t::key) out.push_back(parsed.get<std::string>());
    // Returning false would drop the element from the result; the callback only watches.
    return true;
  };
  const json parsed = json::parse(objectText, keep);
  EXPECT_TRUE(parsed.is_object());
  return out;
}

TEST(DependencyDownloadSources, BlankSettingsTakeTheirDefaultsAndNoSourceGivesTheBuiltInTable) {
  // Two spaces and an empty string both count as blank.
  const json d = written(config::DownloadsConfig{.preferred = "  ", .cache_dir = ""});
  EXPECT_EQ(d["policy"]["preferred"], "auto");
  EXPECT_EQ(d["policy"]["cache_dir"], "./downloads");
  EXPECT_EQ(d["policy"]["blocked_domains"], json(config::defaultBlockedDomains()));
  // The line above compares with the same function the defaults come from; the fixed count also
  // notices a change of the list itself.
  EXPECT_EQ(d["policy"]["blocked_domains"].size(), 2u);
  EXPECT_EQ(d["policy"]["rules"][0],
            "Do not depend on Aliyun OSS by default unless allow_oss=true is explicitly configured.");

  // Fatal on a mismatch, because the lines below index up to element 3 and indexing a const json
  // array past its end is undefined.
  ASSERT_EQ(d["sources"].size(), 4u);
  const json& gateway = d["sources"][0];
  EXPECT_EQ(gateway["ID"], "official-download-gateway");
  EXPECT_EQ(gateway["Name"], "Official download gateway");
  EXPECT_EQ(gateway["BaseURL"], std::string(config::kOfficialDownloadHost) + "/orbilune");
  EXPECT_EQ(gateway["ManifestURL"], std::string(config::kOfficialDownloadHost) + "/orbilune/dependencies/latest.json");
  EXPECT_EQ(gateway["Priority"], 10);
  EXPECT_EQ(gateway["Enabled"], true);
  const json& releases = d["sources"][1];
  EXPECT_EQ(releases["BaseURL"], std::string(config::kCodeHost) + "/your-org/orbilune-dependencies/releases");
  EXPECT_EQ(releases["Enabled"], false);
  EXPECT_EQ(d["sources"][3]["Notes"], "Recommended for private deployments.");
  // Same ids, types, addresses, modes, priorities and flags as the loader's table.
  const auto loaded = config::defaultDownloadSources();
  const auto builtIn = builtInDownloadSources();
  // Must hold before the loop, which uses one index for both tables.
  ASSERT_EQ(loaded.size(), builtIn.size());
  for (std::size_t i = 0; i < loaded.size(); ++i) {
    // std::tie compares the fields pairwise in the listed order, so the two lists must name the
    // same fields in the same places.
    EXPECT_EQ(std::tie(loaded[i].id, loaded[i].type, loaded[i].base_url, loaded[i].manifest_url, loaded[i].auth_mode,
                       loaded[i].priority, loaded[i].enabled),
              std::tie(builtIn[i].id, builtIn[i].type, builtIn[i].base_url, builtIn[i].manifest_url,
                       builtIn[i].auth_mode, builtIn[i].priority, builtIn[i].enabled));
  }
}

TEST(DependencyDownloadSources, AllowedStorageWithNoDomainsBlocksNoneAndGivenDomainsStayAsGiven) {
  // Compared with an empty array and not null: a client can go through the list without checking
  // for its absence.
  EXPECT_EQ(written({.allow_oss = true})["policy"]["blocked_domains"], json::array());
  // The given list replaces the defaults and isn't merged with them, even though storage is not
  // allowed here.
  EXPECT_EQ(written({.allow_oss = false, .blocked_domains = {"x.example"}})["policy"]["blocked_domains"],
            json::array({"x.example"}));
}

TEST(DependencyDownloadSources, TheDocumentAndItsPartsKeepTheirKeyOrder) {
  config::DownloadsConfig d;
  // The source with the larger priority number comes first on purpose. The checks at the end
  // expect b before a, so the written list follows the settings and isn't sorted by priority, and
  // two given sources leave no trace of the four built-in ones.
  d.sources = {{.id = "b", .priority = 30}, {.id = "a", .priority = 10, .enabled = true}};
  auto text = platform::json::writeRecord(dependencyDownloadSources(d));
  ASSERT_TRUE(text);
  EXPECT_EQ(keysInOrder(*text),
            (std::vector<std::string>{"manifest_schema", "policy", "recommended_packages", "sources"}));
  const json doc = json::parse(*text);
  // Inner orders are read from the written text (neither object nests one).
  auto objectAfter = [&](const std::string& key) {
    // Cuts one object out of the text: skip past the key, then keep everything up to the first
    // closing brace. From "policy":{"x":1},"y":2 it returns {"x":1}. A nested object, or a brace
    // inside a string value, would end the cut too early.
    const std::string rest = text->substr(text->find(key) + key.size());
    return rest.substr(0, rest.find('}') + 1);
  };
  EXPECT_EQ(keysInOrder(objectAfter("\"policy\":")),
            (std::vector<std::string>{"allow_oss", "blocked_domains", "cache_dir", "preferred", "rules",
                                      "verify_sha256"}));
  // The search text includes the opening bracket so that the cut starts at the first source.
  // Unlike the policy's keys these aren't alphabetical, so a writer that sorted its keys would
  // fail here.
  EXPECT_EQ(keysInOrder(objectAfter("\"sources\":[")),
            (std::vector<std::string>{"ID", "Name", "Type", "BaseURL", "ManifestURL", "AuthMode", "Priority",
                                      "Enabled", "Notes"}));
  ASSERT_EQ(doc["sources"].size(), 2u);
  EXPECT_EQ(doc["sources"][0]["ID"], "b");
  EXPECT_EQ(doc["sources"][1]["ID"], "a");
  // Equality of json objects ignores key order, so this checks only the values.
  EXPECT_EQ(doc["recommended_packages"][3],
            json({{"id", "wan2.2-or-ltx-video"},
                  {"reason", "Local video generation candidate; large files should be mirror-distributed."},
                  {"type", "model_weight"}}));
}

}  // namespace
}  // namespace orbilune::handler
