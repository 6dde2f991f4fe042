#pragma once
// Golden answers of the running server: a transcript of calls (status, the
// headers a route answers with, the body bytes) compared with a file under
// tests/e2e/golden/. ORBILUNE_UPDATE_GOLDEN=1 writes the files instead.
//
// Only what differs from run to run is rewritten, each rewrite visible here:
//   - literal texts the test names (the temp dir as <dir>, a fake's URL),
//   - times (RFC 3339, and "2006-01-02 15:04[:05]" texts) as <time>, except
//     those of 2001: the tests seed those (restampInRowOrder, audit rows),
//     so how a stored time is shown stays pinned,
//   - UUIDs as <uuid-N>, N counted by first appearance in the transcript,
//     so a row that moves or an id that is reused still shows.
// Date, X-Request-Id and Content-Length are left out of the headers (the
// body is compared whole); the rest are listed sorted by name.

#include <gtest/gtest.h>
#include <sqlite3.h>

#include <algorithm>
#include <cctype>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <regex>
#include <sstream>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "tests/harness/http_probe.h"

namespace orbilune::testing {

class GoldenTranscript {
 public:
  // Each pair: a text of this run and the placeholder that stands for it.
  explicit GoldenTranscript(std::vector<std::pair<std::string, std::string>> literals = {})
      : literals_(std::move(literals)) {}

  // Sends the call and records it; the reply for further checks.
  ProbeReply call(const HttpProbe& probe, std::string_view method, std::string_view path, std::string_view body = {}) {
    ProbeReply reply = probe.request(method, path, body);
    EXPECT_TRUE(reply.error.empty()) << method << " " << path << ": " << reply.error;
    record(method, path, body, reply);
    return reply;
  }

  void record(std::string_view method, std::string_view path, std::string_view body, const ProbeReply& reply) {
    text_ += "=== " + std::string(method) + " " + std::string(path) + "\n";
    if (!body.empty()) text_ += "--- sent\n" + std::string(body) + "\n";
    text_ += "--- status " + std::to_string(reply.status) + "\n";
    std::vector<std::pair<std::string, std::string>> headers;
    for (const auto& [name, value] : reply.headers) {
      const std::string lower = lowered(name);
      if (lower == "date" || lower == "x-request-id" || lower == "content-length") continue;
      headers.emplace_back(lower, name + ": " + value);
    }
    std::stable_sort(headers.begin(), headers.end(), [](const auto& a, const auto& b) { return a.first < b.first; });
    for (const auto& h : headers) text_ += h.second + "\n";
    text_ += "--- body\n" + reply.body + "\n";
  }

  // From now on the transcript shows placeholder where literal stood (a
  // token handed out during the run, say).
  void hide(std::string literal, std::string placeholder) {
    literals_.emplace_back(std::move(literal), std::move(placeholder));
  }

  std::string normalised() const {
    std::string out = text_;
    for (const auto& [literal, placeholder] : literals_) {
      if (literal.empty()) continue;
      for (std::size_t at = out.find(literal); at != std::string::npos; at = out.find(literal, at + placeholder.size())) {
        out.replace(at, literal.size(), placeholder);
      }
    }
    static const std::regex kTime(
        R"(\d{4}-\d\d-\d\dT\d\d:\d\d:\d\d(\.\d+)?(Z|[+-]\d\d:\d\d)|\d{4}-\d\d-\d\d \d\d:\d\d(:\d\d)?)");
    out = replaceMatches(out, kTime, [](const std::string& t) { return t.starts_with("2001-") ? t : "<time>"; });
    static const std::regex kUuid(R"([0-9a-f]{8}-[0-9a-f]{4}-[0-9a-f]{4}-[0-9a-f]{4}-[0-9a-f]{12})");
    std::map<std::string, std::string> seen;
    return replaceMatches(out, kUuid, [&seen](const std::string& id) {
      return seen.try_emplace(id, "<uuid-" + std::to_string(seen.size() + 1) + ">").first->second;
    });
  }

