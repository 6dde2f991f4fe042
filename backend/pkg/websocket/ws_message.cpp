/*
 * Turns WSMessage into JSON text and back. Encoding appends the keys by hand in a fixed order and
 * copies the payload through as raw text, only compacted and escaped. Decoding parses the whole
 * text for the plain fields, then splits the same text again to recover the payload as it was
 * written. The payload is therefore opaque here, and a caller that sets one must supply valid
 * JSON.
 */
#include "pkg/websocket/ws_message.h"

#include <nlohmann/json.hpp>

#include "pkg/platform/json/util.h"
#include "pkg/platform/json_escape.h"
#include "pkg/platform/text.h"

namespace orbilune::websocket {

using platform::Result;

namespace {

// Raw JSON compacted: white space outside strings dropped,
// and <, >, &, U+2028 and U+2029 inside strings escaped. The text is known
// to be valid JSON.
void appendCompactRaw(std::string& out, std::string_view raw) {
  bool inString = false;
  for (std::size_t i = 0; i < raw.size(); ++i) {
    const char ch = raw[i];
    if (!inString) {
      if (ch == ' ' || ch == '\t' || ch == '\n' || ch == '\r') continue;
      if (ch == '"') inString = true;
      out += ch;
      continue;
    }
    switch (ch) {
      case '\\':
        out += ch;
        // Copies the escaped character along with its backslash, so the quote in \" does not end
        // the string.
        if (i + 1 < raw.size()) out += raw[++i];
        break;
      case '"':
        inString = false;
        out += ch;
        break;
      case '<': out += "\\u003c"; break;
      case '>': out += "\\u003e"; break;
      case '&': out += "\\u0026"; break;
      case '\xE2':
        // U+2028 and U+2029 are E2 80 A8 and E2 80 A9 in UTF-8. Other characters starting with E2
        // fall through and are copied byte by byte.
        if (i + 2 < raw.size() && raw[i + 1] == '\x80' && (raw[i + 2] == '\xA8' || raw[i + 2] == '\xA9')) {
          out += raw[i + 2] == '\xA8' ? "\\u2028" : "\\u2029";
          i += 2;
        } else {
          out += ch;
        }
        break;
      default: out += ch;
    }
  }
}

// The key is written unescaped, which holds for the plain literals passed in this file.
void appendKey(std::string& out, std::string_view key) {
  out += '"';
  out += key;
  out += "\":";
}

// Leaves a trailing comma, so the last member, time, is written without this helper.
void appendText(std::string& out, std::string_view key, std::string_view value) {
  appendKey(out, key);
  platform::appendJsonString(out, value, platform::JsonEscape::GoEncoder);
  out += ',';
}

// The raw text of the member named key: the exact key, else the first that
// matches without regard to ASCII case.
std::optional<std::string> rawMember(const std::map<std::string, std::string>& members, std::string_view key) {
  if (auto it = members.find(std::string(key)); it != members.end()) return it->second;
  // The map is walked in byte order of its keys, not document order: of "Payload" and "PAYLOAD",
  // the latter wins.
  for (const auto& [k, v] : members) {
    if (platform::equalFoldAscii(k, key)) return v;
  }
  return std::nullopt;
}

}  // namespace

std::string encodeWSMessage(const WSMessage& m) {
  std::string out;
  out.reserve(96 + m.Content.size() + (m.Payload ? m.Payload->size() : 0));
  out += '{';
  appendText(out, "type", m.Type);
  appendText(out, "room", m.Room);
  appendText(out, "from", m.From);
  appendText(out, "content", m.Content);
  appendText(out, "id", m.ID);
  appendKey(out, "payload");
  // An empty payload is written as null too, since nothing after the colon would make the frame
  // invalid JSON.
  if (m.Payload && !m.Payload->empty()) {
    appendCompactRaw(out, *m.Payload);
  } else {
    out += "null";
  }
  out += ',';
  appendKey(out, "seq");
  out += std::to_string(m.Seq);
  out += ',';
  appendKey(out, "time");
  platform::appendJsonString(out, m.Time, platform::JsonEscape::GoEncoder);
  out += '}';
  return out;
}

Result<WSMessage> decodeWSMessage(std::string_view text) {
  nlohmann::json obj;
  try {
    obj = nlohmann::json::parse(text.begin(), text.end());
  } catch (const nlohmann::json::parse_error&) {
    return platform::fail(platform::json::syntaxError(text));
  }
  WSMessage m;
  if (obj.is_null()) return m;  // null sets no field
  if (!obj.is_object()) {
    return platform::fail(std::string("json: cannot unmarshal ") + platform::json::typeName(obj) +
                          " into Go value of type websocket.WSMessage");
  }
  namespace json = platform::json;
  // Fields are read in this order and the first failure ends the decode, so a frame with several
  // bad fields reports just one.
  for (auto [key, field] : {std::pair{"type", &m.Type}, std::pair{"room", &m.Room}, std::pair{"from", &m.From},
                            std::pair{"content", &m.Content}, std::pair{"id", &m.ID}, std::pair{"time", &m.Time}}) {
    if (auto read = json::readField(obj, key, *field); !read) return platform::fail(read.error());
  }
  if (auto read = json::readField(obj, "seq", m.Seq); !read) return platform::fail(read.error());
  // The payload is cut from the original text, not dumped from obj, so number spelling and inner
  // white space survive: {"project_id": "p"} keeps its space. The second pass runs only when the
  // key is present.
  if (json::findKey(obj, "payload")) {
    auto members = json::splitTopLevelObject(text);
    if (!members) return platform::fail(members.error());
    m.Payload = rawMember(*members, "payload");
  }
  return m;
}

}  // namespace orbilune::websocket
