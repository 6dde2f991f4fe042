#pragma once
// A stack of pages in one widget: a base page that navigation replaces, and
// pages pushed on top of it that pop off again. Only the top is shown. A
// page that leaves is detached at once (guards see it gone) and deleted on
// a later turn, so code running inside it can finish.

#include <QPointer>
#include <QVariant>
#include <QWidget>

#include <functional>
#include <vector>

class QStackedLayout;

namespace orbilune::app::navigation {

class Navigator : public QWidget {
  Q_OBJECT
 public:
  using OnClosed = std::function<void(const QVariant& result)>;

  explicit Navigator(QWidget* parent = nullptr);
  ~Navigator() override;

  // Replaces the base page; pushed pages are closed (with no result).
  void setBase(QWidget* page);
  QWidget* base() const { return base_; }

  // onClosed runs once, when the page comes off: with the result it closed
  // with, or with none when something else closed it (a pop below it,
  // setBase). It never runs once the navigator is gone.
  void push(QWidget* page, OnClosed onClosed = {});
  bool canPop() const { return !pushed_.empty(); }
  // Takes the top pushed page off and reports result to its onClosed.
  void pop(const QVariant& result = {});
  // Takes page off with result, and first the pages pushed over it with
  // none. False when page is not a pushed page here (closed already).
  bool close(QWidget* page, const QVariant& result = {});
  void popAll();
  int pushedCount() const { return static_cast<int>(pushed_.size()); }
  QWidget* top() const;

 private:
  struct Entry {
    QPointer<QWidget> page;
    OnClosed onClosed;
  };
  void show(QWidget* page);
  void retire(QWidget* page);

  QStackedLayout* stack_;
  QPointer<QWidget> base_;
  std::vector<Entry> pushed_;
};

}  // namespace orbilune::app::navigation