 private:
  template <class Rewrite>
  static std::string replaceMatches(const std::string& in, const std::regex& re, Rewrite rewrite) {
    std::string out;
    std::size_t last = 0;
    for (auto it = std::sregex_iterator(in.begin(), in.end(), re); it != std::sregex_iterator(); ++it) {
      out.append(in, last, static_cast<std::size_t>(it->position()) - last);
      out += rewrite(it->str());
      last = static_cast<std::size_t>(it->position() + it->length());
    }
    out.append(in, last);
    return out;
  }

  static std::string lowered(std::string s) {
    for (char& ch : s) ch = static_cast<char>(std::tolower(static_cast<unsigned char>(ch)));
    return s;
  }

  std::vector<std::pair<std::string, std::string>> literals_;
  std::string text_;
};

inline std::filesystem::path goldenPath(std::string_view name) {
  return std::filesystem::path(ORBILUNE_E2E_GOLDEN_DIR) / (std::string(name) + ".txt");
}

// Compares the transcript with golden/<name>.txt, or writes it there when
// ORBILUNE_UPDATE_GOLDEN=1.
inline void expectGolden(std::string_view name, const GoldenTranscript& transcript) {
  const std::string actual = transcript.normalised();
  const std::filesystem::path path = goldenPath(name);
  const char* update = std::getenv("ORBILUNE_UPDATE_GOLDEN");
  if (update && std::string_view(update) == "1") {
    std::filesystem::create_directories(path.parent_path());
    std::ofstream(path, std::ios::binary) << actual;
    return;
  }
  std::ifstream in(path, std::ios::binary);
  ASSERT_TRUE(in) << "no golden file " << path << "; write it with ORBILUNE_UPDATE_GOLDEN=1";
  std::stringstream expected;
  expected << in.rdbuf();
  const std::string want = expected.str();
  if (actual == want) return;
  const auto diff = std::mismatch(actual.begin(), actual.end(), want.begin(), want.end());
  const std::size_t at = static_cast<std::size_t>(diff.first - actual.begin());
  const std::size_t heading = actual.rfind("=== ", at);
  const std::string call =
      heading == std::string::npos ? "" : actual.substr(heading, actual.find('\n', heading) - heading);
  const std::size_t from = at < 80 ? 0 : at - 80;
  ADD_FAILURE() << "golden " << path << " differs at byte " << at << " (in " << call << ")\n  now:    "
                << actual.substr(from, 200) << "\n  golden: " << want.substr(from, 200)
                << "\nRewrite it with ORBILUNE_UPDATE_GOLDEN=1 only when the change is meant.";
}

// Writes into the database of a running server: only to give rows distinct
// stamps, so lists ordered by time read the same on every run.
inline void execSql(const std::filesystem::path& dbPath, const std::string& sql) {
  sqlite3* db = nullptr;
  ASSERT_EQ(sqlite3_open_v2(dbPath.c_str(), &db, SQLITE_OPEN_READWRITE, nullptr), SQLITE_OK) << dbPath;
  sqlite3_busy_timeout(db, 5000);
  char* err = nullptr;
  const int rc = sqlite3_exec(db, sql.c_str(), nullptr, nullptr, &err);
  EXPECT_EQ(rc, SQLITE_OK) << sql << ": " << (err ? err : "");
  sqlite3_free(err);
  sqlite3_close(db);
}

// created_at (and updated_at where asked) one minute apart in row order,
// from 2001-01-01T00:00:00Z, as the Unix-seconds text the columns hold.
inline void restampInRowOrder(const std::filesystem::path& dbPath, const std::string& table, bool updatedToo = true) {
  const std::string stamp = "CAST(978307200 + 60 * rowid AS TEXT)";
  execSql(dbPath, "UPDATE " + table + " SET created_at = " + stamp + (updatedToo ? ", updated_at = " + stamp : ""));
}

}  // namespace orbilune::testing
