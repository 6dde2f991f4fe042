#pragma once
// The coordinator's persona at /coordinator/soul: read, saved whole, and
// reset to the server's default.

#include <QString>
#include <QStringList>

#include <array>
#include <expected>
#include <optional>
#include <variant>

#include "app/core/json.h"
#include "app/core/pending.h"

namespace orbilune::app::services {

class ApiService;

// The four texts (name, style, speech, background) and the four lists
// (traits, values, strengths, weaknesses) of a persona.
struct Persona {
  std::array<QString, 4> texts;
  std::array<QStringList, 4> lists;
  bool operator==(const Persona&) const = default;
};

// What a persona reply holds, or why it cannot be read. A reply without
// `data` reads as no persona (and no failure).
struct SoulReply {
  std::optional<std::array<QString, 4>> texts;
  std::array<QStringList, 4> lists;
  bool isCustom = false;
};
std::expected<SoulReply, QString> readSoulReply(const core::Json& body);
// The persona object as a save sends it.
core::Json personaJson(const Persona& persona);

// Failures are texts: the HTTP error's text, or the reply's shape.
template <class T>
using PersonaCall = core::Pending<T, QString>;

class PersonaService {
 public:
  explicit PersonaService(ApiService& api) : api_(api) {}

  // An empty body reads as no persona yet.
  PersonaCall<SoulReply> load();
  PersonaCall<std::monostate> save(const Persona& persona);
  PersonaCall<std::monostate> reset();

 private:
  ApiService& api_;
};

}  // namespace orbilune::app::services
