/*
 * Checks that a map document survives encoding and decoding with values and kinds intact. YAML
 * text or a map built in code is written out and read back, and the written text is searched for
 * key order and scalar spelling. The last test covers inputs that give an empty map and inputs
 * that are refused.
 */
#include "pkg/platform/yaml/document.h"

#include <gtest/gtest.h>

namespace orbilune::platform::yaml {
namespace {

TEST(MapDocument, EncodesSortedAtEveryDepthAndReadsBackTheSameValues) {
  auto doc = decodeMapDocument(
      "zeta: 1\n"
      "alpha:\n"
      "  port: 8080\n"
      "  host: \"127.0.0.1\"\n"
      "  ratio: 0.7\n"
      "  whole: 2.0\n"
      "  on: true\n"
      "  none: null\n"
      "  list: [b, {y: 1, x: 2}]\n"
      "  empty: {}\n"
      "quoted:\n"
      "  number: \"8080\"\n"
      "  flag: \"true\"\n"
      "  word: \"yes\"\n"
      "  nothing: \"\"\n"
      "  tilde: \"~\"\n"
      "  text: 中文 text\n"
      "  lines: \"a\\nb\"\n"
      "  marker: \"sealed:v1:QUJD+/==\"\n");
  ASSERT_TRUE(doc) << doc.error().message();

  auto text = encodeMapDocument(*doc);
  ASSERT_TRUE(text) << text.error().message();
  // Offsets in the text stand for key order: "port" precedes "host" in the input yet must follow
  // it in the output.
  EXPECT_LT(text->find("alpha:"), text->find("quoted:"));
  EXPECT_LT(text->find("quoted:"), text->find("zeta:"));
  EXPECT_LT(text->find("empty:"), text->find("host:"));
  EXPECT_LT(text->find("host:"), text->find("port:"));
  // A bare y counts as a word bool, so the emitter quotes that key and leaves x plain.
  EXPECT_LT(text->find("x: 2"), text->find("\"y\": 1")) << *text;
  EXPECT_TRUE(text->ends_with("\n"));

  auto again = decodeMapDocument(*text);
  ASSERT_TRUE(again) << again.error().message() << "\n" << *text;
  EXPECT_EQ(Value(*again), Value(*doc)) << *text;
  // Held in a named Value because find returns a pointer into its map.
  const Value againValue(*again);
  const Value* quoted = againValue.find("quoted");
  ASSERT_NE(quoted, nullptr);
  for (const char* key : {"number", "flag", "word", "nothing", "tilde"}) {
    ASSERT_NE(quoted->find(key), nullptr) << key;
    EXPECT_EQ(quoted->find(key)->kind(), Value::Kind::String) << key << "\n" << *text;
  }
}

TEST(MapDocument, WritesWhatItIsGiven) {
  Value::Map doc;
  doc["llm"] = Value::Map{{"temperature", Value(0.7)}, {"max_tokens", Value(4096)}, {"enabled", Value(true)},
                          {"api_key", Value("")}};
  auto text = encodeMapDocument(doc);
  ASSERT_TRUE(text);
  auto back = decodeMapDocument(*text);
  ASSERT_TRUE(back) << *text;
  EXPECT_EQ(Value(*back), Value(doc)) << *text;
  EXPECT_NE(text->find("temperature: 0.7"), std::string::npos) << *text;
  doc["whole"] = Value(2.0);
  text = encodeMapDocument(doc);
  ASSERT_TRUE(text);
  // Written as "2.0"; a bare "2" would read back as an integer, which is not equal to the double.
  EXPECT_EQ(decodeMapDocument(*text)->at("whole"), Value(2.0)) << *text;
  EXPECT_NE(text->find("max_tokens: 4096"), std::string::npos) << *text;
  EXPECT_NE(text->find("enabled: true"), std::string::npos) << *text;
}

TEST(MapDocument, ReadsEmptyDocumentsAsEmptyAndRefusesOtherShapes) {
  // Each of these parses to a null root, which leaves the result map empty rather than failing.
  for (const char* empty : {"", "\n", "# only a comment\n", "~\n"}) {
    auto doc = decodeMapDocument(empty);
    ASSERT_TRUE(doc) << empty;
    EXPECT_TRUE(doc->empty()) << empty;
  }
  // In turn: a list, a bare text, a syntax error and a repeated top-level key.
  for (const char* bad : {"- a\n- b\n", "just text\n", "a: [1\n", "a: 1\na: 2\n"}) {
    EXPECT_FALSE(decodeMapDocument(bad)) << bad;
  }
}

}  // namespace
}  // namespace orbilune::platform::yaml
