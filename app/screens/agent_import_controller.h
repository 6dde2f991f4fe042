#pragma once
// The agent import flow: the built-in catalogue (shown with or without a
// server), search and category filter, a selection that outlives the
// filter, and the one-request import of the selected entries.

#include <QList>
#include <QString>
#include <QStringList>

#include "app/core/state_notifier.h"
#include "app/models/imported_agent.h"

namespace orbilune::app::services {
class AgentImportService;
}

namespace orbilune::app::screens {

struct AgentImportState {
  QList<models::ImportedAgent> catalogue;
  // The catalogue after the filter, in catalogue order.
  QList<models::ImportedAgent> shown;
  // In the order ticked; may hold ids the filter hides.
  QStringList selected;
  bool loading = true;
  QString search;
  // A key, "全部" or empty; the last two filter nothing.
  QString category;
  bool importing = false;
  QString message;

  bool canImport() const { return !selected.isEmpty() && !importing; }
  bool operator==(const AgentImportState&) const = default;
};

class AgentImportController : public core::StateNotifier<AgentImportState> {
  Q_OBJECT
 public:
  // Loads at once.
  explicit AgentImportController(services::AgentImportService& service, QObject* parent = nullptr);

  void loadAgents();
  // Each stores its value and filters again; the text is not trimmed.
  void setSearch(const QString& text);
  void setCategory(const QString& key);
  void toggleSelection(const QString& id);
  // The selection becomes exactly the shown agents.
  void selectAll();
  void clearSelection();
  void importSelected();

  static QList<models::ImportedAgent> filtered(const QList<models::ImportedAgent>& catalogue,
                                               const QString& search, const QString& category);

 signals:
  void imported(const QString& text);
  void importFailed(const QString& text);

 private:
  void filterAgents(AgentImportState next);

  services::AgentImportService& service_;
};

}  // namespace orbilune::app::screens
