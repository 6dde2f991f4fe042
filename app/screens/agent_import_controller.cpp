/*
 * Keeps the import screen's state and changes it by one pattern: copy the current state, edit the
 * copy, hand it to setState. The catalogue comes from the built-in list once the status request
 * has finished, whatever its outcome. Search and category changes pass through filterAgents, which
 * rebuilds the shown list and leaves the selection alone. importSelected sends the ticked entries
 * in one request and reports the outcome by signal.
 */
#include "app/screens/agent_import_controller.h"

#include <QDebug>

#include "app/core/guard.h"
#include "app/screens/agent_import_catalog.h"
#include "app/services/agent_import_service.h"

namespace orbilune::app::screens {

AgentImportController::AgentImportController(services::AgentImportService& service, QObject* parent)
    : StateNotifier(AgentImportState{}, parent), service_(service) {
  loadAgents();
}

void AgentImportController::loadAgents() {
  AgentImportState loading = state();
  loading.loading = true;
  setState(std::move(loading));
  service_.status().then(core::Guard(this), [this](const auto& r) {
    // The catalogue ships with the app: a server that does not answer
    // only leaves a debug line.
    if (!r) qDebug().noquote() << QStringLiteral("_loadAgents error: ") + r.error().text();
    // Read afresh, not reused from before the request, so that a search or tick made while waiting
    // is not overwritten.
    AgentImportState next = state();
    next.catalogue = cachedImportAgents();
    // Deliberately unfiltered: what was typed during the load waits for
    // the next change.
    next.shown = next.catalogue;
    next.loading = false;
    setState(std::move(next));
  });
}

QList<models::ImportedAgent> AgentImportController::filtered(const QList<models::ImportedAgent>& catalogue,
                                                             const QString& search, const QString& category) {
  // Both sides are lowered, so the text match ignores case, while the category must equal the key
  // exactly. Searching "Code" in category "x" keeps an entry of "x" whose name or role description
  // contains "code"; an empty search leaves the category alone to decide.
  const QString needle = search.toLower();
  const bool anyCategory = category.isEmpty() || category == QStringLiteral("全部");
  QList<models::ImportedAgent> out;
  for (const models::ImportedAgent& a : catalogue) {
    const bool text = needle.isEmpty() || a.name.toLower().contains(needle) ||
                      a.roleDescription.toLower().contains(needle);
    if (text && (anyCategory || a.category == category)) out.append(a);
  }
  return out;
}

void AgentImportController::filterAgents(AgentImportState next) {
  // Starts from the full catalogue, not the previous result, so a shorter search text brings
  // entries back.
  next.shown = filtered(next.catalogue, next.search, next.category);
  setState(std::move(next));
}

void AgentImportController::setSearch(const QString& text) {
  AgentImportState next = state();
  next.search = text;
  filterAgents(std::move(next));
}

void AgentImportController::setCategory(const QString& key) {
  AgentImportState next = state();
  next.category = key;
  filterAgents(std::move(next));
}

void AgentImportController::toggleSelection(const QString& id) {
  AgentImportState next = state();
  // removeOne tells whether the id was there, so one call both tests and unticks. An id ticked
  // again goes to the end.
  if (!next.selected.removeOne(id)) next.selected.append(id);
  setState(std::move(next));
}

void AgentImportController::selectAll() {
  AgentImportState next = state();
  next.selected.clear();
  for (const models::ImportedAgent& a : next.shown) next.selected.append(a.id);
  setState(std::move(next));
}

void AgentImportController::clearSelection() {
  AgentImportState next = state();
  next.selected.clear();
  setState(std::move(next));
}

void AgentImportController::importSelected() {
  if (!state().canImport()) return;
  AgentImportState next = state();
  // Makes canImport false until the reply, so a second call meanwhile returns at the top.
  next.importing = true;
  // The whole catalogue in its order, hidden selections included.
  QList<models::ImportedAgent> agents;
  for (const models::ImportedAgent& a : next.catalogue)
    if (next.selected.contains(a.id)) agents.append(a);
  setState(std::move(next));
  service_.importAgents(agents).then(core::Guard(this), [this](const auto& r) {
    AgentImportState done = state();
    done.importing = false;
    if (r) {
      // Counted when the reply arrives: the selection may have moved.
      done.message = QStringLiteral("成功导入 %1 个智能体").arg(done.selected.size());
      done.selected.clear();
    } else {
      done.message = QStringLiteral("导入失败: ") + r.error().text();
    }
    // Copied first because done is moved from on the next line. The signals come last, when the
    // new state is already stored.
    const QString text = done.message;
    setState(std::move(done));
    if (r) emit imported(text);
    else emit importFailed(text);
  });
}

}  // namespace orbilune::app::screens
