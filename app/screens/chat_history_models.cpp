/*
 * Finds search hits and feeds and paints the two lists, log days and hits. Each model replaces its
 * rows as a whole and serves them through roles, which the delegates draw at fixed offsets that
 * must agree with their sizeHint. The mark on a hit works differently: its length is a single
 * value on SearchHitModel that the delegate reads directly, so it can change without touching the
 * hits.
 */
#include "app/screens/chat_history_models.h"

#include <QFontMetricsF>
#include <QPainter>
#include <QPainterPath>

#include <algorithm>
#include <utility>

#include "app/core/app_theme.h"
#include "app/widgets/icons.h"

namespace orbilune::app::screens {

using core::AppColors;
using services::ChatLogService;

namespace {

const QColor kBlack{0x00, 0x00, 0x00};

QColor faded(QColor c, qreal alpha) {
  c.setAlphaF(float(alpha));
  return c;
}

}  // namespace

// The style hint and fixed pitch steer Qt to another monospace face where no family of that name
// is installed.
QFont logFont(int pixelSize) {
  QFont f(QStringLiteral("monospace"));
  f.setStyleHint(QFont::Monospace);
  f.setFixedPitch(true);
  f.setPixelSize(pixelSize);
  return f;
}

// Gives at most one hit per line, at the first match: "err" in "An Error, err" gives position 3.
// An empty query would match every line at 0, so callers must rule it out.
QList<SearchResultItem> searchLines(const QDate& day, const QString& text, const QString& query) {
  QList<SearchResultItem> hits;
  const QString needle = query.toLower();
  for (const QString& line : text.split(QLatin1Char('\n'))) {
    const qsizetype at = line.toLower().indexOf(needle);
    if (at >= 0) hits.push_back({day, line, int(at)});
  }
  return hits;
}

// Rounding to one decimal turns 100 bytes into "0.1 KB" and 40 bytes into "0.0 KB".
QString kilobytesText(qint64 bytes) {
  return QString::number(double(bytes) / 1024.0, 'f', 1) + QStringLiteral(" KB");
}

void LogDayModel::setFiles(QList<services::ChatLogFileInfo> files) {
  beginResetModel();
  files_ = std::move(files);
  endResetModel();
}

void LogDayModel::setSelectedDay(std::optional<QDate> day) {
  if (selected_ == day) return;
  selected_ = day;
  // The range covers all rows, since both the old and the new day must repaint. Without rows there
  // is no valid index to send.
  if (!files_.isEmpty()) emit dataChanged(index(0), index(int(files_.size()) - 1), {SelectedRole});
}

int LogDayModel::rowCount(const QModelIndex& parent) const { return parent.isValid() ? 0 : int(files_.size()); }

QVariant LogDayModel::data(const QModelIndex& index, int role) const {
  if (!index.isValid() || index.row() >= files_.size()) return {};
  const services::ChatLogFileInfo& file = files_[index.row()];
  const std::optional<QDate> day = file.date();
  switch (role) {
    case Qt::DisplayRole:
    case DayTextRole: return day ? ChatLogService::formatDay(*day) : QString();
    case SizeTextRole: return kilobytesText(file.size);
    // Two empty optionals compare equal, so without has_value a name with no day would look
    // selected while no day is.
    case SelectedRole: return day.has_value() && day == selected_;
    case Qt::ToolTipRole: return file.name;
    default: return {};
  }
}

void SearchHitModel::setHits(QList<SearchResultItem> hits) {
  beginResetModel();
  hits_ = std::move(hits);
  endResetModel();
}

void SearchHitModel::setMarkLength(int length) {
  if (markLength_ == length) return;
  markLength_ = length;
  // No role carries the mark length; the signal is there to make the rows repaint with it.
  if (!hits_.isEmpty()) emit dataChanged(index(0), index(int(hits_.size()) - 1));
}

int SearchHitModel::rowCount(const QModelIndex& parent) const { return parent.isValid() ? 0 : int(hits_.size()); }

QVariant SearchHitModel::data(const QModelIndex& index, int role) const {
  if (!index.isValid() || index.row() >= hits_.size()) return {};
  const SearchResultItem& hit = hits_[index.row()];
  switch (role) {
    case Qt::DisplayRole:
    case DayTextRole: return ChatLogService::formatDay(hit.day);
    case LineRole: return hit.line;
    case PositionRole: return hit.position;
    default: return {};
  }
}

void LogDayDelegate::paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const {
  const bool selected = index.data(SelectedRole).toBool();
  const bool hovered = option.state & QStyle::State_MouseOver;
  const QRectF row = QRectF(option.rect).adjusted(8, 2, -8, -2);
  painter->save();
  painter->setRenderHint(QPainter::Antialiasing);
  if (selected || hovered) {
    QPainterPath path;
    path.addRoundedRect(row, 8, 8);
    painter->fillPath(path, selected ? faded(AppColors::primaryBlue, 0.12) : AppColors::raisedSurface);
  }
  const QColor accent = selected ? AppColors::primaryBlue : AppColors::secondaryText;
  widgets::paintIcon(*painter, QRectF(row.left() + 8, row.top(), 20, row.height()), QStringLiteral("history"), accent,
                     18);
  // In a row of 200 by 56 this leaves 140 by 40, so 20 for each of the two text lines. The 36 on
  // the left clears the icon, whose box ends at 28.
  const QRectF text = row.adjusted(36, 6, -8, -6);
  painter->setFont(core::appFont(14, selected ? 600 : 400));
  painter->setPen(selected ? AppColors::primaryBlue : AppColors::primaryText);
  painter->drawText(QRectF(text.left(), text.top(), text.width(), text.height() / 2), Qt::AlignLeft | Qt::AlignVCenter,
                    index.data(DayTextRole).toString());
  painter->setFont(core::appFont(12));
  painter->setPen(AppColors::secondaryText);
  painter->drawText(QRectF(text.left(), text.center().y(), text.width(), text.height() / 2),
                    Qt::AlignLeft | Qt::AlignVCenter, index.data(SizeTextRole).toString());
  painter->restore();
}

QSize LogDayDelegate::sizeHint(const QStyleOptionViewItem&, const QModelIndex&) const { return {200, 56}; }

SearchHitDelegate::SearchHitDelegate(const SearchHitModel* model, QObject* parent)
    : QStyledItemDelegate(parent), model_(model) {}

// Both ends are clamped, because the mark length follows the search field and can outrun the line:
// "hello" with position 3 and length 10 gives "hel", "lo" and "".
SearchHitDelegate::Parts SearchHitDelegate::split(const QString& line, int position, int markLength) {
  const qsizetype start = std::clamp<qsizetype>(position, 0, line.size());
  const qsizetype end = std::clamp<qsizetype>(start + std::max(0, markLength), start, line.size());
  return {line.left(start), line.mid(start, end - start), line.mid(end)};
}

void SearchHitDelegate::paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const {
  const QRectF row = QRectF(option.rect).adjusted(12, 4, -12, -4);
  painter->save();
  painter->setRenderHint(QPainter::Antialiasing);
  if (option.state & QStyle::State_MouseOver) {
    QPainterPath path;
    path.addRoundedRect(row.adjusted(-4, -2, 4, 2), 8, 8);
    painter->fillPath(path, AppColors::raisedSurface);
  }
  // Cuts a long line at the row's edge. It is set after the hover fill, which reaches a little
  // past row and would lose its rim.
  painter->setClipRect(row);
  const QRectF dayBox(row.left(), row.top(), row.width(), 18);
  painter->setFont(core::appFont(12, 500));
  painter->setPen(AppColors::primaryBlue);
  painter->drawText(dayBox, Qt::AlignLeft | Qt::AlignVCenter, index.data(DayTextRole).toString());

  const Parts parts = split(index.data(LineRole).toString(), index.data(PositionRole).toInt(), model_->markLength());
  const QFont mono = logFont(13);
  const QFontMetricsF fm(mono);
  painter->setFont(mono);
  const qreal top = dayBox.bottom() + 4;
  const qreal height = fm.height() + 2;
  qreal x = row.left();
  // Draws one piece at x, then moves x by the measured width, so that the three pieces join into
  // one line. The extra 1 leaves room for rounding and is not added to x.
  auto run = [&](const QString& text, const QColor& colour) {
    const qreal width = fm.horizontalAdvance(text);
    painter->setPen(colour);
    painter->drawText(QRectF(x, top, width + 1, height), Qt::AlignLeft | Qt::AlignVCenter | Qt::TextSingleLine, text);
    x += width;
  };
  run(parts.before, AppColors::primaryText);
  if (!parts.marked.isEmpty()) {
    // Filled before run(), while x is still the start of the mark and the text can go on top.
    painter->fillRect(QRectF(x, top, fm.horizontalAdvance(parts.marked), height), AppColors::warningAmber);
    run(parts.marked, kBlack);
  }
  run(parts.after, AppColors::primaryText);
  painter->restore();
}

// 48 less the margins of 4 above and below leaves 40: 18 for the day, a gap of 4, and 18 for the
// line.
QSize SearchHitDelegate::sizeHint(const QStyleOptionViewItem&, const QModelIndex&) const { return {200, 48}; }

}  // namespace orbilune::app::screens
