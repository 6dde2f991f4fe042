#include "pkg/platform/yaml/document.h"

#include <cmath>

#include "pkg/platform/float_text.h"
#include "pkg/platform/yaml/decoder.h"

namespace orbilune::platform::yaml {
namespace {

struct AnyDecoder : YamlDecoder<AnyDecoder> {};

bool isNullWord(std::string_view s) { return s.empty() || s == "~" || s == "null" || s == "Null" || s == "NULL"; }

// Whether a plain scalar with this text would read back as something other
// than a text, by the decoder's own rules.
bool readsAsOtherType(std::string_view s) {
  bool b;
  std::int64_t i;
  double d;
  return isNullWord(s) || detail::isCoreBool(s, b) || detail::isWordBool(s, b) || detail::parseInt(s, i) ||
         detail::parseFloat(s, d);
}

// The %v float text, with ".0" on whole numbers so they read back as floats;
// YAML spells the special values its own way.
std::string floatText(double d) {
  if (std::isnan(d)) return ".nan";
  if (std::isinf(d)) return d > 0 ? ".inf" : "-.inf";
  std::string text = formatFloatV(d);
  if (text.find_first_of(".e") == std::string::npos) text += ".0";
  return text;
}

void emit(YAML::Emitter& out, const Value& v) {
  switch (v.kind()) {
    case Value::Kind::Null: out << YAML::Null; return;
    case Value::Kind::Bool: out << (*v.getBool() ? "true" : "false"); return;
    case Value::Kind::Int: out << std::to_string(*v.getInt()); return;
    case Value::Kind::Uint: out << std::to_string(*v.getUint()); return;
    case Value::Kind::Double: out << floatText(*v.getDouble()); return;
    case Value::Kind::String: {
      const std::string& s = *v.getString();
      if (readsAsOtherType(s)) out << YAML::DoubleQuoted;
      out << s;
      return;
    }
    case Value::Kind::List:
      out << YAML::BeginSeq;
      for (const auto& item : *v.asList()) emit(out, item);
      out << YAML::EndSeq;
      return;
    case Value::Kind::Map:
      // std::map: the keys are already in sorted order.
      out << YAML::BeginMap;
      for (const auto& [key, item] : *v.asMap()) {
        out << YAML::Key;
        if (readsAsOtherType(key)) out << YAML::DoubleQuoted;
        out << key << YAML::Value;
        emit(out, item);
      }
      out << YAML::EndMap;
      return;
  }
}

}  // namespace

Result<Value::Map> decodeMapDocument(std::string_view text) {
  Value::Map doc;
  if (auto decoded = decodeYamlDocument<AnyDecoder>(text, doc); !decoded) return fail(decoded.error());
  return doc;
}

Result<std::string> encodeMapDocument(const Value::Map& doc) {
  YAML::Emitter out;
  try {
    emit(out, Value(doc));
  } catch (const YAML::Exception& e) {
    return fail("yaml: " + e.msg);
  }
  if (!out.good()) return fail("yaml: " + out.GetLastError());
  std::string text(out.c_str(), out.size());
  text += '\n';
  return text;
}

}  // namespace orbilune::platform::yaml
