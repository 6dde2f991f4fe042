/*
 * Turns XML text into nested values of maps, lists and strings. Both readers parse through
 * topElements, which rejects malformed input, stray text and input without an element, then
 * convert each top element recursively into a map with its name as the single key. They differ in
 * that one insists on a single top element and the other takes several.
 */
#include "internal/service/skill/tools/xml_record.h"

#include <pugixml.hpp>

#include <string>
#include <vector>

#include "pkg/platform/utf8.h"

namespace orbilune::service::skill::tools {

namespace {

using platform::Value;

// Example: <a x="1"><b>2</b><b>3</b></a> becomes {"@x": "1", "b": ["2", "3"]}. Values stay
// strings; nothing is read as a number.
Value elementValue(const pugi::xml_node& element) {
  std::string text;
  bool hasChildren = false;
  for (const pugi::xml_node& child : element.children()) {
    if (child.type() == pugi::node_pcdata || child.type() == pugi::node_cdata) text += child.value();
    if (child.type() == pugi::node_element) hasChildren = true;
  }
  const std::string trimmed(platform::trimSpace(text));
  // A plain element collapses to its text, so an empty one gives "" and not an empty map.
  if (!hasChildren && element.attributes().empty()) return Value(trimmed);

  Value out = Value::map();
  Value::Map& m = *out.asMap();
  for (const pugi::xml_attribute& a : element.attributes()) m["@" + std::string(a.name())] = Value(std::string(a.value()));
  for (const pugi::xml_node& child : element.children()) {
    if (child.type() != pugi::node_element) continue;
    Value v = elementValue(child);
    const auto it = m.find(child.name());
    if (it == m.end()) {
      m.emplace(child.name(), std::move(v));
    } else {
      // An element value is never a list, so a list here means the name repeated.
      if (!it->second.asList()) it->second = Value(Value::List{it->second});
      it->second.asList()->push_back(std::move(v));
    }
  }
  // XML names start with neither "@" nor "#", so attribute and text keys cannot collide with child
  // elements.
  if (!trimmed.empty()) m["#text"] = Value(trimmed);
  return out;
}

// The document's top-level elements; text between them is an error.
platform::Result<std::vector<pugi::xml_node>> topElements(pugi::xml_document& doc, std::string_view xml) {
  // Fragment mode makes pugixml accept several top elements and keep top-level text, which the
  // loop below needs in order to refuse it.
  const pugi::xml_parse_result parsed =
      doc.load_buffer(xml.data(), xml.size(), pugi::parse_default | pugi::parse_fragment);
  if (!parsed) {
    return platform::fail(std::string(parsed.description()) + " at offset " + std::to_string(parsed.offset));
  }
  std::vector<pugi::xml_node> out;
  for (const pugi::xml_node& n : doc.children()) {
    if (n.type() == pugi::node_element) {
      out.push_back(n);
    } else if (n.type() == pugi::node_pcdata && !platform::trimSpace(n.value()).empty()) {
      return platform::fail("text outside the root element");
    }
  }
  if (out.empty()) return platform::fail("no root element");
  return out;
}

Value record(const pugi::xml_node& element) { return Value(Value::Map{{element.name(), elementValue(element)}}); }

}  // namespace

platform::Result<Value> readXmlRecord(std::string_view xml) {
  // The nodes are mere handles into doc, so it must outlive every use of tops.
  pugi::xml_document doc;
  auto tops = topElements(doc, xml);
  if (!tops) return platform::fail(tops.error());
  if (tops->size() != 1) return platform::fail("more than one root element");
  return record(tops->front());
}

platform::Result<Value> readXmlRecordList(std::string_view xml) {
  pugi::xml_document doc;
  auto tops = topElements(doc, xml);
  if (!tops) return platform::fail(tops.error());
  Value out = Value::list();
  // Each element keeps its own one-key map, so repeated names stay separate entries in document
  // order.
  for (const pugi::xml_node& n : *tops) out.asList()->push_back(record(n));
  return out;
}

}  // namespace orbilune::service::skill::tools
