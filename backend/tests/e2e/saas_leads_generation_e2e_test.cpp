// Content drafts, leads and lead replies through the real binary, with a
// fake vendor on loopback as the server's OpenAI provider: the prompts it
// received byte for byte, the model each task went to, what was stored and
// the usage each route counts.

#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include <filesystem>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "tests/e2e/workspace_server.h"
#include "tests/harness/db_view.h"
#include "tests/harness/fake_http_server.h"

namespace orbilune::testing {
namespace {

using nlohmann::json;

// The tests drive the ws-1 routes as the signed-in owner and compare three places: the HTTP
// answer, the rows in the server's database file and the chat requests the vendor recorded. Each
// test starts a server and vendor of its own, but state builds up inside a test, so expected
// counts, prompts and notes depend on the requests sent before them. Rows that need a special
// shape, such as a plan with an empty platform, are inserted through the seed connection instead
// of the API.
constexpr const char* kChat = kChatPath;

// A started server whose provider is the fake vendor, with the owner of ws-1 signed in.
class WorkbenchServer : public FakeChatVendor, public SignedInServer {
 public:
  // Bases are built in the order of the class's base list, so the vendor exists before the
  // server's YAML is put together, and it is destroyed after the server. The extra YAML is joined
  // on as plain text and so has to begin with a top-level key. The vendor's first answer carries a
  // title label, a cover label and one line of text; tests that need other wording call answer().
  explicit WorkbenchServer(const std::string& extraYaml = "")
      : FakeChatVendor("Title: 新标题\nCover copy: 封面\n正文"), SignedInServer(llmYaml("copy-m") + extraYaml) {}

  void answer(const std::string& text) { answerChats(text); }
  // Hides the base's two-argument form so that tests name just the part below ws-1. It is static,
  // so the access test can build a path and send it with headers of its own.
  static std::string path(const std::string& rest) { return SignedInServer::path("ws-1", rest); }

  // The chat requests the vendor got, as JSON.
  std::vector<json> chats() const {
    // Parsing with exceptions off turns an unreadable body into a discarded value that still takes
    // its slot, so the size remains the number of chat requests and the order remains that of
    // their arrival.
    std::vector<json> out;
    for (const auto& r : vendor.requests()) {
      if (r.path == kChat) out.push_back(json::parse(r.body, nullptr, false));
    }
    return out;
  }
  // The marker for an empty list avoids back() on an empty vector and makes a comparison fail with
  // readable text. Each call also checks the rule that the whole prompt travels as one single user
  // message, with no system message beside it.
  std::string lastPrompt() const {
    const auto all = chats();
    if (all.empty()) return "<no chat>";
    const json& m = all.back()["messages"];
    EXPECT_EQ(m.size(), 1u);
    EXPECT_EQ(m.back()["role"], "user");
    return m.back()["content"];
  }
};

// Returns the new row's id, or an empty string after recording the failure. It uses EXPECT because
// gtest's fatal assertions only work in functions that return void.
std::string created(const WorkbenchServer& s, const std::string& rest, const std::string& b) {
  const ProbeReply r = s.post(rest, b);
  EXPECT_EQ(r.status, 201) << rest << ": " << r.body;
  return r.status == 201 ? data(r).value("id", std::string()) : std::string();
}

// A missing counter reads as -1, not 0, so an answer without the field cannot pass for an account
// with no usage: before would be -1, and the expected 0 would not match a second -1.
int64_t aiExecutions(const WorkbenchServer& s) {
  const ProbeReply r = s.get("billing");
  EXPECT_EQ(r.status, 200) << r.body;
  return data(r)["usage"].value("ai_execution", int64_t{-1});
}

// A plan seeded as stored, so its platform may be empty.
void seedPlan(WorkbenchServer& s, const std::string& id, const std::string& title, const std::string& platform) {
  // Both times are bound from this one reading, so the row is created and updated in the same
  // second.
  const int64_t now = unixNow();
  // The brand id is a fixed one that the tests never create, so each draft made from this plan
  // pairs it with a different brand. The goal is fixed too and shows up in the prompt as the
  // content goal.
  s.seed().exec("INSERT INTO content_plans (id, workspace_id, brand_id, title, platform, content_type, source, goal, "
                "status, created_at, updated_at) VALUES (?, 'ws-1', 'other-brand', ?, ?, 'post', 'manual', ?, "
                "'idea', ?, ?)",
                {id, title, platform, "涨粉", now, now});
}

TEST(SaaSContentGenerateE2E, ALabelledAnswerBecomesADraftFromTheWholePromptAndCountsOneExecution) {
  WorkbenchServer s;
  ASSERT_TRUE(s.started);
  // Read before the brand, persona and role are created, so the later check for before + 1 also
  // shows that creating those three counts no execution.
  const int64_t before = aiExecutions(s);
  const std::string brand =
      created(s, "brands", R"({"name":"B","positioning":"平价护肤","audience":"学生"})");
  const std::string persona = created(s, "persona-profiles",
                                      R"({"name":"P","style":"亲切","expertise":"成分","boundaries":"不夸大"})");
  // The generate request names only the role. The three persona lines of the prompt are reached
  // through the persona_id stored here.
  const std::string role = created(s, "agent-roles", R"({"name":"文案官","description":"写稿","persona_id":")" +
                                                         persona + R"("})");
  // The plan need not be the brand's.
  seedPlan(s, "plan-1", "夏日防晒", "douyin");

