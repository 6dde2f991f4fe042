/*
 * Feeds JSON, XML and CSV text to DataParseTool and compares the maps it answers with. Each call
 * goes through the parse helper, which treats an error value as a test failure, because this tool
 * reports bad input inside its result. The tests cover the choice of format, given or detected,
 * and then the shape of the parsed data for CSV and XML.
 */
#include "internal/service/skill/tools/data_parse_tool.h"

#include <gtest/gtest.h>

#include "internal/service/skill/tools/tests/tool_test_support.h"

namespace orbilune::service::skill::tools {
namespace {

using platform::Value;

// A null Value stands in when the tool returns an error, so that the caller's own comparison still
// runs after the failure is recorded.
Value parse(Value::Map params) {
  const auto got = DataParseTool().Execute(platform::Context::Background(), params);
  EXPECT_TRUE(got) << got.error().message();
  return got ? *got : Value();
}


TEST(DataParse, FailuresComeBackAsResults) {
  struct Case {
    Value::Map params;
    std::string error;
  };
  // Detection needs a recognisable start or a comma, so "a;b;c" matches nothing. A format name is
  // accepted in either case for JSON and CSV, but an unsupported one is quoted back in the
  // caller's spelling. The whitespace-only text names its format, which takes it past detection to
  // the CSV check.
  const Case cases[] = {
      {{{"data", 42.0}}, "缺少data参数"},
      {{{"data", Value::List{"a,b"}}}, "缺少data参数"},
      {{{"data", ""}}, "缺少data参数"},
      {{{"data", "a;b;c"}}, "无法自动检测数据格式"},
      {{{"data", "a: 1"}, {"data_format", "YAML"}}, "不支持的数据格式: YAML"},
      {{{"data", "a: 1"}, {"data_format", "yaml"}}, "不支持的数据格式: yaml"},
      {{{"data", "{\"a\":"}, {"data_format", "json"}}, "JSON解析失败: unexpected end of JSON input"},
      {{{"data", "hello"}, {"data_format", "JSON"}}, "JSON解析失败: invalid character 'h' looking for beginning of value"},
      {{{"data", " \n \n"}, {"data_format", "csv"}}, "CSV数据为空"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.error);
    const Value got = parse(c.params);
    EXPECT_EQ(got, failed(c.error)) << formatV(got);
  }
}

TEST(DataParse, TheFormatIsDetectedFromTheFirstCharacter) {
  // Leading spaces are skipped before the first character is looked at, and JSON numbers arrive as
  // doubles.
  EXPECT_EQ(parse({{"data", "  [1, \"a\"]"}}),
            Value(Value::Map{{"success", true}, {"parsed_data", Value::List{1.0, "a"}}}));
  EXPECT_EQ(*parse({{"data", "<a>1</a>"}}).find("parsed_data"), Value(Value::Map{{"a", "1"}}));
  EXPECT_EQ(*parse({{"data", "x,y"}}).find("headers"), Value(Value::List{"x", "y"}));
  EXPECT_EQ(parse({{"data", "42"}, {"data_format", "JSON"}}),
            Value(Value::Map{{"success", true}, {"parsed_data", 42.0}}));
}

TEST(DataParse, CsvIsAPlainCommaSplit) {
  // Values are trimmed, which removes the space before "age" and the carriage return after "30".
  // Amy's line is short, so her record has no "age" key instead of an empty one, and row_count
  // leaves out the header line.
  const Value rows = parse({{"data", "name, age\nBob,30\r\nAmy"}});
  EXPECT_EQ(rows, Value(Value::Map{{"success", true},
                                   {"headers", Value::List{"name", "age"}},
                                   {"parsed_data", Value::List{Value::Map{{"name", "Bob"}, {"age", "30"}},
                                                               Value::Map{{"name", "Amy"}}}},
                                   {"row_count", int64_t{2}}}));

  // With a header and no rows, parsed_data is null and not an empty list.
  const Value only = parse({{"data", "name,age"}, {"data_format", "csv"}});
  EXPECT_TRUE(only.find("parsed_data")->isNull());
  EXPECT_EQ(*only.find("row_count"), Value(int64_t{0}));

  // No quoting: a quoted comma splits; extra values drop; a later equal header
  // wins; a blank line maps the first header to "".
  const Value odd = parse({{"data", "a,b,a\n\"x,y\",z\n\n1,2,3,4"}, {"data_format", "CSV"}});
  // Headers are a, b, a. The quoted line splits into three values, "x then y" then z, and the
  // second "a" overwrites the first with z. In the last line a is 1, then 3, and the 4 has no
  // header.
  EXPECT_EQ(*odd.find("parsed_data"),
            Value(Value::List{Value::Map{{"a", "z"}, {"b", "y\""}}, Value::Map{{"a", ""}},
                              Value::Map{{"a", "3"}, {"b", "2"}}}));
}

TEST(DataParse, XmlBecomesARecordOrAListOfRecords) {
  const Value doc = parse({{"data",
                            "<?xml version=\"1.0\"?>\n<order id=\"7\">\n  <item sku=\"a\">Pen</item>\n"
                            "  <item>Ink</item>\n  <note> fragile </note>\n  <empty/>\n  done\n</order>"}});
  EXPECT_EQ(*doc.find("success"), Value(true));
  // Attributes get an "@" prefix. An element with attributes keeps its text under "#text", one
  // with neither attributes nor children becomes the bare trimmed string, and the repeated "item"
  // turns into a list that mixes both forms.
  EXPECT_EQ(*doc.find("parsed_data"),
            Value(Value::Map{{"order", Value::Map{{"@id", "7"},
                                                  {"item", Value::List{Value::Map{{"@sku", "a"}, {"#text", "Pen"}}, "Ink"}},
                                                  {"note", "fragile"},
                                                  {"empty", ""},
                                                  {"#text", "done"}}}}));

  // Two top-level elements give a list of one-key records, where a single root gives the record
  // itself.
  EXPECT_EQ(*parse({{"data", "<a>1</a><b>2</b>"}, {"data_format", "xml"}}).find("parsed_data"),
            Value(Value::List{Value::Map{{"a", "1"}}, Value::Map{{"b", "2"}}}));

  const Value broken = parse({{"data", "<a><b></a>"}});
  EXPECT_EQ(*broken.find("success"), Value(false));
  EXPECT_TRUE(broken.find("error")->getString()->starts_with("XML解析失败: ")) << formatV(broken);
}

}  // namespace
}  // namespace orbilune::service::skill::tools
