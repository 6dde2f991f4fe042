/*
 * Lays items out in equal columns, with the column count taken from the contents width. One
 * routine, arrange, both measures and places: heightForWidth runs it without applying, setGeometry
 * runs it for real, so the two cannot disagree about rows.
 */
#include "app/widgets/columns_layout.h"

#include <QWidget>

#include <algorithm>

namespace orbilune::app::widgets {

ColumnsLayout::ColumnsLayout(std::vector<ColumnBreakpoint> breakpoints, QWidget* parent, int hSpacing, int vSpacing)
    : QLayout(parent), breakpoints_(std::move(breakpoints)), hSpacing_(hSpacing), vSpacing_(vSpacing) {
  // columnsFor relies on this ascending order: its last match wins. With 600 giving 2 and 900
  // giving 3, a width of 899 gives 2.
  std::sort(breakpoints_.begin(), breakpoints_.end(),
            [](const ColumnBreakpoint& a, const ColumnBreakpoint& b) { return a.minWidth < b.minWidth; });
}

ColumnsLayout::~ColumnsLayout() {
  while (QLayoutItem* item = takeAt(0)) delete item;
}

int ColumnsLayout::columnsFor(int width) const {
  int columns = 1;
  for (const ColumnBreakpoint& b : breakpoints_) {
    // At least one column, since arrange divides by the count.
    if (width >= b.minWidth) columns = std::max(1, b.columns);
  }
  return columns;
}

void ColumnsLayout::addItem(QLayoutItem* item) { items_.append(item); }

QLayoutItem* ColumnsLayout::itemAt(int index) const {
  return index >= 0 && index < items_.size() ? items_.at(index) : nullptr;
}

// The caller owns the item it gets back; the destructor deletes what is left this way.
QLayoutItem* ColumnsLayout::takeAt(int index) {
  return index >= 0 && index < items_.size() ? items_.takeAt(index) : nullptr;
}

int ColumnsLayout::heightForWidth(int width) const { return arrange(QRect(0, 0, width, 0), false); }

// Room for the largest single item, not for all rows; the full height comes from heightForWidth.
QSize ColumnsLayout::minimumSize() const {
  QSize size;
  for (const QLayoutItem* item : items_) size = size.expandedTo(item->minimumSize());
  const QMargins m = contentsMargins();
  return size + QSize(m.left() + m.right(), m.top() + m.bottom());
}

QSize ColumnsLayout::sizeHint() const {
  QSize item;
  for (const QLayoutItem* i : items_) item = item.expandedTo(i->sizeHint());
  const QMargins m = contentsMargins();
  return QSize(item.width() + m.left() + m.right(), heightForWidth(item.width() + m.left() + m.right()));
}

void ColumnsLayout::setGeometry(const QRect& rect) {
  QLayout::setGeometry(rect);
  const int columns = columnsFor(rect.marginsRemoved(contentsMargins()).width());
  arrange(rect, true);
  // The callback runs after the items are placed and columns_ is updated. As columns_ starts at 1,
  // a first layout with one column reports nothing.
  if (columns == columns_) return;
  columns_ = columns;
  if (onColumnsChanged_) onColumnsChanged_(columns);
}

int ColumnsLayout::arrange(const QRect& rect, bool apply) const {
  const QRect area = rect.marginsRemoved(contentsMargins());
  const int columns = columnsFor(area.width());
  QList<QLayoutItem*> shown;
  for (QLayoutItem* item : items_) {
    // Hidden items take no cell, so later ones move up.
    if (!item->isEmpty()) shown.append(item);
  }
  // Whole pixels: 500 wide with 3 columns and spacing 12 gives (500 - 24) / 3 = 158, and the 2 px
  // left over stay at the right.
  const int cell = std::max(0, (area.width() - hSpacing_ * (columns - 1)) / columns);
  int y = area.y();
  int bottom = area.y();
  for (qsizetype start = 0; start < shown.size(); start += columns) {
    const qsizetype end = std::min<qsizetype>(start + columns, shown.size());
    int rowHeight = 0;
    for (qsizetype i = start; i < end; ++i) {
      QLayoutItem* item = shown[i];
      const int h = item->hasHeightForWidth() ? item->heightForWidth(cell) : item->sizeHint().height();
      rowHeight = std::max(rowHeight, h);
    }
    for (qsizetype i = start; i < end; ++i) {
      const int column = static_cast<int>(i - start);
      if (apply) shown[i]->setGeometry(QRect(area.x() + column * (cell + hSpacing_), y, cell, rowHeight));
    }
    bottom = y + rowHeight;
    y = bottom + vSpacing_;
  }
  // bottom leaves out the spacing after the last row; with no items the result is just the top and
  // bottom margins.
  const QMargins m = contentsMargins();
  return bottom - rect.y() + m.bottom();
}

}  // namespace orbilune::app::widgets