  const ProbeReply r = s.post("content-assets/generate", R"({"brand_id":")" + brand +
                                                             R"(","plan_id":"plan-1","role_id":")" + role +
                                                             R"(","direction":"多用口语"})");
  ASSERT_EQ(r.status, 201) << r.body;
  const json asset = data(r);
  EXPECT_EQ(asset["title"], "新标题");
  EXPECT_EQ(asset["cover_text"], "封面");
  EXPECT_EQ(asset["status"], "draft");
  // The tags are joined from platform, content type and brand name, here douyin, post and B. The
  // vendor's text has no tags line.
  EXPECT_EQ(asset["tags"], "douyin,post,B");
  // Reading the labels copies the title and cover out without cutting them from the text: the body
  // keeps the full answer, and the outline is the same text again.
  EXPECT_EQ(asset["body"], "Title: 新标题\nCover copy: 封面\n正文");
  EXPECT_EQ(asset["outline"], asset["body"]);
  EXPECT_EQ(asset["brand_id"], brand);
  EXPECT_EQ(asset["plan_id"], "plan-1");
  EXPECT_EQ(asset["review"], "");
  // An unset time is left out of the answer; it is not sent as null.
  EXPECT_FALSE(asset.contains("published_at"));
  EXPECT_EQ(s.count("SELECT COUNT(*) FROM content_assets"), 1);
  EXPECT_EQ(aiExecutions(s), before + 1);
  // Expects exactly one execution row, tied to the new draft by its id. The metadata is compared
  // as text, so its key order and spacing count as well.
  EXPECT_EQ(DbView(s.dbFile()).column("SELECT reference_id || '|' || metadata FROM usage_events WHERE "
                                      "event_type = 'ai_execution'"),
            std::vector<std::string>{asset["id"].get<std::string>() +
                                     R"(|{"model":"copy-m","provider":"orbilune","routing_mode":"router",)"
                                     R"("source":"model_router:default-text:global_fallback"})"});

  // The values trace back to their rows: B, 平价护肤 and 学生 come from the brand, douyin, 夏日防晒 and 涨粉
  // from the plan, the agent lines from the role, the persona lines from the persona and 多用口语 from
  // the request. Comparing the whole text also pins the labels, the blank lines and the order.
  EXPECT_EQ(s.lastPrompt(),
            "You are OrbiLune's social content production agent. Create a Chinese draft that can enter human review.\n"
            "\n"
            "Brand name: B\n"
            "Brand positioning: 平价护肤\n"
            "Target audience: 学生\n"
            "Publishing platform: douyin\n"
            "Content type: post\n"
            "Topic title: 夏日防晒\n"
            "Content goal: 涨粉\n"
            "Agent name: 文案官\n"
            "Agent responsibility: 写稿\n"
            "Persona style: 亲切\n"
            "Persona expertise: 成分\n"
            "Persona boundaries: 不夸大\n"
            "Additional direction: 多用口语\n"
            "\n"
            "Please output these sections:\n"
            "Title:\n"
            "Cover copy:\n"
            "Body or script:\n"
            "Storyboard or paragraph outline:\n"
            "Tags:\n"
            "Publishing notes:\n"
            "\n"
            "Requirements: fit the platform tone, keep information density high, avoid empty slogans, and do not "
            "promise unverifiable data.");
  EXPECT_EQ(s.chats().back()["model"], "copy-m");
}

