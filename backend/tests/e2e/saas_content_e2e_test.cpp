// Brands, content plans, content assets, agent roles and persona profiles
// through the real binary: members seeded into the running server's
// database, requests signed with their known tokens.

#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "tests/e2e/workspace_server.h"
#include "tests/harness/db_view.h"

namespace orbilune::testing {
namespace {

using nlohmann::json;

// A started server with the owner of ws-1 signed in.
class ContentServer : public SignedInServer {
 public:
  // Requests signed with token, on any path.
  struct Signed {
    // Held by value together with the token, so a Signed made from as() can be kept in a local and
    // reused for many requests. Its methods take a whole path such as ContentServer::path("ws-1",
    // "brands"), unlike the server's own get and post, which take only the part below the owner's
    // workspace.
    HttpProbe probe;
    // May be empty: the tests use as("") for a caller whose requests must be answered with 401.
    std::string token;
    ProbeReply get(const std::string& p) const { return probe.get(p, bearer(token)); }
    ProbeReply post(const std::string& p, const std::string& body) const { return probe.post(p, body, bearer(token)); }
    ProbeReply patch(const std::string& p, const std::string& body) const {
      return probe.patch(p, body, bearer(token));
    }
  };
  // The braces fill Signed in field order, probe first and token second, so reordering the fields
  // breaks this line.
  Signed as(const std::string& token) const { return {probe(), token}; }
};

// The id of a record the owner created (201), or "".
std::string created(const ContentServer& s, const std::string& rest, const std::string& body) {
  // Posts as the signed-in owner. The check below is an EXPECT because gtest's ASSERT macros
  // return without a value and so cannot be used in a function that returns a string; a refused
  // creation is recorded as a failure and the calling test goes on with an empty id.
  const ProbeReply r = s.post(rest, body);
  EXPECT_EQ(r.status, 201) << rest << ": " << r.body;
  // The body is read as data only after a 201. A reply without an id also ends in "", so callers
  // have one failure value to think of.
  return r.status == 201 ? data(r).value("id", std::string()) : std::string();
}

// The owner's two brands come first, because the later refusals are judged against them: the
// stranger patches an existing id, and the final counts must still show exactly the owner's rows.
TEST(SaaSContentE2E, ABrandGetsMixedAsItsPlatformAndOnlyMembersReachTheRoutes) {
  ContentServer s;
  ASSERT_TRUE(s.started);
  ProbeReply r = s.get("brands");
  ASSERT_EQ(r.status, 200) << r.body;
  // Compared as raw text, so an empty family must come as an empty array under "data", not as null
  // or a missing key.
  EXPECT_EQ(r.body, R"({"data":[]})");

  r = s.post("brands", R"({"name":"B"})");
  ASSERT_EQ(r.status, 201) << r.body;
  // Kept whole, because the list is later compared with this object in one go.
  const json brand = data(r);
  EXPECT_EQ(brand["name"], "B");
  EXPECT_EQ(brand["platform"], "mixed");
  EXPECT_EQ(brand["workspace_id"], "ws-1");
  // The request sent no id, so the test cannot know its value and checks only the length.
  EXPECT_EQ(brand["id"].get<std::string>().size(), 36u);
  EXPECT_EQ(brand["positioning"], "");
  EXPECT_TRUE(brand["created_at"].get<std::string>().ends_with("Z"));
  // Equal times mark a record that has not been changed since its creation.
  EXPECT_EQ(brand["created_at"], brand["updated_at"]);
  // Reads the table itself: the default platform must be stored, not merely filled into the reply.
  // The one-element vector also shows that the post made a single row.
  EXPECT_EQ(DbView(s.dbFile()).column("SELECT platform FROM brands"), std::vector<std::string>{"mixed"});

  // A name of one space is present and kept as sent; no name is refused.
  r = s.post("brands", R"({"name":" "})");
  ASSERT_EQ(r.status, 201) << r.body;
  EXPECT_EQ(data(r)["name"], " ");
  // Leaves the name out altogether, which is the refused case, in contrast to the single space
  // above.
  r = s.post("brands", R"({"platform":"douyin"})");
  EXPECT_EQ(r.status, 400);
  EXPECT_EQ(errorOf(r), "name is required");

  // The refused post must have left no row, hence two entries. Comparing the second with the whole
  // creation reply shows that listing and creating describe a brand with the same fields and
  // values.
  const json list = data(s.get("brands"));
  ASSERT_EQ(list.size(), 2u);
  EXPECT_EQ(list[0]["name"], " ");  // newest first
  EXPECT_EQ(list[1], brand);

  // A member of another workspace is refused on each of the family's routes; so is a caller without a token.
  const SeededMember outsider =
      seedSignedInMember(s.seed(), {.userID = "user-2", .workspaceID = "ws-2", .token = "token-of-user-2"});
  // This token is valid, but for ws-2. The expected answer on ws-1 paths is therefore 403, for a
  // known caller who is no member, and not 401.
  const auto stranger = s.as(outsider.token);
  const std::string b = ContentServer::path("ws-1", "brands");
  EXPECT_EQ(stranger.get(b).status, 403);
  EXPECT_EQ(stranger.post(b, R"({"name":"X"})").status, 403);
  // The id belongs to an existing brand, so the 403 cannot come from a failed lookup.
  EXPECT_EQ(stranger.patch(b + "/" + brand["id"].get<std::string>(), R"({"name":"X"})").status, 403);
  for (const std::string rest : {"content-plans", "content-assets", "agent-roles", "persona-profiles"}) {
    EXPECT_EQ(stranger.get(ContentServer::path("ws-1", rest)).status, 403) << rest;
    // An empty object lacks the fields that a member would be told are required, so 403 instead of
    // 400 shows that membership is judged before the body.
    EXPECT_EQ(stranger.post(ContentServer::path("ws-1", rest), "{}").status, 403) << rest;
    EXPECT_EQ(s.as("").get(ContentServer::path("ws-1", rest)).status, 401) << rest;
  }
  // Two is the owner's count from above. The second query covers the patch, which would have
  // renamed a row without changing the count.
  EXPECT_EQ(s.count("SELECT COUNT(*) FROM brands"), 2);
  EXPECT_EQ(s.count("SELECT COUNT(*) FROM brands WHERE name = 'X'"), 0);
}

// Refused posts come first, so that the zero counts after them can show that a refusal leaves
// neither a plan nor a usage event. The accepted posts then raise the usage one by one.
TEST(SaaSContentE2E, APlanNeedsBrandTitleAndPlatformGetsItsDefaultsAndCountsAsUsage) {
  ContentServer s;
  ASSERT_TRUE(s.started);
  // The seeded workspace gets its subscription, and so its billing period, on the first summary: before the plan.
  ASSERT_EQ(s.get("billing").status, 200);
  // Only the platform is missing, yet the message names all three required fields; it does not
  // single out the absent one.
  ProbeReply r = s.post("content-plans", R"({"brand_id":"b1","title":"T"})");
  EXPECT_EQ(r.status, 400);
  EXPECT_EQ(errorOf(r), "brand_id, title and platform are required");
  // The required check comes before the time.
  r = s.post("content-plans", R"({"title":"T","scheduled_at":"tomorrow"})");
  EXPECT_EQ(errorOf(r), "brand_id, title and platform are required");
  // All required fields are present here, so the time is reached and is the only reason for the
  // refusal.
  r = s.post("content-plans", R"({"brand_id":"b1","title":"T","platform":"xhs","scheduled_at":"tomorrow"})");
  EXPECT_EQ(r.status, 400);
  EXPECT_EQ(errorOf(r), "scheduled_at must be RFC3339");
  EXPECT_EQ(s.count("SELECT COUNT(*) FROM content_plans"), 0);
  EXPECT_EQ(s.count("SELECT COUNT(*) FROM usage_events"), 0);

  // The brand need not exist.
  r = s.post("content-plans", R"({"brand_id":"b1","title":"T","platform":"xhs"})");
  ASSERT_EQ(r.status, 201) << r.body;
  const json plan = data(r);
  EXPECT_EQ(plan["content_type"], "post");
  EXPECT_EQ(plan["source"], "manual");
  EXPECT_EQ(plan["status"], "idea");
  // An unset time is left out of the reply, while an unset text such as assignee_role_id is sent
  // as "". Clients have to handle both forms.
  EXPECT_FALSE(plan.contains("scheduled_at"));
  EXPECT_EQ(plan["assignee_role_id"], "");

  r = s.get("billing");
  ASSERT_EQ(r.status, 200) << r.body;
  // The billing summary must already count the plan just made; the row behind that number is
  // checked next.
  EXPECT_EQ(data(r)["usage"]["content_plan"], 1);
  // Joins four columns into one text, so a single comparison checks them all and also that there
  // is one row. Metadata must be an empty text, which leaves the trailing bar: in SQL a NULL
  // operand would make the whole joined value NULL.
  const std::vector<std::string> refs = DbView(s.dbFile()).column(
      "SELECT reference_id || '|' || event_type || '|' || quantity || '|' || metadata FROM usage_events");
  EXPECT_EQ(refs, std::vector<std::string>{plan["id"].get<std::string>() + "|content_plan|1|"});

  // Given values are kept; a scheduled time comes back in UTC.
  r = s.post("content-plans", R"({"brand_id":"b2","title":"U","platform":"xhs","content_type":"video",)"
                              R"("source":"trend","status":"draft","scheduled_at":"2024-05-01T10:00:00+08:00"})");
  ASSERT_EQ(r.status, 201) << r.body;
  EXPECT_EQ(data(r)["content_type"], "video");
  EXPECT_EQ(data(r)["source"], "trend");
  EXPECT_EQ(data(r)["status"], "draft");
  EXPECT_EQ(data(r)["scheduled_at"], "2024-05-01T02:00:00Z");

  // Brands and assets record no usage.
  created(s, "brands", R"({"name":"B"})");
  created(s, "content-assets", R"({"brand_id":"b1","title":"A"})");
  // The two events belong to the two accepted plans; the brand and the asset add nothing.
  EXPECT_EQ(s.count("SELECT COUNT(*) FROM usage_events"), 2);
}

// The records are made in a fixed order, since every expected list below is newest first: plan
// "one" before "two", asset "a1" before "a2".
TEST(SaaSContentE2E, ListsFilterOnlyByAQueryValueThatIsNotEmpty) {
  ContentServer s;
  ASSERT_TRUE(s.started);
  const std::string p1 = created(s, "content-plans", R"({"brand_id":"b1","title":"one","platform":"x"})");
  const std::string p2 = created(s, "content-plans", R"({"brand_id":"b2","title":"two","platform":"x"})");
  // The id is spliced between two raw strings to give "plan_id":"<p1>". Asset a1 is tied to the
  // first plan and a2 to none, which is what the plan_id filter must tell apart.
  created(s, "content-assets", R"({"brand_id":"b1","plan_id":")" + p1 + R"(","title":"a1"})");
  created(s, "content-assets", R"({"brand_id":"b1","title":"a2"})");

  // Keeps the reply's order, so the comparisons below check sorting as well as filtering.
  auto titles = [&](const std::string& rest) {
    std::vector<std::string> out;
    for (const json& rec : data(s.get(rest))) out.push_back(rec["title"]);
    return out;
  };
  EXPECT_EQ(titles("content-plans"), (std::vector<std::string>{"two", "one"}));
  // A parameter that is present but empty gives the same list as no parameter; it does not select
  // records with an empty brand.
  EXPECT_EQ(titles("content-plans?brand_id="), (std::vector<std::string>{"two", "one"}));
  EXPECT_EQ(titles("content-plans?brand_id=b1"), (std::vector<std::string>{"one"}));
  // An unknown brand is no error: the list is simply empty.
  EXPECT_EQ(titles("content-plans?brand_id=none"), (std::vector<std::string>{}));
  EXPECT_EQ(titles("content-assets?plan_id=" + p1), (std::vector<std::string>{"a1"}));
  // Asset a2 has no plan, yet both assets are listed, so an empty plan_id is not a search for
  // assets without one.
  EXPECT_EQ(titles("content-assets?plan_id="), (std::vector<std::string>{"a2", "a1"}));
  // An asset without a status is a draft, and none is published yet.
  const json asset = data(s.get("content-assets")).at(0);
  EXPECT_EQ(asset["status"], "draft");
  EXPECT_EQ(asset["review"], "");
  EXPECT_FALSE(asset.contains("published_at"));
  // The id of the second plan is needed for nothing else; this confirms that its creation returned
  // one.
  EXPECT_FALSE(p2.empty());
}

// The three families treat left-out, empty and null fields differently, so each is patched with
// its own cases. A rule shown for one must not be carried over to another.
TEST(SaaSContentE2E, PatchesChangeOnlyWhatTheirFamilyRulesSay) {
  ContentServer s;
  ASSERT_TRUE(s.started);
  // A brand: name and platform change when sent, positioning and audience always take the body's value.
  const std::string brand = created(s, "brands", R"({"name":"B","platform":"xhs","positioning":"P","audience":"A"})");
  ProbeReply r = s.patch("brands/" + brand, R"({"name":"B2"})");
  ASSERT_EQ(r.status, 200) << r.body;
  EXPECT_EQ(data(r)["name"], "B2");
  EXPECT_EQ(data(r)["platform"], "xhs");
  EXPECT_EQ(data(r)["positioning"], "");
  EXPECT_EQ(data(r)["audience"], "");
  // The same outcome is read from the table, so the cleared texts must be stored and not only
  // shown in the reply.
  EXPECT_EQ(s.count("SELECT COUNT(*) FROM brands WHERE positioning = '' AND audience = '' AND name = 'B2'"), 1);

  // A plan: only sent, non-empty fields change; an empty or null time leaves the time.
  const std::string plan = created(s, "content-plans",
                                   R"({"brand_id":"b1","title":"T","platform":"xhs","goal":"G","status":"doing",)"
                                   R"("assignee_role_id":"r1","scheduled_at":"2024-05-01T00:00:00Z"})");
  // A snapshot through the list, which holds only this plan, taken before the first patch.
  const json before = data(s.get("content-plans")).at(0);
  r = s.patch("content-plans/" + plan, R"({"title":"T2"})");
  ASSERT_EQ(r.status, 200) << r.body;
  json after = data(r);
  EXPECT_EQ(after["title"], "T2");
  // Copies over the two fields that may differ and then compares the whole objects. A change in
  // any other field fails the test, even in one it never names.
  after["title"] = before["title"];
  after["updated_at"] = before["updated_at"];
  EXPECT_EQ(after, before);
  // The first body sends an empty time alone; the second mixes null and "" over three fields. Both
  // must be accepted with 200 and change none of the checked values.
  for (const std::string patch : {R"({"scheduled_at":""})", R"({"scheduled_at":null,"goal":null,"status":""})"}) {
    r = s.patch("content-plans/" + plan, patch);
    ASSERT_EQ(r.status, 200) << patch << ": " << r.body;
    EXPECT_EQ(data(r)["scheduled_at"], "2024-05-01T00:00:00Z") << patch;
    EXPECT_EQ(data(r)["goal"], "G") << patch;
    EXPECT_EQ(data(r)["status"], "doing") << patch;
  }
  // A bare date is not enough, since an RFC3339 timestamp also needs a time of day and an offset.
  // A non-empty bad time is refused, whereas the empty one above was ignored.
  r = s.patch("content-plans/" + plan, R"({"scheduled_at":"2024-06-01"})");
  EXPECT_EQ(r.status, 400);
  EXPECT_EQ(errorOf(r), "scheduled_at must be RFC3339");
  // The two fixed fields ride along with a valid time: they are ignored without an error, and the
  // rest of the patch still applies.
  r = s.patch("content-plans/" + plan, R"({"scheduled_at":"2024-06-01T08:30:00Z","brand_id":"b9","source":"x"})");
  ASSERT_EQ(r.status, 200) << r.body;
  EXPECT_EQ(data(r)["scheduled_at"], "2024-06-01T08:30:00Z");
  EXPECT_EQ(data(r)["brand_id"], "b1");  // a plan's brand and source cannot change
  EXPECT_EQ(data(r)["source"], "manual");

  // An asset: published_at is parsed whenever it is sent, so "" fails and stores nothing; null leaves it.
  const std::string asset = created(s, "content-assets", R"({"brand_id":"b1","title":"A","outline":"O"})");
  // The title is valid and sent with the bad time, so the count below can show that the patch is
  // all or nothing: the row must still be titled "A".
  r = s.patch("content-assets/" + asset, R"({"title":"lost","published_at":""})");
  EXPECT_EQ(r.status, 400);
  EXPECT_EQ(errorOf(r), "published_at must be RFC3339");
  EXPECT_EQ(s.count("SELECT COUNT(*) FROM content_assets WHERE title = 'A'"), 1);
  r = s.patch("content-assets/" + asset, R"({"title":"x","published_at":null,"outline":null})");
  ASSERT_EQ(r.status, 200) << r.body;
  EXPECT_EQ(data(r)["title"], "x");
  EXPECT_EQ(data(r)["outline"], "O");
  // The asset never had a publishing time, so after a null it must still be absent from the reply.
  EXPECT_FALSE(data(r).contains("published_at"));
  r = s.patch("content-assets/" + asset,
              R"({"review":"ok","status":"published","published_at":"2024-07-01T12:00:00Z","plan_id":"p9"})");
  ASSERT_EQ(r.status, 200) << r.body;
  EXPECT_EQ(data(r)["review"], "ok");
  EXPECT_EQ(data(r)["status"], "published");
  EXPECT_EQ(data(r)["published_at"], "2024-07-01T12:00:00Z");
  EXPECT_EQ(data(r)["plan_id"], "");  // an asset's plan cannot change
  // Read again through the list, to show that the time was stored and not just echoed.
  EXPECT_EQ(data(s.get("content-assets")).at(0)["published_at"], "2024-07-01T12:00:00Z");
}

// For a malformed body on a missing record, both 400 and 404 would be fitting answers. Which one
// comes back reveals whether a family looks the record up or parses the body first, and clients
// can see that order.
TEST(SaaSContentE2E, AMalformedBodyOnAMissingRecordAnswersByTheFamilysOrder) {
  ContentServer s;
  ASSERT_TRUE(s.started);
  // One row per family, shared by both tables below.
  struct Case {
    const char* rest;
    long status;
    const char* error;
  };
  // Brands and personas read first, the others bind first.
  const Case cases[] = {
      {"brands/missing", 404, "brand not found"},
      {"content-plans/missing", 400, "invalid request body"},
      {"content-assets/missing", 400, "invalid request body"},
      {"agent-roles/missing", 400, "invalid request body"},
      {"persona-profiles/missing", 404, "persona profile not found"},
  };
  // The body breaks off after the colon, so it can never be parsed. A 404 therefore means that the
  // lookup ran first.
  for (const Case& c : cases) {
    const ProbeReply r = s.patch(c.rest, R"({"name":)");
    EXPECT_EQ(r.status, c.status) << c.rest << ": " << r.body;
    EXPECT_EQ(errorOf(r), c.error) << c.rest;
  }
  // A well-formed body on a missing record; a wrong type on a present one.
  const Case missing[] = {
      {"brands/missing", 404, "brand not found"},
      {"content-plans/missing", 404, "content plan not found"},
      {"content-assets/missing", 404, "content asset not found"},
      {"agent-roles/missing", 404, "agent role not found"},
      {"persona-profiles/missing", 404, "persona profile not found"},
  };
  // The same body serves all five families, although plans and assets carry a title instead of a
  // name: it only has to get past parsing, so that the missing record decides the answer.
  for (const Case& c : missing) {
    const ProbeReply r = s.patch(c.rest, R"({"name":"n"})");
    EXPECT_EQ(r.status, c.status) << c.rest << ": " << r.body;
    EXPECT_EQ(errorOf(r), c.error) << c.rest;
  }
  const std::string brand = created(s, "brands", R"({"name":"B"})");
  // The brand exists, so the lookup succeeds and the body is reached. A number where a text is
  // expected gets the same message as broken JSON.
  const ProbeReply r = s.patch("brands/" + brand, R"({"name":5})");
  EXPECT_EQ(r.status, 400);
  EXPECT_EQ(errorOf(r), "invalid request body");
  // The reverse case on creation: the text "3" is not converted to a number.
  EXPECT_EQ(errorOf(s.post("agent-roles", R"({"name":"R","instance_count":"3"})")), "invalid request body");
}

// The user is a member of both workspaces, so membership cannot explain a refusal here. What is
// tested is that the lookup of a record is bound to the workspace in the path.
TEST(SaaSContentE2E, AMemberOfTwoWorkspacesReachesARecordOnlyThroughItsOwnWorkspace) {
  ContentServer s;
  ASSERT_TRUE(s.started);
  // The token comes with ws-a; the next two calls give the same user ws-b and a membership there,
  // so one token is accepted on both paths and a refused patch must be 404, not 403.
  const SeededMember both = seedSignedInMember(s.seed(), {.userID = "user-ab", .workspaceID = "ws-a", .token = "t-ab"});
  seedWorkspace(s.seed(), "ws-b", "user-ab");
  seedMembership(s.seed(), "ws-b", "user-ab");
  const auto u = s.as(both.token);
  // An empty rest gives the common prefix to which the family names are appended below.
  const std::string a = ContentServer::path("ws-a", "");
  const std::string b = ContentServer::path("ws-b", "");

  ProbeReply r = u.post(a + "content-assets", R"({"brand_id":"b1","title":"A's"})");
  ASSERT_EQ(r.status, 201) << r.body;
  const std::string asset = data(r)["id"];
  r = u.post(a + "brands", R"({"name":"A's brand"})");
  ASSERT_EQ(r.status, 201) << r.body;
  const std::string brand = data(r)["id"];
  r = u.post(a + "agent-roles", R"({"name":"A's role"})");
  const std::string role = data(r)["id"];
  r = u.post(a + "persona-profiles", R"({"name":"A's persona"})");
  const std::string persona = data(r)["id"];
  r = u.post(a + "content-plans", R"({"brand_id":"b1","title":"A's plan","platform":"x"})");
  const std::string plan = data(r)["id"];

  // The asset exists and the caller may change it through ws-a. Through ws-b the answer is the
  // same as for an id that was never created.
  r = u.patch(b + "content-assets/" + asset, R"({"title":"B's now"})");
  EXPECT_EQ(r.status, 404);
  EXPECT_EQ(errorOf(r), "content asset not found");
  EXPECT_EQ(errorOf(u.patch(b + "brands/" + brand, R"({"name":"B's"})")), "brand not found");
  EXPECT_EQ(errorOf(u.patch(b + "content-plans/" + plan, R"({"title":"B's"})")), "content plan not found");
  EXPECT_EQ(errorOf(u.patch(b + "agent-roles/" + role, R"({"name":"B's"})")), "agent role not found");
  EXPECT_EQ(errorOf(u.patch(b + "persona-profiles/" + persona, R"({"name":"B's"})")), "persona profile not found");
  // Each family has one record in ws-a and none in ws-b, so the refused patches neither moved a
  // record nor created one.
  for (const std::string rest : {"brands", "content-plans", "content-assets", "agent-roles", "persona-profiles"}) {
    EXPECT_EQ(u.get(b + rest).body, R"({"data":[]})") << rest;
    EXPECT_EQ(data(u.get(a + rest)).size(), 1u) << rest;
  }
  // The doubled quote is SQL's way of writing A's. The title and the workspace must both be as
  // they were created.
  EXPECT_EQ(s.count("SELECT COUNT(*) FROM content_assets WHERE title = 'A''s' AND workspace_id = 'ws-a'"), 1);
  // Looks for the name that the refused brand patch carried, "B's".
  EXPECT_EQ(s.count("SELECT COUNT(*) FROM brands WHERE name LIKE 'B%'"), 0);
}

// Two opposite patch rules side by side: a role keeps whatever is not sent with a usable value,
// while a persona loses every text but its name when that text is left out.
TEST(SaaSContentE2E, AgentRolesKeepTheirCountUnlessAPositiveOneIsSentAndPersonasClearWhatIsLeftOut) {
  ContentServer s;
  ASSERT_TRUE(s.started);
  ProbeReply r = s.post("agent-roles", R"({"name":"Writer"})");
  ASSERT_EQ(r.status, 201) << r.body;
  json role = data(r);
  EXPECT_EQ(role["group_name"], "self_media");
  EXPECT_EQ(role["permission_scope"], "pre_publish_only");
  EXPECT_EQ(role["instance_count"], 1);
  EXPECT_EQ(role["status"], "idle");
  EXPECT_EQ(errorOf(s.post("agent-roles", R"({"duty":"d"})")), "name is required");

  // Three odd values that creation must accept: a negative count is stored as 1, the persona need
  // not exist, and config_json is kept as plain text without being parsed.
  r = s.post("agent-roles", R"({"name":"Editor","instance_count":-3,"persona_id":"nobody","config_json":"{not json"})");
  ASSERT_EQ(r.status, 201) << r.body;
  const std::string editor = data(r)["id"];
  EXPECT_EQ(data(r)["instance_count"], 1);
  EXPECT_EQ(data(r)["config_json"], "{not json");
  EXPECT_EQ(s.count("SELECT instance_count FROM agent_roles WHERE name = 'Editor'"), 1);

  const std::string path = "agent-roles/" + role["id"].get<std::string>();
  // Zero and negative counts are not an error either: the patch is answered with 200 and the count
  // stays at 1.
  for (const std::string kept : {R"({"instance_count":-3})", R"({"instance_count":0})"}) {
    r = s.patch(path, kept);
    ASSERT_EQ(r.status, 200) << r.body;
    EXPECT_EQ(data(r)["instance_count"], 1) << kept;
  }
  r = s.patch(path, R"({"instance_count":4})");
  ASSERT_EQ(r.status, 200) << r.body;
  EXPECT_EQ(data(r)["instance_count"], 4);
  // Confirms in the table that the positive count was stored for this role.
  EXPECT_EQ(s.count("SELECT instance_count FROM agent_roles WHERE id = '" + role["id"].get<std::string>() + "'"), 4);

  // Every text is changed only when sent non-empty.
  r = s.patch("agent-roles/" + editor, R"({"persona_id":"p2","config_json":"","status":"busy","duty":null})");
  ASSERT_EQ(r.status, 200) << r.body;
  EXPECT_EQ(data(r)["persona_id"], "p2");
  EXPECT_EQ(data(r)["config_json"], "{not json");
  EXPECT_EQ(data(r)["status"], "busy");
  EXPECT_EQ(data(r)["name"], "Editor");

  // All four texts are filled, so that each one can be seen to be cleared by the next patch.
  r = s.post("persona-profiles", R"({"name":"P","style":"S","expertise":"E","boundaries":"B","examples":"X"})");
  ASSERT_EQ(r.status, 201) << r.body;
  const std::string persona = data(r)["id"];
  r = s.patch("persona-profiles/" + persona, R"({"name":"P2"})");
  ASSERT_EQ(r.status, 200) << r.body;
  EXPECT_EQ(data(r)["name"], "P2");
  for (const char* cleared : {"style", "expertise", "boundaries", "examples"}) {
    EXPECT_EQ(data(r)[cleared], "") << cleared;
  }
  // The other way round: the name is left out and survives, while the sent style is taken.
  r = s.patch("persona-profiles/" + persona, R"({"style":"calm"})");
  ASSERT_EQ(r.status, 200) << r.body;
  EXPECT_EQ(data(r)["name"], "P2");
  EXPECT_EQ(data(r)["style"], "calm");
  EXPECT_EQ(errorOf(s.post("persona-profiles", R"({"style":"S"})")), "name is required");
}

}  // namespace
}  // namespace orbilune::testing
