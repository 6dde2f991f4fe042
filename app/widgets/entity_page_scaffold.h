#pragma once
// The frame of a workbench page: a header row (the heading over its
// subtitle, the header actions in order, then the primary button, filled
// blue and always with a "+" icon) above the body, which fills the rest.
// F5 runs the page's reload; the body's own pull (a ListPage's refresh
// area) is wired to the same reload by the page.

#include <QString>
#include <QWidget>

#include <functional>
#include <vector>

class QLabel;

namespace orbilune::app::widgets {

class ZoButton;

class EntityPageScaffold : public QWidget {
  Q_OBJECT
 public:
  struct Params {
    QString title;
    QString subtitle;
    QString actionLabel;
    // Absent: the primary button shows disabled.
    std::function<void()> onAction;
    std::function<void()> onRefresh;
    QWidget* body = nullptr;
    std::vector<QWidget*> headerActions;
  };
  explicit EntityPageScaffold(Params params, QWidget* parent = nullptr);

  ZoButton* primaryButton() const { return primary_; }
  QWidget* body() const { return body_; }
  // Runs the reload, as F5 does.
  void refresh();

 private:
  ZoButton* primary_;
  QWidget* body_;
  std::function<void()> onRefresh_;
};

}  // namespace orbilune::app::widgets
