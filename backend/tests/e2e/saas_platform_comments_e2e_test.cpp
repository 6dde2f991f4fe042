// Platform comments and their model-drafted replies through the real binary,
// with a fake vendor on loopback as the server's provider, and the
// dependency download sources as the settings file gives them.

#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include <memory>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "tests/e2e/workspace_server.h"
#include "tests/harness/bounded_wait.h"
#include "tests/harness/db_view.h"
#include "tests/harness/fake_http_server.h"

namespace orbilune::testing {
namespace {

using nlohmann::json;

// Drives the platform comment routes and the dependency download sources route over HTTP, then
// checks the answers, the database rows and the prompts that reached a fake chat vendor. A comment
// test starts its own server, inserts publish jobs straight into the database because a comment
// must point at one, and creates comments through the route. A draft travels from the route to the
// vendor and back into the answer, and into the comment row when persisting is asked for. The
// download tests use no vendor: they start a server on a given settings text and read its answer.
class CommentServer : public FakeChatVendor, public SignedInServer {
 public:
  // The vendor base is listed first, so it is fully built before llmYaml produces the settings the
  // server starts with, and it is destroyed after the server. The canned reply has spaces on both
  // ends so that the draft tests can see it come back trimmed.
  CommentServer() : FakeChatVendor("  谢谢关注，私信聊  "), SignedInServer(llmYaml("reply-m")) {}

