#pragma once
// The body of a page that shows one list, in its four states: the spinner
// while the first load runs, the error with its text and "重试", the empty
// panel with the page's own texts and first action, or the caller's list.
// All of it sits in a RefreshArea whose pull runs the same reload as
// "重试". bindListPage drives it from a core::ListLoader and raises the
// page's "loaded" signal when the first load has ended.

#include <QString>
#include <QWidget>

#include <functional>
#include <vector>

#include "app/core/list_load.h"
#include "app/widgets/page_load.h"

class QLabel;
class QStackedWidget;

namespace orbilune::app::widgets {

class RefreshArea;
class ZoButton;
class ZoOutlineButton;

struct EmptyListText {
  QString title;
  QString message;
  // The first action; no button when either is missing.
  QString actionLabel;
  std::function<void()> onAction;
};

class ListPage : public QWidget {
  Q_OBJECT
 public:
  ListPage(QWidget* list, EmptyListText empty, QWidget* parent = nullptr);

  // Shows a state; `error` is the text of the error state.
  void showState(core::ListPhase phase, const QString& error = {}, bool reloading = false);
  core::ListPhase phase() const { return phase_; }
  QWidget* list() const { return list_; }
  QString errorText() const;
  RefreshArea* refreshArea() const { return refresh_; }
  ZoOutlineButton* retryButton() const { return retry_; }
  // The empty panel's button; hidden while the texts name no action.
  ZoButton* emptyActionButton() const { return emptyAction_; }
  // Changes the empty panel's texts and action (a page whose empty state
  // depends on what else it loaded).
  void setEmptyText(EmptyListText empty);
  QString emptyTitle() const;

 signals:
  // "重试" or a pull.
  void reloadRequested();
  // A reload failed while the last good list stayed on screen.
  void reloadFailed(const QString& error);

 private:
  QWidget* list_;
  QStackedWidget* stack_;
  RefreshArea* refresh_;
  QLabel* errorText_;
  ZoOutlineButton* retry_;
  QLabel* emptyTitle_;
  QLabel* emptyMessage_;
  ZoButton* emptyAction_;
  core::ListPhase phase_ = core::ListPhase::loading;
};

// Shows the loader's state on the page, hands the items to fill (which
// feeds the list's model) when they change, reloads on "重试" and a pull,
// and raises the page's "loaded" when the first load has ended. `page` is
// the screen that carries the "loaded" signal (the list page itself when
// null).
template <class T, class E>
void bindListPage(ListPage* listPage, core::ListLoader<T, E>* loader,
                  std::function<void(const std::vector<T>&)> fill, QWidget* page = nullptr) {
  QWidget* marked = page ? page : listPage;
  auto show = [listPage, loader, fill, marked, last = std::vector<T>(), lastError = QString()]() mutable {
    const core::ListState<T>& s = loader->state();
    if (s.items != last) {
      fill(s.items);
      last = s.items;
    }
    const bool failedReload = !s.reloading && !s.error.isEmpty() && s.error != lastError &&
                              (s.phase == core::ListPhase::loaded || s.phase == core::ListPhase::empty);
    lastError = s.error;
    listPage->showState(s.phase, s.error, s.reloading);
    if (failedReload) emit listPage->reloadFailed(s.error);
    if (s.settled) PageLoad::markLoaded(marked);
  };
  QObject::connect(loader, &core::Notifier::changed, listPage, show);
  QObject::connect(listPage, &ListPage::reloadRequested, loader, [loader] { loader->reload(); });
  show();
}

}  // namespace orbilune::app::widgets