TEST(SaaSContentGenerateE2E, WithoutLabelsTheDraftFallsBackToThePlanAndTheBrand) {
  WorkbenchServer s;
  ASSERT_TRUE(s.started);
  const std::string brand = created(s, "brands", R"({"name":"B"})");
  const int64_t now = unixNow();
  // Inserted straight into the table with an empty name, so that the cover and tag fallbacks can
  // be seen when there is no brand name to add.
  s.seed().exec("INSERT INTO brands (id, workspace_id, name, platform, created_at, updated_at) "
                "VALUES ('nameless', 'ws-1', '', 'mixed', ?, ?)",
                {now, now});
  // The empty platform keeps its place in the tags, which is why they start with a comma below.
  seedPlan(s, "plan-1", "夏日防晒", "");

  struct Case {
    std::string answer, brand, title, cover, tags;
  };
  // In the first row a full-width colon makes no label, so the plan's title stands and the cover
  // is built as brand, bar, title. In the second a dash after 标题 does make one. In the third both
  // cover labels are present and the 封面文案 line wins over 封面. In the last the nameless brand leaves
  // the plan's title alone, with no bar, and the tags end in a comma.
  const Case cases[] = {
      {"just a body\nTitle：全角冒号不算", brand, "夏日防晒", "B | 夏日防晒", ",post,B"},
      // A cover copy equal to the plan's title takes the brand's name too.
      {"标题- 中文标题\n封面: 夏日防晒", brand, "中文标题", "B | 夏日防晒", ",post,B"},
      {"封面文案:主封面\n封面:次封面", brand, "夏日防晒", "主封面", ",post,B"},
      {"nothing", "nameless", "夏日防晒", "夏日防晒", ",post,"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.answer);
    s.answer(c.answer);
    // The same plan serves each row of the table; a plan that already has a draft still yields a
    // new one with 201.
    const ProbeReply r = s.post("content-assets/generate", R"({"brand_id":")" + c.brand + R"(","plan_id":"plan-1"})");
    ASSERT_EQ(r.status, 201) << r.body;
    EXPECT_EQ(data(r)["title"], c.title);
    EXPECT_EQ(data(r)["cover_text"], c.cover);
    EXPECT_EQ(data(r)["tags"], c.tags);
  }
  // Without a role its and the persona's lines are empty; so is the direction.
  EXPECT_NE(s.lastPrompt().find("Agent name: \nAgent responsibility: \nPersona style: \nPersona expertise: \n"
                                "Persona boundaries: \nAdditional direction: \n\n"),
            std::string::npos);
  // A role id that matches nothing does not stop the draft, unlike an unknown brand or plan, which
  // are answered with 404.
  s.answer("x");
  EXPECT_EQ(s.post("content-assets/generate", R"({"brand_id":")" + brand + R"(","plan_id":"plan-1","role_id":"nope"})")
                .status,
            201);
}

TEST(SaaSContentGenerateE2E, BadRequestsAndAFailingVendorStoreNothing) {
  WorkbenchServer s;
  ASSERT_TRUE(s.started);
  const std::string brand = created(s, "brands", R"({"name":"B"})");
  seedPlan(s, "plan-1", "T", "xhs");
  struct Case {
    std::string body;
    int status;
    std::string error;
  };
  // The rows also fix the order of the checks: body, required ids, brand, plan. With both ids
  // unknown the answer is "brand not found", so the brand is looked up first.
  const Case cases[] = {
      {"[", 400, "invalid request body"},
      {R"({"brand_id":")" + brand + R"("})", 400, "brand_id and plan_id are required"},
      {R"({"plan_id":"plan-1"})", 400, "brand_id and plan_id are required"},
      {R"({"brand_id":"nope","plan_id":"nope"})", 404, "brand not found"},
      {R"({"brand_id":")" + brand + R"(","plan_id":"nope"})", 404, "content plan not found"},
  };
  for (const Case& c : cases) {
    const ProbeReply r = s.post("content-assets/generate", c.body);
    EXPECT_EQ(r.status, c.status) << c.body << ": " << r.body;
    EXPECT_EQ(errorOf(r), c.error) << c.body;
  }
  // The refusals above come before the model is asked, so a bad request costs no vendor call.
  EXPECT_TRUE(s.chats().empty());

  // From here on the vendor answers chats with 500. The request itself is valid, so what follows
  // is the result of the vendor's failure alone.
  s.vendor.route("POST", kChat, jsonReply(500, R"({"error":{"message":"vendor down"}})"));
  const ProbeReply r = s.post("content-assets/generate", R"({"brand_id":")" + brand + R"(","plan_id":"plan-1"})");
  EXPECT_EQ(r.status, 500) << r.body;
  EXPECT_NE(errorOf(r), "");
  // These counts cover the whole test: neither the refused requests nor the failed one left a
  // draft or a usage event, and creating the brand counted nothing either.
  EXPECT_EQ(s.count("SELECT COUNT(*) FROM content_assets"), 0);
  EXPECT_EQ(s.count("SELECT COUNT(*) FROM usage_events"), 0);
}

