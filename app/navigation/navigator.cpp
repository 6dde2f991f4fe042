/*
 * Holds the pages in one QStackedLayout, while the vector of pushed entries, newest last, and the
 * base page decide which of them is current. A page comes in through show() and is taken off
 * through retire(), which detaches it first and leaves the deletion to the event loop.
 */
#include "app/navigation/navigator.h"

#include <QStackedLayout>

#include <algorithm>

#include "app/core/guard.h"

namespace orbilune::app::navigation {

using core::setAttached;

Navigator::Navigator(QWidget* parent) : QWidget(parent), stack_(new QStackedLayout(this)) {
  stack_->setContentsMargins(0, 0, 0, 0);
}

Navigator::~Navigator() {
  // The pages go with the widget; their onClosed callbacks are not run, as
  // whoever waits on them goes too.
  for (auto& e : pushed_) setAttached(e.page, false);
  setAttached(base_, false);
}

void Navigator::show(QWidget* page) {
  if (stack_->indexOf(page) < 0) stack_->addWidget(page);
  stack_->setCurrentWidget(page);
}

void Navigator::retire(QWidget* page) {
  if (!page) return;
  setAttached(page, false);
  stack_->removeWidget(page);
  page->hide();
  page->deleteLater();
}

void Navigator::setBase(QWidget* page) {
  // Runs before the comparison below, so setting the base that is already there still closes
  // whatever lies over it.
  popAll();
  if (page == base_) return;
  QWidget* old = base_;
  base_ = page;
  if (page) {
    setAttached(page, true);
    show(page);
  }
  retire(old);
}

void Navigator::push(QWidget* page, OnClosed onClosed) {
  if (!page) return;
  setAttached(page, true);
  pushed_.push_back({page, std::move(onClosed)});
  show(page);
}

QWidget* Navigator::top() const { return pushed_.empty() ? base_.data() : pushed_.back().page.data(); }

void Navigator::pop(const QVariant& result) {
  if (pushed_.empty()) return;
  // The entry leaves the vector before its callback runs, so an onClosed that pushes or pops sees
  // a settled stack and cannot meet its own entry again.
  Entry e = std::move(pushed_.back());
  pushed_.pop_back();
  retire(e.page);
  if (QWidget* t = top()) stack_->setCurrentWidget(t);
  if (e.onClosed) e.onClosed(result);
}

bool Navigator::close(QWidget* page, const QVariant& result) {
  const auto holds = [this, page] {
    return page && std::any_of(pushed_.begin(), pushed_.end(), [page](const Entry& e) { return e.page == page; });
  };
  if (!holds()) return false;
  // An onClosed above may push or pop in turn: look again after each.
  while (holds() && pushed_.back().page != page) pop();
  // A callback run by the loop may have closed page already, and then result goes unreported.
  if (holds()) pop(result);
  return true;
}

void Navigator::popAll() {
  while (!pushed_.empty()) pop();
}

}  // namespace orbilune::app::navigation
