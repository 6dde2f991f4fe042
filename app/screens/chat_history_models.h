#pragma once
// The two lists of the chat history screen: the project's log days and
// the search hits, each a list model with the delegate that paints its
// rows. Rows are painted as plain text, so a log line never becomes markup.

#include <QAbstractListModel>
#include <QDate>
#include <QList>
#include <QStyledItemDelegate>

#include <optional>

#include "app/services/chat_log_service.h"

namespace orbilune::app::screens {

// One hit: the day of its file, the whole line, and where the lower-case
// query starts in the lower-case line.
struct SearchResultItem {
  QDate day;
  QString line;
  int position = 0;
  bool operator==(const SearchResultItem&) const = default;
};

// The hits of query in one day's text, line by line ("\n"), in order.
QList<SearchResultItem> searchLines(const QDate& day, const QString& text, const QString& query);

// A size in kilobytes, one decimal: 1536 → "1.5 KB".
QString kilobytesText(qint64 bytes);

enum ChatHistoryRole {
  DayTextRole = Qt::UserRole + 1,  // "2025-03-07", or "" for a name with no day
  SizeTextRole,                    // "1.5 KB"
  SelectedRole,                    // the row's day is the selected day
  LineRole,                        // a hit's line
  PositionRole,                    // a hit's match position
};

class LogDayModel : public QAbstractListModel {
  Q_OBJECT
 public:
  using QAbstractListModel::QAbstractListModel;

  void setFiles(QList<services::ChatLogFileInfo> files);
  const QList<services::ChatLogFileInfo>& files() const { return files_; }
  void setSelectedDay(std::optional<QDate> day);

  int rowCount(const QModelIndex& parent = {}) const override;
  QVariant data(const QModelIndex& index, int role) const override;

 private:
  QList<services::ChatLogFileInfo> files_;
  std::optional<QDate> selected_;
};

class SearchHitModel : public QAbstractListModel {
  Q_OBJECT
 public:
  using QAbstractListModel::QAbstractListModel;

  void setHits(QList<SearchResultItem> hits);
  const QList<SearchResultItem>& hits() const { return hits_; }
  // How many characters the mark covers: the search field's length now.
  void setMarkLength(int length);
  int markLength() const { return markLength_; }

  int rowCount(const QModelIndex& parent = {}) const override;
  QVariant data(const QModelIndex& index, int role) const override;

 private:
  QList<SearchResultItem> hits_;
  int markLength_ = 0;
};

// A day row: an icon, the day and the size; the selected day in the
// accent colour on a tinted background.
class LogDayDelegate : public QStyledItemDelegate {
  Q_OBJECT
 public:
  using QStyledItemDelegate::QStyledItemDelegate;
  void paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const override;
  QSize sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const override;
};

// A hit row: the day, and below it the line in a monospace face with the
// match marked black on amber.
class SearchHitDelegate : public QStyledItemDelegate {
  Q_OBJECT
 public:
  SearchHitDelegate(const SearchHitModel* model, QObject* parent = nullptr);
  void paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const override;
  QSize sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const override;

  // The line cut into the text before the mark, the mark and the rest.
  struct Parts {
    QString before, marked, after;
  };
  static Parts split(const QString& line, int position, int markLength);

 private:
  const SearchHitModel* model_;
};

// The face of log text: monospace at a pixel size.
QFont logFont(int pixelSize = 13);

}  // namespace orbilune::app::screens
