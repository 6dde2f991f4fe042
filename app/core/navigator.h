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

namespace orbilune::app::core {

class Navigator : public QWidget {
  Q_OBJECT
 public:
  using OnClosed = std::function<void(const QVariant& result)>;

  explicit Navigator(QWidget* parent = nullptr);
  ~Navigator() override;

  // Replaces the base page; pushed pages are closed (with no result).
  void setBase(QWidget* page);
  QWidget* base() const { return base_; }

  void push(QWidget* page, OnClosed onClosed = {});
  bool canPop() const { return !pushed_.empty(); }
  // Takes the top pushed page off and reports result to its onClosed.
  void pop(const QVariant& result = {});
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

}  // namespace orbilune::app::core
