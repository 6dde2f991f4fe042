#pragma once
// The coordinator persona flow of the settings page: loads the server's
// persona, keeps the edits, saves it whole and resets it to the default.

#include <QString>

#include <optional>

#include "app/core/state_notifier.h"
#include "app/services/persona_service.h"

namespace orbilune::app::screens {

struct PersonaState {
  bool loading = true;
  bool saving = false;
  bool isCustom = false;
  std::optional<QString> error;  // the load's failure
  services::Persona persona;
  bool operator==(const PersonaState&) const = default;
};

class PersonaController : public core::StateNotifier<PersonaState> {
  Q_OBJECT
 public:
  enum List { Traits, Values, Strengths, Weaknesses };

  // Loads at once.
  explicit PersonaController(services::PersonaService& service, QObject* parent = nullptr);

  void retry();
  void setText(int which, const QString& text);
  // Adds the trimmed text; a blank one adds nothing (false).
  bool addEntry(List list, const QString& text);
  void removeEntry(List list, int index);
  void save();
  // Only after the user confirmed.
  void reset();

 signals:
  // An outcome for a snack bar: the text and whether it is a success.
  void notice(const QString& text, bool success);

 private:
  void load();
  services::PersonaService& service_;
};

}  // namespace orbilune::app::screens