  // A publish job as its routes would have stored it.
  void putJob(const std::string& id, const std::string& workspace, const std::string& platform,
              const std::string& title) {
    const int64_t now = unixNow();
    // Writing the row directly lets a test choose the id and the workspace, including a workspace
    // the signed-in owner has no part in. Both timestamps take the same instant.
    seed().exec("INSERT INTO publish_jobs (id, workspace_id, brand_id, platform, content_type, title, "
                "review_status, publish_status, created_at, updated_at) "
                "VALUES (?, ?, '', ?, 'post', ?, 'approved', 'published', ?, ?)",
                {id, workspace, platform, title, now, now});
  }
  // Uses EXPECT because a function that returns a value cannot contain a gtest ASSERT. A refused
  // create is recorded as a failure here and the caller carries on with whatever data the answer
  // held.
  json createComment(const std::string& b) {
    const ProbeReply r = post("platform-comments", b);
    EXPECT_EQ(r.status, 201) << r.body;
    return data(r);
  }
  // Reads the newest request the vendor recorded. The whole prompt must travel as a single
  // message, so a separate system message would fail the size check. The marker text for no
  // request makes a comparison against a prompt fail legibly.
  std::string lastPrompt() const {
    const auto all = vendor.requests();
    if (all.empty()) return "<no chat>";
    const json m = json::parse(all.back().body, nullptr, false)["messages"];
    EXPECT_EQ(m.size(), 1u);
    return m.back().value("content", std::string());
  }
  // Counts over the whole database, whatever the workspace, which works because each test has a
  // server of its own.
  int64_t usage() const { return count("SELECT COUNT(*) FROM usage_events WHERE event_type = 'ai_execution'"); }
};

TEST(SaaSPlatformCommentsE2E, CreateChecksItsInputAndTakesThePlatformFromTheJob) {
  CommentServer s;
  ASSERT_TRUE(s.started);
  s.putJob("job-1", "ws-1", "douyin", "夏日防晒");
  s.putJob("job-other", "ws-other", "kuaishou", "x");

  struct Case {
    const char* body;
    int status;
    const char* error;
  };
  // The expected errors also fix the order of the checks. The last body has a job id of the wrong
  // type and no content at all, yet the answer is "invalid request body", so the types are read
  // before the required fields are looked at. Content made only of spaces counts as missing.
  for (const Case& c : std::vector<Case>{
           {R"({"publish_job_id":"job-1","content":"   "})", 400, "publish_job_id and content are required"},
           {R"({"content":"hi"})", 400, "publish_job_id and content are required"},
           {R"({"publish_job_id":"nope","content":"hi"})", 404, "publish job not found"},
           // Another workspace's job is not found either.
           {R"({"publish_job_id":"job-other","content":"hi"})", 404, "publish job not found"},
           {R"({"publish_job_id":1})", 400, "invalid request body"},
       }) {
    const ProbeReply r = s.post("platform-comments", c.body);
    EXPECT_EQ(r.status, c.status) << c.body << " " << r.body;
    EXPECT_EQ(errorOf(r), c.error) << c.body;
  }
  // A rejected request must leave no row behind, which the status codes alone would not show.
  EXPECT_EQ(s.count("SELECT COUNT(*) FROM platform_comments"), 0);

  // The padding in this body separates two rules: content is stored trimmed, while the author name
  // keeps its spaces. The platform is not sent at all, so "douyin" can only come from job-1.
  const json made = s.createComment(
      R"({"publish_job_id":"job-1","content":"  多少钱？  ","author_name":" 小王 ","external_comment_id":"e1"})");
  EXPECT_EQ(made["platform"], "douyin");
  EXPECT_EQ(made["content"], "多少钱？");
  EXPECT_EQ(made["author_name"], " 小王 ");
  EXPECT_EQ(made["intent_level"], "unknown");
  EXPECT_EQ(made["reply_status"], "needs_review");
  EXPECT_EQ(made["workspace_id"], "ws-1");
  // An unset reply time is left out of the answer, so the test asks for the key's absence and not
  // for a null.
  EXPECT_FALSE(made.contains("replied_at"));
  // 36 characters is the length of a hyphenated UUID: 32 hex digits and 4 hyphens.
  EXPECT_EQ(made["id"].get<std::string>().size(), 36u);

  // A "replied" status given on create stamps nothing.
  const json replied = s.createComment(R"({"publish_job_id":"job-1","content":"好","reply_status":"replied"})");
  EXPECT_EQ(replied["reply_status"], "replied");
  EXPECT_FALSE(replied.contains("replied_at"));
}

TEST(SaaSPlatformCommentsE2E, ListFiltersByJobAndStatusNewestFirst) {
  CommentServer s;
  ASSERT_TRUE(s.started);
  s.putJob("job-1", "ws-1", "douyin", "a");
  s.putJob("job-2", "ws-1", "xiaohongshu", "b");
  const std::string first = s.createComment(R"({"publish_job_id":"job-1","content":"1"})")["id"];
  const std::string second =
      s.createComment(R"({"publish_job_id":"job-1","content":"2","reply_status":"replied"})")["id"];
  const std::string third = s.createComment(R"({"publish_job_id":"job-2","content":"3"})")["id"];

  // Returns the ids in the order the server sent them, so comparing with a vector checks the
  // sorting along with the filtering.
  auto ids = [&](const std::string& query) {
    std::vector<std::string> out;
    const ProbeReply r = s.get("platform-comments" + query);
    EXPECT_EQ(r.status, 200) << r.body;
    for (const json& c : data(r)) out.push_back(c["id"]);
    return out;
  };
  // One second holds all three: the later insert comes first.
  EXPECT_EQ(ids(""), (std::vector<std::string>{third, second, first}));
  EXPECT_EQ(ids("?publish_job_id=job-1"), (std::vector<std::string>{second, first}));
  // Both filters apply together: job-1 has two comments, and only the first is still in
  // needs_review.
  EXPECT_EQ(ids("?publish_job_id=job-1&reply_status=needs_review"), (std::vector<std::string>{first}));
  // "replie" is a prefix of a real status. It matches nothing, so the filter compares whole
  // values, and an unknown status gives an empty list with 200 and not an error.
  EXPECT_EQ(ids("?reply_status=replie"), (std::vector<std::string>{}));
}

TEST(SaaSPlatformCommentsE2E, PatchStampsTheFirstReplyOnceAndAnEmptyBodyOnlyTouchesUpdatedAt) {
  CommentServer s;
  ASSERT_TRUE(s.started);
  s.putJob("job-1", "ws-1", "douyin", "a");
  const std::string id = s.createComment(R"({"publish_job_id":"job-1","content":"c","suggested_reply":"r0"})")["id"];
  // Back-date the row so a new updated_at shows.
  ASSERT_TRUE(s.seed().exec("UPDATE platform_comments SET created_at = '1000000000', updated_at = '1000000000'"));

  // An empty object is a valid patch. The fields it leaves out keep their values, and updated_at
  // still moves off the back-dated instant.
  ProbeReply r = s.patch("platform-comments/" + id, "{}");
  ASSERT_EQ(r.status, 200) << r.body;
  json c = data(r);
  EXPECT_EQ(c["suggested_reply"], "r0");
  EXPECT_EQ(c["reply_status"], "needs_review");
  EXPECT_EQ(c["intent_level"], "unknown");
  // 1000000000 seconds after the Unix epoch is 2001-09-09T01:46:40Z, so this proves that
  // created_at was left alone by the patch.
  EXPECT_EQ(c["created_at"], "2001-09-09T01:46:40Z");
  EXPECT_NE(c["updated_at"], "2001-09-09T01:46:40Z");
  EXPECT_FALSE(c.contains("replied_at"));

  // This is the first change to "replied" through a patch, and it is what sets replied_at.
  // Creating a comment as "replied" does not.
  r = s.patch("platform-comments/" + id, R"({"reply_status":"replied","intent_level":"high"})");
  ASSERT_EQ(r.status, 200) << r.body;
  c = data(r);
  EXPECT_EQ(c["reply_status"], "replied");
  EXPECT_EQ(c["intent_level"], "high");
  ASSERT_TRUE(c.contains("replied_at"));
  // Stamped once: a later "replied" keeps the first instant.
  ASSERT_TRUE(s.seed().exec("UPDATE platform_comments SET replied_at = '1000000000'"));
  // The stored reply time was moved to 2001 just before, so a second stamp would show as a
  // present-day value.
  r = s.patch("platform-comments/" + id, R"({"reply_status":"replied"})");
  ASSERT_EQ(r.status, 200) << r.body;
  EXPECT_EQ(data(r)["replied_at"], "2001-09-09T01:46:40Z");

  r = s.patch("platform-comments/nope", "{}");
  EXPECT_EQ(r.status, 404);
  EXPECT_EQ(errorOf(r), "comment not found");
}

TEST(SaaSPlatformCommentsE2E, AReplyDraftFillsThePromptAndPersistsOnlyWhenAsked) {
  CommentServer s;
  ASSERT_TRUE(s.started);
  s.putJob("job-1", "ws-1", "douyin", "夏日防晒");
  const std::string id =
      s.createComment(R"({"publish_job_id":"job-1","content":"贵吗","author_name":"小王","reply_status":"replied"})")
          ["id"];

  ProbeReply r = s.post("platform-comments/generate-reply", "{}");
  EXPECT_EQ(r.status, 400);
  EXPECT_EQ(errorOf(r), "comment_id is required");
  r = s.post("platform-comments/generate-reply", R"({"comment_id":"nope"})");
  EXPECT_EQ(r.status, 404);
  EXPECT_EQ(errorOf(r), "comment not found");
  // Both refusals happen before the model is asked, so a bad request costs no vendor call.
  EXPECT_TRUE(s.vendor.requests().empty());

  // Not persisted: the comment stays "replied", the draft still counts.
  r = s.post("platform-comments/generate-reply", R"({"comment_id":")" + id + R"("})");
  ASSERT_EQ(r.status, 200) << r.body;
  EXPECT_EQ(data(r)["reply"], "谢谢关注，私信聊");
  EXPECT_EQ(data(r)["comment"]["reply_status"], "replied");
  EXPECT_EQ(data(r)["comment"]["suggested_reply"], "");
  // Reads the row as well as the answer, since an unsaved draft must leave the stored status
  // untouched.
  EXPECT_EQ(s.column("SELECT reply_status FROM platform_comments"), std::vector<std::string>{"replied"});
  // The prompt is compared in full, so a change to its wording in the server has to be made here
  // too. The request named no goal, so the last line shows the default one.
  EXPECT_EQ(s.lastPrompt(),
            "You are OrbiLune's social comment operations agent. Generate a Chinese reply that a human operator can "
            "review and send.\n"
            "Requirements:\n"
            "- Sound natural and human, not like generic AI copy.\n"
            "- Do not exaggerate promises or invent facts.\n"
            "- If the comment is skeptical or negative, acknowledge the concern before explaining.\n"
            "- If conversion is appropriate, softly invite a private message, follow, or viewing related work.\n"
            "- Output only the reply text.\n"
            "\n"
            "Platform: douyin\n"
            "Post title: 夏日防晒\n"
            "Comment author: 小王\n"
            "Comment content: 贵吗\n"
            "Operations goal: Keep the brand voice, reply sincerely, address questions first, and invite a natural "
            "next interaction.");
  // Joins the three columns with "|" so that one string holds the event. The metadata comes last
  // because it is JSON and is parsed separately below.
  const auto usage = DbView(s.dbFile()).column(
      "SELECT quantity || '|' || reference_id || '|' || metadata FROM usage_events WHERE event_type = 'ai_execution'");
  ASSERT_EQ(usage.size(), 1u);
  const std::string prefix = "1|" + id + "|";
  // rfind with position 0 can match only at the start, so this is a prefix test. The id is
  // generated at run time, which is why the prefix is built and not written out.
  ASSERT_EQ(usage[0].rfind(prefix, 0), 0u) << usage[0];
  const json meta = json::parse(usage[0].substr(prefix.size()), nullptr, false);
  ASSERT_TRUE(meta.is_object()) << usage[0];
  std::vector<std::string> keys;
  // nlohmann's default object type iterates its keys in sorted order, so the expected list is
  // alphabetical and says nothing about the order in the stored text.
  for (const auto& [k, v] : meta.items()) keys.push_back(k);
  EXPECT_EQ(keys, (std::vector<std::string>{"model", "provider", "routing_mode", "source"}));
  EXPECT_EQ(meta["model"], "reply-m");

  // Persisted, with the job gone: an empty post title, the reply stored and
  // the comment back to review; its first reply time stays.
  ASSERT_EQ(s.patch("platform-comments/" + id, R"({"reply_status":"replied"})").status, 200);
  // The patch above set this time, as creating the comment as "replied" had not. Keeping the raw
  // column value lets the later check compare the stored instant exactly.
  const std::string repliedAt = s.column("SELECT replied_at FROM platform_comments").at(0);
  ASSERT_FALSE(repliedAt.empty());
  // Drafting reads the post title from the job at request time. With the job gone the request
  // still succeeds and the title line is left empty.
  ASSERT_TRUE(s.seed().exec("DELETE FROM publish_jobs"));
  r = s.post("platform-comments/generate-reply",
             R"({"comment_id":")" + id + R"(","goal":"促成私信","persist":true})");
  ASSERT_EQ(r.status, 200) << r.body;
  const json saved = data(r)["comment"];
  EXPECT_EQ(saved["suggested_reply"], "谢谢关注，私信聊");
  EXPECT_EQ(saved["reply_status"], "needs_review");
  EXPECT_TRUE(saved.contains("replied_at"));
  EXPECT_EQ(s.column("SELECT replied_at FROM platform_comments").at(0), repliedAt);
  EXPECT_NE(s.lastPrompt().find("\nPost title: \nComment author: 小王\n"), std::string::npos) << s.lastPrompt();
  EXPECT_TRUE(s.lastPrompt().ends_with("\nOperations goal: 促成私信"));
  EXPECT_EQ(s.column("SELECT suggested_reply || '|' || reply_status FROM platform_comments"),
            std::vector<std::string>{"谢谢关注，私信聊|needs_review"});
  // Two drafts, two events: the one that was not persisted counts as much as the one that was.
  EXPECT_EQ(s.usage(), 2);
}

TEST(SaaSPlatformCommentsE2E, APersistedDraftKeepsAPatchMadeWhileTheModelWasWriting) {
  CommentServer s;
  ASSERT_TRUE(s.started);
  s.putJob("job-1", "ws-1", "douyin", "t");
  const std::string id = s.createComment(R"({"publish_job_id":"job-1","content":"c"})")["id"];
  // Shared ownership lets the test and the vendor's reply handler both hold the gate, whichever
  // finishes with it last.
  const auto gate = std::make_shared<ReplyGate>();
  s.vendor.route("POST", kChatPath, heldReply(gate, jsonReply(200, chatCompletion("草稿"))));

  std::optional<ProbeReply> generated;
  // The request does not return until the gate opens, so it needs a thread of its own while this
  // one sends the patch. The result is read only after the join, so it needs no lock.
  std::thread drafting([&] {
    generated = s.post("platform-comments/generate-reply", R"({"comment_id":")" + id + R"(","persist":true})");
  });
  // Waiting for the arrival proves that the server has already asked the model, and so that the
  // patch lands in the middle of a draft. The wait is bounded, so a draft that does not arrive
  // ends in a failure and not a hang.
  const bool asked = gate->waitForArrivals(1, kEventLimit);
  if (asked) {
    // EXPECT and not ASSERT: returning from the test here would destroy a joinable std::thread,
    // which terminates the process.
    const ProbeReply patched = s.patch("platform-comments/" + id, R"({"intent_level":"high"})");
    EXPECT_EQ(patched.status, 200) << patched.body;
  }
  // Opened even when nothing arrived in time, because a late request would otherwise be held and
  // the join could block. The fatal check on the arrival waits until after the join for the same
  // reason.
  gate->open();
  drafting.join();
  ASSERT_TRUE(asked) << "the draft never reached the vendor";

  ASSERT_TRUE(generated);
  ASSERT_EQ(generated->status, 200) << generated->body;
  EXPECT_EQ(data(*generated)["comment"]["intent_level"], "high");
  // The row must hold both writes: "high" from the patch and the draft with its status. Saving
  // back the whole comment as it was read before the model call would put intent_level back to
  // "unknown".
  EXPECT_EQ(s.column("SELECT intent_level || '|' || suggested_reply || '|' || reply_status "
                     "FROM platform_comments"),
            std::vector<std::string>{"high|草稿|needs_review"});
}

// --- dependency download sources -------------------------------------------

// The answer's body as sent.
std::string downloadSourcesBody(const std::string& yaml) {
  // Each call starts a server of its own, because the sources come from the settings text it is
  // started with.
  SignedInServer s(yaml);
  EXPECT_TRUE(s.started);
  if (!s.started) return "";
  const ProbeReply r = s.get("social-ops/dependency-download-sources");
  EXPECT_EQ(r.status, 200) << r.body;
  return r.body;
}

// Parsing drops the order of the keys, so a test that cares about the order uses
// downloadSourcesBody and its raw text.
json downloadSources(const std::string& yaml) {
  return json::parse(downloadSourcesBody(yaml), nullptr, false).value("data", json());
}

TEST(SaaSDependencyDownloadSourcesE2E, TheDefaultSettingsGiveTheLoadedSourcesAndTheBlockedStorageDomains) {
  const json d = downloadSources("");
  // The settings text is empty, so the values below are the server's own defaults.
  const json& policy = d["policy"];
  EXPECT_EQ(policy["preferred"], "auto");
  EXPECT_EQ(policy["cache_dir"], "./downloads");
  EXPECT_EQ(policy["verify_sha256"], true);
  EXPECT_EQ(policy["allow_oss"], false);
  EXPECT_EQ(policy["blocked_domains"].size(), 2u);
  EXPECT_EQ(policy["rules"].size(), 4u);
  ASSERT_EQ(d["sources"].size(), 4u);
  std::vector<std::string> ids;
  for (const json& src : d["sources"]) ids.push_back(src["ID"]);
  EXPECT_EQ(ids, (std::vector<std::string>{"official-download-gateway", "github-releases", "netdisk-mirror",
                                           "customer-intranet"}));
  EXPECT_EQ(d["sources"][1]["Name"], "GitHub Releases");
  EXPECT_EQ(d["sources"][0]["BaseURL"], "https://download.orbilune.com/orbilune");
  EXPECT_EQ(d["recommended_packages"].size(), 5u);
  EXPECT_EQ(d["manifest_schema"]["required_fields"].size(), 10u);
}

TEST(SaaSDependencyDownloadSourcesE2E, AllowedStorageAndAnEmptyBlockListBlockNothingAndSourcesKeepTheirOrder) {
  // A preferred value of only spaces falls back to "auto", and an explicit empty list replaces the
  // default blocked domains where leaving the key out would keep them. The sources are written
  // with priority 30 before priority 10 to tell the file's order from a sorted one.
  const std::string sent = downloadSourcesBody(
      "downloads:\n"
      "  preferred: \"  \"\n"
      "  allow_oss: true\n"
      "  blocked_domains: []\n"
      "  sources:\n"
      "    - id: late\n      name: Late\n      type: netdisk\n      priority: 30\n      enabled: false\n"
      "    - id: early\n      name: Early\n      type: official_http\n      base_url: https://mirror.example\n"
      "      priority: 10\n      enabled: true\n");
  const json d = json::parse(sent, nullptr, false).value("data", json());
  EXPECT_EQ(d["policy"]["preferred"], "auto");
  EXPECT_EQ(d["policy"]["allow_oss"], true);
  // The empty list must come out as an empty array, not as null or a missing key.
  EXPECT_EQ(d["policy"]["blocked_domains"], json::array());
  // Only the two configured sources are listed, so they replace the defaults and are not added to
  // them. The disabled one is listed as well, with its flag.
  ASSERT_EQ(d["sources"].size(), 2u);
  EXPECT_EQ(d["sources"][0]["ID"], "late");
  EXPECT_EQ(d["sources"][0]["Priority"], 30);
  EXPECT_EQ(d["sources"][0]["Enabled"], false);
  EXPECT_EQ(d["sources"][1]["ID"], "early");
  // A source's keys are the record's own names, in its order.
  EXPECT_NE(sent.find(R"({"ID":"early","Name":"Early","Type":"official_http","BaseURL":"https://mirror.example",)"
                      R"("ManifestURL":"","AuthMode":"","Priority":10,"Enabled":true,"Notes":""})"),
            std::string::npos)
      << sent;
}

}  // namespace
}  // namespace orbilune::testing
