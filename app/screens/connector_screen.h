#pragma once
// The Connector evidence page ("/connector"): where the export folder is,
// whether the index files exist, which kinds of evidence are exported,
// whether the newest file passes the acceptance checks, and the newest
// exports and reports with buttons to show a file or folder or copy a
// path or the hand-over text. It writes nothing.

#include <QWidget>

#include <functional>
#include <optional>

#include "app/core/providers.h"
#include "app/screens/connector_controller.h"

class QVBoxLayout;

namespace orbilune::app::widgets {
class EntityPageScaffold;
class ListPage;
}  // namespace orbilune::app::widgets

namespace orbilune::app::screens {

using Go = std::function<void(const QString& location)>;

// A pill with a mark and the label: a check in green when done, an empty
// circle in amber when not.
class ConnectorChecklistChip : public QWidget {
  Q_OBJECT
 public:
  ConnectorChecklistChip(const QString& label, bool done, QWidget* parent = nullptr);
  bool done() const { return done_; }
  QString label() const { return label_; }

 private:
  QString label_;
  bool done_;
};

class ConnectorScreen : public QWidget {
  Q_OBJECT
 public:
  ConnectorScreen(core::AppProviders& providers, Go go, QWidget* parent = nullptr);

  ConnectorController& controller() { return controller_; }
  widgets::EntityPageScaffold* scaffold() const { return scaffold_; }
  widgets::ListPage* listPage() const { return list_; }
  QWidget* content() const { return content_; }

  // Puts a text that is not blank on the clipboard and says "<label> 已复制".
  void copyText(const QString& text, const QString& label);

 private:
  void render();
  void rebuild(const ConnectorPageData& data);

  ConnectorController controller_;
  Go go_;
  widgets::EntityPageScaffold* scaffold_;
  widgets::ListPage* list_;
  QWidget* content_;
  QVBoxLayout* column_;
  std::optional<ConnectorPageData> shown_;
};

}  // namespace orbilune::app::screens
