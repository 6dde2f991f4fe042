#include "pkg/platform/json_escape.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>

namespace orbilune::platform {
namespace {

struct EscapeCase {
  // In the first table the two expected texts carry their quotes; in the second they hold just the
  // replacement for the byte, and the test adds the quotes.
  std::string in;
  std::string plain;
  std::string go;
};

TEST(JsonEscape, EachModeEscapesOnlyItsBytesWhereverTheyStandInARun) {
  // Inputs with an embedded NUL need an explicit length, because a string built from a bare
  // literal would stop there. A character cut short gives one U+FFFD per leftover byte, so
  // "end\xe4\xb8" ends in two.
  const EscapeCase cases[] = {
      {"", R"("")", R"("")"},
      {"plain text, 123", R"("plain text, 123")", R"("plain text, 123")"},
      {"a\"b\\c", R"("a\"b\\c")", R"("a\"b\\c")"},
      {"\"\\", R"("\"\\")", R"("\"\\")"},
      {"x\n\r\t\b\fy", R"("x\n\r\t\b\fy")", R"("x\n\r\t\b\fy")"},
      {std::string("a\x01\x1f", 3), R"("a\u0001\u001f")", R"("a\u0001\u001f")"},
      {std::string("a\0b", 3), R"("a\u0000b")", R"("a\u0000b")"},
      {"<b>&</b>", R"("<b>&</b>")", R"("\u003cb\u003e\u0026\u003c/b\u003e")"},
      {"\x7f", "\"\x7f\"", "\"\x7f\""},
      {"héllo 世界", "\"héllo 世界\"", "\"héllo 世界\""},
      {"a\u2028b\u2029", "\"a\u2028b\u2029\"", R"("a\u2028b\u2029")"},
      {"ok\xff!", "\"ok\uFFFD!\"", R"("ok\ufffd!")"},
      {"end\xe4\xb8", "\"end\uFFFD\uFFFD\"", R"("end\ufffd\ufffd")"},
  };
  for (const auto& c : cases) {
    // Starting from "[" shows that the text is appended and what was there stays.
    std::string plain = "[";
    appendJsonString(plain, c.in, JsonEscape::Plain);
    EXPECT_EQ(plain, "[" + c.plain) << c.in;
    std::string go;
    appendJsonString(go, c.in, JsonEscape::GoEncoder);
    EXPECT_EQ(go, c.go) << c.in;
  }
}

// Texts are scanned a word at a time, short ones padded to one: a byte to
// escape must be found at every place in a word, and the bytes beside it kept.
TEST(JsonEscape, AByteToEscapeIsFoundAtEveryPlaceOfAShortOrLongText) {
  const EscapeCase bytes[] = {
      {"\"", R"(\")", R"(\")"},         {"\\", R"(\\)", R"(\\)"},
      {"\n", R"(\n)", R"(\n)"},          {"\x01", R"(\u0001)", R"(\u0001)"},
      {"\x1f", R"(\u001f)", R"(\u001f)"}, {"<", "<", R"(\u003c)"},
      {">", ">", R"(\u003e)"},            {"&", "&", R"(\u0026)"},
      {" ", " ", " "},                    {"\x7f", "\x7f", "\x7f"},
      {"\xff", "\uFFFD", R"(\ufffd)"},
  };
  for (const std::string run : {"abcdefghijklmnopqrstuvwxyz0123", "abcdef"}) {
    for (const auto& b : bytes) {
      // The 30-byte run is tried at places 0 to 20, the 6-byte run at 0 to 6, where 6 puts the
      // byte after the last letter.
      for (std::size_t at = 0; at <= std::min<std::size_t>(20, run.size()); ++at) {
        const std::string in = run.substr(0, at) + b.in + run.substr(at);
        std::string plain;
        appendJsonString(plain, in, JsonEscape::Plain);
        EXPECT_EQ(plain, "\"" + run.substr(0, at) + b.plain + run.substr(at) + "\"") << at;
        std::string go;
        appendJsonString(go, in, JsonEscape::GoEncoder);
        EXPECT_EQ(go, "\"" + run.substr(0, at) + b.go + run.substr(at) + "\"") << at;
      }
    }
  }
}

TEST(JsonEscape, AMembersNameTakesItsCommaUnlessFirstAndItsColon) {
  std::string out = "{";
  appendJsonKey(out, true, "id", JsonEscape::GoEncoder);
  appendJsonKey(out, false, "a<b", JsonEscape::GoEncoder);
  // Plain keeps the < in a name but must still escape the quote, which would otherwise end the
  // name early.
  appendJsonKey(out, false, "a<b\"", JsonEscape::Plain);
  appendJsonKey(out, false, "", JsonEscape::Plain);
  EXPECT_EQ(out, R"({"id":,"a\u003cb":,"a<b\"":,"":)");

  std::string members = "{";
  appendJsonMember(members, true, "id", "x", JsonEscape::GoEncoder);
  appendJsonMember(members, false, "a<b", "c", JsonEscape::GoEncoder);
  appendJsonMember(members, false, "k", "<\n>", JsonEscape::GoEncoder);
  // An empty name and an empty value are still written, as "":"".
  appendJsonMember(members, false, "", "", JsonEscape::Plain);
  EXPECT_EQ(members, R"({"id":"x","a\u003cb":"c","k":"\u003c\n\u003e","":"")");
}

}  // namespace
}  // namespace orbilune::platform
