/*
 * Loads, edits, saves and resets a persona through an asynchronous service, with one state object
 * holding all of it. Every change copies state(), alters the copy and hands it to setState;
 * replies do the same, so they build on the state as it is when they arrive. Edits stay local
 * until save sends the whole persona, and a successful load puts the service's texts and lists
 * over them.
 */
#include "app/screens/persona_controller.h"

#include "app/core/guard.h"

namespace orbilune::app::screens {

PersonaController::PersonaController(services::PersonaService& service, QObject* parent)
    : StateNotifier(PersonaState{}, parent), service_(service) {
  // A fresh PersonaState already has loading true, so the first request needs no state change
  // before it.
  load();
}

void PersonaController::load() {
  service_.load().then(core::Guard(this), [this](const services::PersonaCall<services::SoulReply>::Outcome& r) {
    PersonaState next = state();
    if (!r) {
      next.error = r.error();
      next.loading = false;
      return setState(std::move(next));
    }
    // A persona that has not arrived leaves the section as it is.
    if (!r->texts) return;
    next.persona.texts = *r->texts;
    next.persona.lists = r->lists;
    next.isCustom = r->isCustom;
    next.loading = false;
    setState(std::move(next));
  });
}

void PersonaController::retry() {
  const PersonaState& s = state();
  // load() does not raise loading itself, so it happens here; persona, isCustom and saving carry
  // over and only the old error is dropped.
  setState(PersonaState{.loading = true, .saving = s.saving, .isCustom = s.isCustom, .error = {}, .persona = s.persona});
  load();
}

void PersonaController::setText(int which, const QString& text) {
  // Checked before the cast below, which would turn a negative index into a huge one.
  if (which < 0 || which >= 4) return;
  PersonaState next = state();
  next.persona.texts[static_cast<size_t>(which)] = text;
  setState(std::move(next));
}

bool PersonaController::addEntry(List list, const QString& text) {
  const QString entry = text.trimmed();
  if (entry.isEmpty()) return false;
  PersonaState next = state();
  next.persona.lists[list].append(entry);
  setState(std::move(next));
  return true;
}

void PersonaController::removeEntry(List list, int index) {
  if (index < 0 || index >= state().persona.lists[list].size()) return;
  PersonaState next = state();
  next.persona.lists[list].removeAt(index);
  setState(std::move(next));
}

void PersonaController::save() {
  PersonaState next = state();
  next.saving = true;
  setState(std::move(next));
  service_.save(state().persona).then(core::Guard(this), [this](const auto& r) {
    PersonaState done = state();
    if (r) {
      done.isCustom = true;
      setState(done);
      emit notice(QStringLiteral("✅ 协调者灵魂已保存"), true);
    } else {
      emit notice(QStringLiteral("保存失败: ") + r.error(), false);
    }
    // Read again because a slot connected to notice may have changed the state; saving goes down
    // on both outcomes.
    done = state();
    done.saving = false;
    setState(std::move(done));
  });
}

void PersonaController::reset() {
  service_.reset().then(core::Guard(this), [this](const auto& r) {
    if (!r) return emit notice(QStringLiteral("重置失败: ") + r.error(), false);
    load();
    emit notice(QStringLiteral("✅ 已重置为默认"), true);
  });
}

}  // namespace orbilune::app::screens
