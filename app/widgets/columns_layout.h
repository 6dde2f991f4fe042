#pragma once
// A grid whose number of columns follows its width: the breakpoints say
// from which width on how many columns there are (the widest breakpoint not
// above the width wins, so a page one pixel under a threshold keeps the
// narrower form). Items fill the columns row by row at equal widths.

#include <QLayout>
#include <QList>

#include <functional>
#include <utility>
#include <vector>

namespace orbilune::app::widgets {

struct ColumnBreakpoint {
  int minWidth;
  int columns;
};

class ColumnsLayout : public QLayout {
 public:
  // Breakpoints in any order; below the smallest there is one column.
  explicit ColumnsLayout(std::vector<ColumnBreakpoint> breakpoints, QWidget* parent = nullptr, int hSpacing = 12,
                         int vSpacing = 12);
  ~ColumnsLayout() override;

  // The columns at a width (of the layout's contents).
  int columnsFor(int width) const;
  int columns() const { return columns_; }
  // Told when a new geometry changes the number of columns.
  void setOnColumnsChanged(std::function<void(int)> fn) { onColumnsChanged_ = std::move(fn); }

  void addItem(QLayoutItem* item) override;
  int count() const override { return static_cast<int>(items_.size()); }
  QLayoutItem* itemAt(int index) const override;
  QLayoutItem* takeAt(int index) override;
  Qt::Orientations expandingDirections() const override { return Qt::Horizontal; }
  bool hasHeightForWidth() const override { return true; }
  int heightForWidth(int width) const override;
  QSize minimumSize() const override;
  QSize sizeHint() const override;
  void setGeometry(const QRect& rect) override;

 private:
  int arrange(const QRect& rect, bool apply) const;

  std::vector<ColumnBreakpoint> breakpoints_;
  QList<QLayoutItem*> items_;
  int hSpacing_;
  int vSpacing_;
  int columns_ = 1;
  std::function<void(int)> onColumnsChanged_;
};

}  // namespace orbilune::app::widgets