TEST(SaaSContentGenerateE2E, AVideoKindGoesToTheShortVideoRouteAndAnythingElseToCopywriting) {
  // The two routes share no capability, and the video one has the higher priority, 50 against 10.
  // If priority alone decided, each kind would end at video-m, so the copywriting cases show that
  // the capability is matched first.
  WorkbenchServer s(R"(model_router:
  models:
    - id: video
      provider: orbilune
      model: video-m
      capabilities: [short_video]
      priority: 50
      status: active
    - id: copy
      provider: orbilune
      model: copy-route-m
      capabilities: [copywriting, text]
      priority: 10
      status: active
)");
  ASSERT_TRUE(s.started);
  const std::string brand = created(s, "brands", R"({"name":"B"})");
  seedPlan(s, "plan-1", "T", "xhs");
  // " VIDEO " is matched after trimming and without regard to case. "short video" with a space is
  // not the name short_video, so it takes the copywriting route, as an empty kind does.
  const std::pair<std::string, std::string> cases[] = {
      {" VIDEO ", "video-m"}, {"short_video", "video-m"}, {"short video", "copy-route-m"}, {"", "copy-route-m"}};
  for (const auto& [kind, model] : cases) {
    const ProbeReply r = s.post("content-assets/generate", R"({"brand_id":")" + brand +
                                                               R"(","plan_id":"plan-1","kind":")" + kind + R"("})");
    ASSERT_EQ(r.status, 201) << kind << ": " << r.body;
    EXPECT_EQ(s.chats().back()["model"], model) << kind;
    // The kind goes into the prompt as sent, "post" when empty.
    EXPECT_NE(s.lastPrompt().find("\nContent type: " + (kind.empty() ? std::string("post") : kind) + "\n"),
              std::string::npos)
        << kind;
  }
}

