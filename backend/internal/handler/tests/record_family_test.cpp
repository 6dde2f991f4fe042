// The field rules of the record families, on a small request and record:
// what each rule does with a missing, empty, null or given value, that a
// failing time stops the rules, and the trimming a family may turn on.

#include <gtest/gtest.h>

#include <cstdint>
#include <optional>
#include <string>
#include <tuple>
#include <utility>

#include "internal/handler/answer.h"
#include "internal/handler/bind_body.h"
#include "internal/handler/record_family.h"
#include "pkg/platform/json/field.h"

namespace orbilune::handler::family {
namespace {

// For the plain members a missing key, a null and an empty value all end up the same. The optional
// ones keep "missing" apart from an empty text, which timeWhenPresent depends on.
struct Req {
  std::string Kept;
  std::string Set;
  int64_t Count = 0;
  std::optional<std::string> Skipped;  // timeWhenNotEmpty
  std::optional<std::string> Parsed;   // timeWhenPresent

  // Ties each JSON key to its member; bindText fills the request from this list.
  static constexpr auto fields() {
    namespace json = platform::json;
    return std::tuple{json::field("kept", &Req::Kept), json::field("set", &Req::Set),
                      json::field("count", &Req::Count), json::field("skipped", &Req::Skipped),
                      json::field("parsed", &Req::Parsed)};
  }
};

// Every field starts with a value that is not empty, so a rule that leaves the field alone can be
// told from one that writes an empty value.
struct Rec {
  std::string Kept = "old";
  std::string Set = "old";
  int64_t Count = 7;
  std::optional<model::DateTime> Skipped = model::DateTime::fromUnix(100, 0, 0);
  std::optional<model::DateTime> Parsed = model::DateTime::fromUnix(100, 0, 0);
};

constexpr auto kRules = std::tuple{whenNotEmpty(&Req::Kept, &Rec::Kept), alwaysSet(&Req::Set, &Rec::Set),
                                   whenNotEmpty(&Req::Count, &Rec::Count),
                                   timeWhenNotEmpty(&Req::Skipped, &Rec::Skipped, "skipped must be RFC3339"),
                                   timeWhenPresent(&Req::Parsed, &Rec::Parsed, "parsed must be RFC3339")};

// The record after the rules ran on the body; the refusal text when they failed.
struct Outcome {
  Rec rec;
  std::string refusal;
};
// Binds the body, applies kRules to a fresh record and reports the outcome. A refusal is given as
// status and text, such as "400 parsed must be RFC3339", and any other error as its message alone.
Outcome run(const std::string& body) {
  Outcome out;
  auto req = bindText<Req>(body, "handler.Req");
  // The streamed message is evaluated only on failure, so error() is not called on a bound
  // request. EXPECT does not stop the function, hence the return below.
  EXPECT_TRUE(req) << body << ": " << req.error().message();
  if (!req) return out;
  if (auto ok = applyRules(*req, out.rec, kRules); !ok) {
    const auto* refusal = errors::refusalOf(ok.error());
    out.refusal = refusal ? std::to_string(refusal->status()) + " " + refusal->text : ok.error().message();
  }
  return out;
}

TEST(RecordFamilyRules, EachRuleTreatsMissingNullEmptyAndGivenValuesAsDeclared) {
  struct Case {
    const char* body;
    std::string kept, set;
    int64_t count;
    int64_t skippedUnix, parsedUnix;
  };
  // Only alwaysSet writes an empty text over "old". A count of 0 or -3 leaves 7, so whenNotEmpty
  // takes positive numbers only, while a single space counts as text. The time 09:00 at +09:00 is
  // midnight UTC, so it gives 0, and one minute past midnight gives 60.
  const Case cases[] = {
      {"{}", "old", "", 7, 100, 100},
      {R"({"kept":null,"set":null,"count":null,"skipped":null,"parsed":null})", "old", "", 7, 100, 100},
      {R"({"kept":"","set":"","count":0,"skipped":""})", "old", "", 7, 100, 100},
      {R"({"count":-3})", "old", "", 7, 100, 100},
      {R"({"kept":" ","set":"s","count":4,"skipped":"1970-01-01T00:01:00Z","parsed":"1970-01-01T09:00:00+09:00"})",
       " ", "s", 4, 60, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.body);
    const Outcome o = run(c.body);
    EXPECT_EQ(o.refusal, "");
    EXPECT_EQ(o.rec.Kept, c.kept);
    EXPECT_EQ(o.rec.Set, c.set);
    EXPECT_EQ(o.rec.Count, c.count);
    // Must stop the test here, as the lines below dereference both optionals.
    ASSERT_TRUE(o.rec.Skipped && o.rec.Parsed);
    EXPECT_EQ(o.rec.Skipped->unix(), c.skippedUnix);
    EXPECT_EQ(o.rec.Parsed->unix(), c.parsedUnix);
    EXPECT_EQ(o.rec.Parsed->offsetSeconds(), 0);  // stored and shown in UTC
  }
}

TEST(RecordFamilyRules, TextOrTakesItsFallbackOnlyForAnEmptyText) {
  // Unlike whenNotEmpty, this rule always writes: the record's "old" gives way to the fallback
  // when the request has no text.
  constexpr auto rules = std::tuple{textOr(&Req::Kept, &Rec::Kept, "fallback")};
  for (const auto& [body, want] : {std::pair{"{}", "fallback"}, std::pair{R"({"kept":null})", "fallback"},
                                   std::pair{R"({"kept":""})", "fallback"}, std::pair{R"({"kept":" "})", " "},
                                   std::pair{R"({"kept":"given"})", "given"}}) {
    auto req = bindText<Req>(body, "handler.Req");
    ASSERT_TRUE(req) << body;
    Rec rec;
    ASSERT_TRUE(applyRules(*req, rec, rules));
    EXPECT_EQ(rec.Kept, want) << body;
  }
}

TEST(RecordFamilyRules, ATimeThatDoesNotParseIsRefusedWithItsOwnText) {
  // An empty text is present, so timeWhenPresent tries to parse it and refuses, whereas
  // timeWhenNotEmpty would skip it. A bare date fails as well, because RFC3339 needs a time and an
  // offset.
  EXPECT_EQ(run(R"({"parsed":""})").refusal, "400 parsed must be RFC3339");
  EXPECT_EQ(run(R"({"parsed":"2024-01-02"})").refusal, "400 parsed must be RFC3339");
  EXPECT_EQ(run(R"({"skipped":"soon"})").refusal, "400 skipped must be RFC3339");
}

TEST(RecordFamilyRules, TrimmingTakesBlanksOffEveryTextBeforeTheRequiredCheck) {
  // The blanks include a tab, and one of the texts is optional, so both kinds of member are
  // covered.
  auto req = bindText<Req>(R"({"kept":"  a  ","set":" \t","skipped":" 1970-01-01T00:01:00Z "})", "handler.Req");
  ASSERT_TRUE(req);
  EXPECT_TRUE(hasRequired(*req, std::tuple{&Req::Kept, &Req::Set}));  // untrimmed, a blank counts as text
  // Trimming changes the request in place and has to run before hasRequired: "set" held a space
  // and a tab, passed the check above, and fails it once trimmed to nothing.
  trimTexts(*req);
  EXPECT_EQ(req->Kept, "a");
  EXPECT_EQ(req->Set, "");
  EXPECT_EQ(req->Skipped, "1970-01-01T00:01:00Z");
  EXPECT_FALSE(hasRequired(*req, std::tuple{&Req::Kept, &Req::Set}));
  EXPECT_TRUE(hasRequired(*req, std::tuple{&Req::Kept}));
}

}  // namespace
}  // namespace orbilune::handler::family
