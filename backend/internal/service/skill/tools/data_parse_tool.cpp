/*
 * Turns text into structured values by picking one of three parsers, from data_format or, when
 * that is empty, from the look of the text. Each parser builds its whole answer itself, success or
 * failure, and Execute passes it on unchanged. A named format is taken at its word: detection is
 * not consulted and no second parser is tried.
 */
#include "internal/service/skill/tools/data_parse_tool.h"

#include <string>
#include <vector>

#include "internal/service/skill/tools/tool_params.h"
#include "internal/service/skill/tools/tool_result.h"
#include "internal/service/skill/tools/xml_record.h"
#include "pkg/platform/format.h"
#include "pkg/platform/json/util.h"
#include "pkg/platform/json/value.h"
#include "pkg/platform/text.h"
#include "pkg/platform/utf8.h"

namespace orbilune::service::skill::tools {

namespace {

using platform::Value;

std::string asciiLower(std::string s) {
  // The cast to unsigned char is needed because tolower is undefined for negative values, which
  // bytes of UTF-8 text can be where char is signed.
  for (char& c : s) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return s;
}

// "" when the text gives no clue.
std::string detectFormat(std::string_view data) {
  const std::string_view t = platform::trimSpace(data);
  // The brackets are tested before the comma, since JSON and XML may hold commas too. A bare JSON
  // value such as 42 gives no clue and needs data_format.
  if (t.starts_with('{') || t.starts_with('[')) return "json";
  if (t.starts_with('<')) return "xml";
  if (t.find(',') != std::string_view::npos) return "csv";
  return {};
}

Value parseJson(const std::string& data) {
  // Checked first so that the message comes from syntaxError; the catch below turns what parse may
  // still throw into a failure result as well.
  if (!platform::json::isValidJson(data)) {
    return failureResult(platform::sprintf("JSON解析失败: %s", platform::json::syntaxError(data)));
  }
  try {
    return Value(Value::Map{{"success", true}, {"parsed_data", platform::json::fromJson(nlohmann::json::parse(data))}});
  } catch (const nlohmann::json::exception& e) {
    return failureResult(platform::sprintf("JSON解析失败: %s", e.what()));
  }
}

Value parseCsv(std::string_view data) {
  const std::string_view text = platform::trimSpace(data);
  if (text.empty()) return failureResult("CSV数据为空");
  const auto lines = platform::split(text, '\n');
  Value headers = Value::list();
  for (std::string_view h : platform::split(lines.front(), ',')) headers.asList()->emplace_back(platform::trimSpace(h));
  // Refers into headers, so headers must not change while rows are being built.
  const Value::List& names = *headers.asList();

  Value rows;  // null when there are none
  for (std::size_t i = 1; i < lines.size(); ++i) {
    const auto values = platform::split(lines[i], ',');
    Value row = Value::map();
    // Stops at the shorter side: a short row lacks the missing keys and surplus values are
    // dropped. "a,b\n1\n2,3,4" gives {a: 1} and {a: 2, b: 3}, all as text, with row_count 2.
    for (std::size_t k = 0; k < names.size() && k < values.size(); ++k) {
      row.set(*names[k].getString(), Value(platform::trimSpace(values[k])));
    }
    if (rows.isNull()) rows = Value::list();
    rows.asList()->push_back(std::move(row));
  }
  const int64_t count = rows.isNull() ? 0 : static_cast<int64_t>(rows.asList()->size());
  return Value(Value::Map{{"success", true}, {"parsed_data", rows}, {"headers", headers}, {"row_count", count}});
}

Value parseXml(std::string_view data) {
  std::string_view text = platform::trimSpace(data);
  if (text.starts_with("<?xml")) {
    // Skips the XML declaration so the record reader starts at the first element; without a
    // closing "?>" the text is passed on as it is.
    if (const auto end = text.find("?>"); end != std::string_view::npos) text = platform::trimSpace(text.substr(end + 2));
  }
  auto one = readXmlRecord(text);
  if (one) return Value(Value::Map{{"success", true}, {"parsed_data", *one}});
  // The list reading is tried only after the single record fails; if both fail, the message is
  // that of the first.
  if (auto many = readXmlRecordList(text)) return Value(Value::Map{{"success", true}, {"parsed_data", *many}});
  return failureResult(platform::sprintf("XML解析失败: %s", one.error().message()));
}

}  // namespace

platform::Result<Value> DataParseTool::Execute(const platform::Context&, const Value::Map& params) const {
  const std::string data = textParam(params, "data");
  if (data.empty()) return failureResult("缺少data参数");
  std::string format = textParam(params, "data_format");
  if (format.empty()) {
    format = detectFormat(data);
    if (format.empty()) return failureResult("无法自动检测数据格式");
  }
  const std::string kind = asciiLower(format);
  if (kind == "json") return parseJson(data);
  if (kind == "csv") return parseCsv(data);
  if (kind == "xml") return parseXml(data);
  // Names the format as the caller spelled it, not in lower case.
  return failureResult(platform::sprintf("不支持的数据格式: %s", format));
}

}  // namespace orbilune::service::skill::tools
