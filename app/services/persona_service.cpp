/*
 * Converts a persona between the server's JSON and fixed arrays of four texts and four lists, and
 * carries it over three calls. Loading runs the reply through readSoulReply, saving builds its
 * body with personaJson, and both walk the same two key tables. Save and reset report only success
 * or the error text.
 */
#include "app/services/persona_service.h"

#include "app/models/json_read.h"
#include "app/services/api_service.h"

namespace orbilune::app::services {

namespace {

// The position is the contract: texts[1] is "style" and lists[2] is "strengths" for both reading
// and writing. Reordering a table moves values to other fields for every user of Persona and
// SoulReply.
const char* const kTextKeys[4] = {"name", "style", "speech", "background"};
const char* const kListKeys[4] = {"traits", "values", "strengths", "weaknesses"};

std::expected<std::monostate, QString> nothingOr(const ApiCall::Outcome& r) {
  if (!r) return std::unexpected(r.error().text());
  return std::monostate{};
}

}  // namespace

std::expected<SoulReply, QString> readSoulReply(const core::Json& body) {
  const QString shape = QStringLiteral("返回的数据格式不正确");
  if (!body.is_object()) return std::unexpected(shape);
  SoulReply reply;
  const auto custom = body.find("isCustom");
  // Read before data, so the flag survives in a reply that has no data. Anything but a JSON true
  // counts as false.
  reply.isCustom = custom != body.end() && custom->is_boolean() && custom->get<bool>();
  const auto data = body.find("data");
  if (data == body.end() || data->is_null()) return reply;
  if (!data->is_object()) return std::unexpected(shape);
  std::array<QString, 4> texts;
  for (int i = 0; i < 4; ++i) texts[i] = models::readText(*data, kTextKeys[i]);
  for (int i = 0; i < 4; ++i) {
    const auto list = data->find(kListKeys[i]);
    // An absent or null list stays empty, but a list of another type, or one entry that is no
    // string, refuses the whole reply.
    if (list == data->end() || list->is_null()) continue;
    if (!list->is_array()) return std::unexpected(shape);
    for (const core::Json& entry : *list) {
      if (!entry.is_string()) return std::unexpected(shape);
      reply.lists[i] << QString::fromStdString(entry.get<std::string>());
    }
  }
  // Setting texts is what tells a reply with data from one without; the lists alone cannot, as
  // they may be empty in both.
  reply.texts = std::move(texts);
  return reply;
}

core::Json personaJson(const Persona& persona) {
  core::Json body = core::Json::object();
  // All eight keys are written even when empty, so a cleared text goes out as "" and a cleared
  // list as [].
  for (int i = 0; i < 4; ++i) body[kTextKeys[i]] = persona.texts[i].toStdString();
  for (int i = 0; i < 4; ++i) {
    core::Json list = core::Json::array();
    for (const QString& entry : persona.lists[i]) list.push_back(entry.toStdString());
    body[kListKeys[i]] = std::move(list);
  }
  return body;
}

PersonaCall<SoulReply> PersonaService::load() {
  core::Completer<SoulReply, QString> done;
  api_.get(QStringLiteral("/coordinator/soul")).then([done](const ApiCall::Outcome& r) mutable {
    if (!r) return done.complete(std::unexpected(r.error().text()));
    // Must come before readSoulReply, which would refuse a null body as no object.
    if (r->data.is_null()) return done.complete(SoulReply{});
    done.complete(readSoulReply(r->data));
  });
  return done.pending();
}

PersonaCall<std::monostate> PersonaService::save(const Persona& persona) {
  core::Completer<std::monostate, QString> done;
  api_.put(QStringLiteral("/coordinator/soul"), personaJson(persona)).then([done](const ApiCall::Outcome& r) mutable {
    done.complete(nothingOr(r));
  });
  return done.pending();
}

PersonaCall<std::monostate> PersonaService::reset() {
  core::Completer<std::monostate, QString> done;
  api_.post(QStringLiteral("/coordinator/soul/reset")).then([done](const ApiCall::Outcome& r) mutable {
    done.complete(nothingOr(r));
  });
  return done.pending();
}

}  // namespace orbilune::app::services
