#pragma once
// The "loaded" signal of a page: raised once, when the page's first load has
// ended (well or not), so tests and screenshots wait for content instead of
// a fixed time. A page with nothing to load (a stand-in) marks itself at
// once. The marker is a child object of the page, so any QWidget can carry
// one without a common base class.

#include <QObject>

#include <functional>

class QWidget;

namespace orbilune::app::widgets {

class PageLoad : public QObject {
  Q_OBJECT
 public:
  // The page's marker, made on first use.
  static PageLoad* of(QWidget* page);
  // Raises loaded() the first time; later calls do nothing.
  static void markLoaded(QWidget* page);

  bool isLoaded() const { return loaded_; }

 signals:
  void loaded();

 private:
  explicit PageLoad(QWidget* page);
  bool loaded_ = false;
};

// Runs fn once the page has raised "loaded"; on a later event-loop turn when
// it already has. Skipped when context is gone by then.
void whenLoaded(QWidget* page, QObject* context, std::function<void()> fn);

}  // namespace orbilune::app::widgets