TEST(SaaSLeadsE2E, ALeadGetsItsDefaultsItsStageFromItsStatusAndCountsAsUsageOnCreateOnly) {
  WorkbenchServer s;
  ASSERT_TRUE(s.started);
  ASSERT_EQ(s.get("billing").status, 200);
  // Only the nickname is missing, yet the message names the three required fields together.
  ProbeReply r = s.post("leads", R"({"brand_id":"b1","channel":"xhs"})");
  EXPECT_EQ(r.status, 400);
  EXPECT_EQ(errorOf(r), "brand_id, channel and nickname are required");

  // This test creates no brand b1: a lead is accepted with a brand id that has no brand row behind
  // it.
  r = s.post("leads", R"({"brand_id":"b1","channel":"xhs","nickname":"小王"})");
  ASSERT_EQ(r.status, 201) << r.body;
  const json lead = data(r);
  EXPECT_EQ(lead["intent_level"], "medium");
  EXPECT_EQ(lead["status"], "new");
  EXPECT_EQ(lead["deal_stage"], "new");
  EXPECT_EQ(lead["deal_value"], 0);
  EXPECT_EQ(lead["workspace_id"], "ws-1");
  EXPECT_FALSE(lead.contains("next_follow_up_at"));
  const std::string id = lead["id"];

  // Without a deal_stage the stage is taken from the status, here contacted. A null time is
  // accepted and means the same as leaving the field out.
  r = s.post("leads", R"({"brand_id":"b2","channel":"dy","nickname":"N","status":"contacted",)"
                      R"("next_follow_up_at":null,"deal_value":300,"notes":"老客户"})");
  ASSERT_EQ(r.status, 201) << r.body;
  EXPECT_EQ(data(r)["deal_stage"], "contacted");
  EXPECT_EQ(data(r)["deal_value"], 300);
  EXPECT_FALSE(data(r).contains("next_follow_up_at"));
  // A stage that is given wins over the one taken from the status. The time is turned into UTC:
  // 10:00 at +08:00 becomes 02:00Z.
  r = s.post("leads", R"({"brand_id":"b1","channel":"dy","nickname":"M","status":"contacted","deal_stage":"won",)"
                      R"("next_follow_up_at":"2024-05-01T10:00:00+08:00"})");
  ASSERT_EQ(r.status, 201) << r.body;
  EXPECT_EQ(data(r)["deal_stage"], "won");
  EXPECT_EQ(data(r)["next_follow_up_at"], "2024-05-01T02:00:00Z");
  // An empty string is not treated like null: it is refused with the same message as text that is
  // no time at all.
  for (const char* bad : {R"("")", R"("tomorrow")"}) {
    r = s.post("leads", std::string(R"({"brand_id":"b1","channel":"dy","nickname":"X","next_follow_up_at":)") + bad +
                            "}");
    EXPECT_EQ(r.status, 400) << bad;
    EXPECT_EQ(errorOf(r), "next_follow_up_at must be RFC3339");
  }
  // Five more creates were sent after the missing nickname was refused, three good and two with a
  // bad time; only the good ones left a row.
  EXPECT_EQ(s.count("SELECT COUNT(*) FROM leads"), 3);
  // The lead's single usage row has quantity 1 and empty metadata.
  EXPECT_EQ(DbView(s.dbFile()).column("SELECT event_type || '|' || quantity || '|' || metadata FROM usage_events "
                                      "WHERE reference_id = '" + id + "'"),
            std::vector<std::string>{"lead|1|"});
  EXPECT_EQ(data(s.get("billing"))["usage"]["lead"], 3);

  // Filters: each when given, both together narrow further; newest first.
  EXPECT_EQ(data(s.get("leads")).size(), 3u);
  // Of the three leads, the first is b1 and new, the second b2 and contacted, the third b1 and
  // contacted. That gives 1 for new, 2 for contacted and 1 for b1 with contacted.
  EXPECT_EQ(data(s.get("leads?status=new")).size(), 1u);
  EXPECT_EQ(data(s.get("leads?status=contacted")).size(), 2u);
  EXPECT_EQ(data(s.get("leads?brand_id=b1&status=contacted")).size(), 1u);
  // An empty status filters nothing, so both b1 leads come back. Newest first puts the lead
  // created first at index 1.
  EXPECT_EQ(data(s.get("leads?brand_id=b1&status="))[1]["id"], id);

  // Update: deal_value 0 keeps the value, a status leaves the stage, null keeps the time, "" is refused.
  r = s.patch("leads/" + id, R"({"deal_value":500})");
  ASSERT_EQ(r.status, 200) << r.body;
  r = s.patch("leads/" + id, R"({"deal_value":0,"status":"negotiating","next_follow_up_at":null,"brand_id":"b9"})");
  ASSERT_EQ(r.status, 200) << r.body;
  EXPECT_EQ(data(r)["deal_value"], 500);
  EXPECT_EQ(data(r)["status"], "negotiating");
  EXPECT_EQ(data(r)["deal_stage"], "new");
  // A lead keeps its brand: the b9 in the patch is ignored without an error.
  EXPECT_EQ(data(r)["brand_id"], "b1");
  r = s.patch("leads/" + id, R"({"next_follow_up_at":""})");
  EXPECT_EQ(r.status, 400);
  EXPECT_EQ(errorOf(r), "next_follow_up_at must be RFC3339");
  r = s.patch("leads/" + id, R"({"next_follow_up_at":"2024-06-01T00:00:00Z"})");
  EXPECT_EQ(data(r)["next_follow_up_at"], "2024-06-01T00:00:00Z");
  EXPECT_EQ(s.patch("leads/nope", "{}").status, 404);
  EXPECT_EQ(errorOf(s.patch("leads/nope", "{}")), "lead not found");
  // The same unknown lead gives a different error here, so the body is parsed before the lead is
  // looked up.
  EXPECT_EQ(errorOf(s.patch("leads/nope", "[")), "invalid request body");
  // Still the three creates: updates add no usage event, whether they succeed or are refused.
  EXPECT_EQ(s.count("SELECT COUNT(*) FROM usage_events"), 3);
}

