#include "internal/service/skill/tools/skill_searcher.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <limits>
#include <optional>
#include <string_view>
#include <vector>

#include <nlohmann/json.hpp>

#include "internal/service/skill/tools/child_environment.h"
#include "internal/service/skill/tools/tool_params.h"
#include "pkg/platform/format.h"
#include "pkg/platform/httpclient/client.h"
#include "pkg/platform/json/util.h"
#include "pkg/platform/json/value.h"
#include "pkg/platform/process/process.h"
#include "pkg/platform/url/escape.h"
#include "pkg/platform/utf8.h"

namespace orbilune::service::skill::tools {

namespace {

using platform::Value;

constexpr int64_t kDefaultLimit = 5;
constexpr std::string_view kProgram = "clawhub";

// f as a whole number: toward zero, and the lowest int64 for NaN and values
// out of the int64 range (where a C++ cast would have no defined answer).
int64_t truncateTowardZero(double f) {
  constexpr double kTwoTo63 = 9223372036854775808.0;
  if (std::isnan(f) || f >= kTwoTo63 || f < -kTwoTo63) return std::numeric_limits<int64_t>::min();
  return static_cast<int64_t>(f);
}

int64_t limitOf(const platform::Value::Map& params) {
  const Value* v = param(params, "limit");
  const std::optional<double> f = v ? v->getDouble() : std::nullopt;
  return f ? truncateTowardZero(*f) : kDefaultLimit;
}

std::string trimmed(std::string_view s) { return std::string(platform::trimSpace(s)); }

// One entry of the API's data list, under the tool's own keys. Any field of
// the wrong JSON type fails the whole answer, as a struct decode does.
platform::Result<Value> apiResult(const nlohmann::json& entry) {
  std::string id, name, description, author;
  std::vector<std::string> tags;
  double rating = 0;
  int64_t installs = 0;
  if (!entry.is_null()) {
    if (!entry.is_object()) return platform::fail("skill entry is not an object");
    for (auto r : {platform::json::readField(entry, "id", id), platform::json::readField(entry, "name", name),
                   platform::json::readField(entry, "description", description),
                   platform::json::readField(entry, "author", author), platform::json::readField(entry, "tags", tags),
                   platform::json::readField(entry, "rating", rating),
                   platform::json::readField(entry, "install_count", installs)}) {
      if (!r) return platform::fail(r.error());
    }
  }
  // Tags that were absent or null stay null, an empty list stays a list.
  const nlohmann::json* rawTags = entry.is_object() ? platform::json::findKey(entry, "tags") : nullptr;
  Value tagValue;
  if (rawTags && !rawTags->is_null()) {
    Value::List list;
    for (auto& t : tags) list.emplace_back(std::move(t));
    tagValue = Value(std::move(list));
  }
  return Value(Value::Map{{"id", id},
                          {"name", name},
                          {"description", description},
                          {"author", author},
                          {"tags", tagValue},
                          {"rating", rating},
                          {"installs", installs}});
}

// The API's results, or an error for anything but a 200 with a readable body.
platform::Result<Value::List> searchAPI(const platform::Context& ctx, const std::string& baseURL,
                                        const std::string& query, int64_t limit) {
  platform::httpclient::Request req;
  req.url = platform::sprintf("%s/skills/search?q=%s&limit=%d", baseURL, platform::queryEscape(query), limit);
  // The search API's answer may redirect anywhere; only its own origin is
  // reached whatever its address.
  platform::httpclient::Options options;
  options.outbound.emplace().trust(baseURL);
  const platform::httpclient::Client client(std::move(options));
  auto resp = client.send(ctx, req);
  if (!resp) return platform::fail(resp.error());
  if (resp->status != 200) return platform::fail(platform::errorf("search API status %d", resp->status));

  const nlohmann::json body = nlohmann::json::parse(resp->body, nullptr, false);
  if (body.is_discarded()) return platform::fail("search API answer is not JSON");
  if (!body.is_object()) return platform::fail("search API answer is not an object");
  Value::List results;
  const nlohmann::json* data = platform::json::findKey(body, "data");
  if (!data || data->is_null()) return results;
  if (!data->is_array()) return platform::fail("search API data is not a list");
  for (const auto& entry : *data) {
    auto one = apiResult(entry);
    if (!one) return platform::fail(one.error());
    results.push_back(std::move(*one));
  }
  return results;
}

// Runs clawhub with args; the outcome only when it started and exited with 0.
struct CliRun {
  bool ok = false;
  std::string stdoutText;
  std::string stderrText;
};

CliRun runCli(const platform::Context& ctx, std::vector<std::string> args, const ChildEnvironment& children) {
  platform::process::Command cmd;
  cmd.argv.emplace_back(kProgram);
  for (auto& a : args) cmd.argv.push_back(std::move(a));
  // The server's environment without the model keys.
  auto outcome = children.run(ctx, std::move(cmd));
  if (!outcome) return {};
  return {outcome->exitCode == 0 && outcome->signal == 0, std::move(outcome->stdoutText),
          std::move(outcome->stderrText)};
}

// Null decodes as an empty list, and a null entry as a null object.
bool isListOfObjects(const nlohmann::json& j) {
  if (j.is_null()) return true;
  if (!j.is_array()) return false;
  return std::all_of(j.begin(), j.end(), [](const nlohmann::json& e) { return e.is_object() || e.is_null(); });
}

// A JSON list of objects is taken as it is; any other output gives one
// result per non-blank line.
Value::List cliResults(std::string_view output) {
  const std::string text = trimmed(output);
  const nlohmann::json parsed = nlohmann::json::parse(text, nullptr, false);
  Value::List results;
  if (!parsed.is_discarded() && isListOfObjects(parsed)) {
    for (const auto& e : parsed) results.push_back(platform::json::fromJson(e));
    return results;
  }
  std::string_view rest = text;
  while (!rest.empty()) {
    const auto nl = rest.find('\n');
    const std::string_view line = rest.substr(0, nl);
    rest = nl == std::string_view::npos ? std::string_view{} : rest.substr(nl + 1);
    const std::string name = trimmed(line);
    if (name.empty()) continue;
    results.emplace_back(Value::Map{{"name", name}, {"description", "Available via clawhub"}});
  }
  return results;
}

Value found(std::string_view source, const std::string& query, Value::List results) {
  const auto count = static_cast<int64_t>(results.size());
  return Value(Value::Map{{"success", true},
                          {"source", source},
                          {"query", query},
                          {"results", Value(std::move(results))},
                          {"count", count}});
}

}  // namespace

platform::Result<platform::Value> SkillSearcher::Search(const platform::Context& ctx,
                                                        const platform::Value::Map& params) const {
  const std::string query = textParam(params, "query");
  if (query.empty()) return platform::fail("missing 'query' parameter");
  const int64_t limit = limitOf(params);

  // Why the API gave nothing does not matter: the tool is asked next.
  if (auto api = searchAPI(ctx, baseURL_, query, limit); api && !api->empty()) {
    return found("clawhub_api", query, std::move(*api));
  }

  // A query that begins with "-" would reach the tool as an option.
  if (!query.starts_with('-')) {
    const CliRun run = runCli(ctx, {"search", "--limit", std::to_string(limit), query}, children_);
    if (run.ok) {
      if (Value::List results = cliResults(run.stdoutText); !results.empty()) {
        return found("clawhub_cli", query, std::move(results));
      }
    }
  }

  return Value(Value::Map{{"success", false},
                          {"query", query},
                          {"error", "no results found"},
                          {"suggestion", "Try a different search query"}});
}

platform::Result<platform::Value> SkillSearcher::List(const platform::Context& ctx,
                                                      const platform::Value::Map& /*params*/) const {
  const CliRun run = runCli(ctx, {"list"}, children_);
  if (!run.ok) return Value(Value::Map{{"success", false}, {"error", trimmed(run.stderrText)}});
  return Value(Value::Map{{"success", true}, {"skills", trimmed(run.stdoutText)}});
}

}  // namespace orbilune::service::skill::tools