TEST(SaaSLeadsE2E, AReplyIsKeptOnlyWhenAskedAndCountsOneExecutionEitherWay) {
  WorkbenchServer s;
  ASSERT_TRUE(s.started);
  // The spaces around the text are there on purpose; the answer and the stored notes below have
  // them trimmed.
  s.answer("  您好，方便明天聊聊吗？ ");
  const std::string role = created(s, "agent-roles", R"({"name":"销售顾问"})");
  const std::string fresh = created(s, "leads", R"({"brand_id":"b1","channel":"xhs","nickname":"小王",)"
                                                R"("contact":"wx:abc","intent_level":"high"})");
  // Joins the columns into one text so that a single comparison notices a change in any of them,
  // updated_at included. The COALESCE is needed because in SQL joining a NULL makes the whole
  // result NULL, which would hide the other columns.
  const auto leadRow = [&](const std::string& id) {
    return DbView(s.dbFile()).column("SELECT status || '|' || deal_stage || '|' || notes || '|' || "
                                     "COALESCE(next_follow_up_at, 'null') || '|' || updated_at FROM leads "
                                     "WHERE id = '" + id + "'");
  };
  const auto untouched = leadRow(fresh);
  // Filters on the event type because creating the lead has already added a usage event of its own
  // kind.
  const auto executions = [&] { return s.count("SELECT COUNT(*) FROM usage_events WHERE event_type = 'ai_execution'"); };

  // Without persist: only the reply, the lead as it was, the follow-up fields ignored even when unreadable.
  ProbeReply r = s.post("leads/generate-reply", R"({"lead_id":")" + fresh + R"(","role_id":")" + role +
                                                    R"(","next_follow_up_status":"contacted","next_follow_up_at":"soon"})");
  ASSERT_EQ(r.status, 200) << r.body;
  // Compares the whole body, so a lead sent along with the reply would fail here.
  EXPECT_EQ(body(r), json::parse(R"({"data":{"reply":"您好，方便明天聊聊吗？"}})"));
  EXPECT_EQ(leadRow(fresh), untouched);
  EXPECT_EQ(executions(), 1);
  // The execution refers to the lead's id even though nothing about the lead was stored.
  EXPECT_EQ(DbView(s.dbFile()).column("SELECT reference_id FROM usage_events WHERE event_type = 'ai_execution'"),
            std::vector<std::string>{fresh});
  // Empty notes leave their label with a trailing space. The request gave no goal, so the built-in
  // sentence stands in its place.
  EXPECT_EQ(s.lastPrompt(),
            "You are OrbiLune's lead follow-up agent. Generate a Chinese reply that can be sent directly to the "
            "customer.\n"
            "\n"
            "Customer nickname: 小王\n"
            "Source channel: xhs\n"
            "Intent level: high\n"
            "Current status: new\n"
            "Contact method: wx:abc\n"
            "Historical notes: \n"
            "Execution role: 销售顾问\n"
            "Communication goal: Move the next effective conversation forward, confirm needs and budget, and provide "
            "a clear next step.\n"
            "\n"
            "Requirements: use a natural tone, respect the customer's pace, provide a clear next step, and do not "
            "invent promises.");
  EXPECT_EQ(s.chats().back()["model"], "copy-m");

  // With persist on a new lead: both move to contacted and the notes begin with the reply's block.
  r = s.post("leads/generate-reply", R"({"lead_id":")" + fresh + R"(","persist":true,"goal":"约时间",)"
                                     R"("next_follow_up_status":"contacted","next_follow_up_at":"2024-05-01T10:00:00+08:00"})");
  ASSERT_EQ(r.status, 200) << r.body;
  // With persist the answer holds the updated lead beside the reply.
  json lead = data(r)["lead"];
  EXPECT_EQ(data(r)["reply"], "您好，方便明天聊聊吗？");
  EXPECT_EQ(lead["status"], "contacted");
  EXPECT_EQ(lead["deal_stage"], "contacted");
  // The notes were empty, so the block starts at once, with no blank line before it.
  EXPECT_EQ(lead["notes"], "AI suggested reply:\n您好，方便明天聊聊吗？");
  EXPECT_EQ(lead["next_follow_up_at"], "2024-05-01T02:00:00Z");
  // This request sent no role_id, so the role line is empty, and its own goal replaces the
  // built-in sentence.
  EXPECT_NE(s.lastPrompt().find("Execution role: \nCommunication goal: 约时间\n"), std::string::npos);
  EXPECT_EQ(executions(), 2);

  // A second block is appended; a stage that moved on stays.
  ASSERT_EQ(s.patch("leads/" + fresh, R"({"deal_stage":"negotiating"})").status, 200);
  r = s.post("leads/generate-reply", R"({"lead_id":")" + fresh + R"(","persist":true,"next_follow_up_status":"followed"})");
  ASSERT_EQ(r.status, 200) << r.body;
  lead = data(r)["lead"];
  EXPECT_EQ(lead["status"], "followed");
  EXPECT_EQ(lead["deal_stage"], "negotiating");
  // Blocks are separated by one blank line, and earlier notes are kept in front.
  EXPECT_EQ(lead["notes"], "AI suggested reply:\n您好，方便明天聊聊吗？\n\nAI suggested reply:\n您好，方便明天聊聊吗？");
  // The prompt carries the notes as they stood before this request, which means the first block
  // was already in it.
  EXPECT_NE(s.lastPrompt().find("Historical notes: AI suggested reply:\n"), std::string::npos);
  EXPECT_EQ(executions(), 3);

  // A bad time with persist is refused after the model answered: nothing stored, nothing counted.
  const auto before = leadRow(fresh);
  const std::size_t calls = s.chats().size();
  r = s.post("leads/generate-reply", R"({"lead_id":")" + fresh + R"(","persist":true,"next_follow_up_status":"x",)"
                                     R"("next_follow_up_at":"tomorrow"})");
  EXPECT_EQ(r.status, 400);
  EXPECT_EQ(errorOf(r), "next_follow_up_at must be RFC3339");
  EXPECT_EQ(s.chats().size(), calls + 1);
  // Comparing the whole row shows that the status "x" from the refused request was not written
  // either, although only the time was bad.
  EXPECT_EQ(leadRow(fresh), before);
  EXPECT_EQ(executions(), 3);

  EXPECT_EQ(errorOf(s.post("leads/generate-reply", "{}")), "lead_id is required");
  EXPECT_EQ(errorOf(s.post("leads/generate-reply", "[")), "invalid request body");
  r = s.post("leads/generate-reply", R"({"lead_id":"nope"})");
  EXPECT_EQ(r.status, 404);
  EXPECT_EQ(errorOf(r), "lead not found");

  // A failing vendor: 500 with its error, nothing counted.
  s.vendor.route("POST", kChat, jsonReply(500, R"({"error":{"message":"vendor down"}})"));
  // persist is set so that a successful answer would have changed the row; the unchanged row shows
  // that the vendor's error stops the request before the write.
  r = s.post("leads/generate-reply", R"({"lead_id":")" + fresh + R"(","persist":true})");
  EXPECT_EQ(r.status, 500);
  EXPECT_EQ(leadRow(fresh), before);
  EXPECT_EQ(executions(), 3);
}

TEST(SaaSLeadsE2E, OnlyMembersReachTheRoutes) {
  WorkbenchServer s;
  ASSERT_TRUE(s.started);
  // The outsider has a valid session but belongs to ws-2 only, which is what separates the 403
  // below from the 401 of a request with no token.
  const SeededMember outsider =
      seedSignedInMember(s.seed(), {.userID = "user-2", .workspaceID = "ws-2", .token = "token-of-user-2"});
  HttpProbe probe(s.baseUrl());
  // The bodies are empty objects and the lead id x does not exist. A member would get 400 or 404
  // for the POST and PATCH requests here, so 403 and 401 show that access is checked before the
  // body or the lead.
  for (const auto& [method, rest] : std::vector<std::pair<std::string, std::string>>{
           {"GET", "leads"}, {"POST", "leads"}, {"POST", "leads/generate-reply"}, {"PATCH", "leads/x"},
           {"POST", "content-assets/generate"}}) {
    const std::string p = WorkbenchServer::path(rest);
    const auto send = [&](const HeaderList& h) {
      if (method == "GET") return probe.get(p, h);
      if (method == "PATCH") return probe.patch(p, "{}", h);
      return probe.post(p, "{}", h);
    };
    EXPECT_EQ(send(bearer(outsider.token)).status, 403) << rest;
    EXPECT_EQ(send({}).status, 401) << rest;
  }
  EXPECT_TRUE(s.chats().empty());
}

}  // namespace
}  // namespace orbilune::testing
