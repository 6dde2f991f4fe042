/*
 * Builds the cards in their constructors from labels, badges and buttons, and paints the badge
 * pill and the hero background by hand. Fonts come from the dark theme, and withAlpha() thins the
 * caller's one accent colour into the fills, borders and tints. Widgets are handed to layouts,
 * which parent them within the card, so deleting a card frees its contents.
 */
#include "app/widgets/workbench_cards.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QLinearGradient>
#include <QPainter>
#include <QPainterPath>
#include <QPushButton>
#include <QVBoxLayout>

#include "app/core/app_theme.h"
#include "app/widgets/flow_layout.h"
#include "app/widgets/icons.h"
#include "app/widgets/labels.h"

namespace orbilune::app::widgets {

using core::AppColors;

namespace {

constexpr qreal kBadgePadX = 10;
constexpr qreal kBadgeHeight = 22;

QColor withAlpha(QColor c, qreal alpha) {
  c.setAlphaF(static_cast<float>(alpha));
  return c;
}

}  // namespace

Badge::Badge(const QString& label, const QColor& color, QWidget* parent)
    : QWidget(parent), label_(label), color_(color) {
  setAccessibleName(label);
  // Keeps a layout from stretching the pill beyond its text.
  setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
}

QFont Badge::font() { return core::appFont(12, 600); }

QSizeF Badge::sizeFor(const QString& label) {
  // Only the width follows the text: a label 36.4 wide gives 56.4 by 22.
  return {QFontMetricsF(font()).horizontalAdvance(label) + 2 * kBadgePadX, kBadgeHeight};
}

// toSize() rounds to the nearest pixel, so 56.4 becomes 56 and would cut the pill; the extra pixel
// makes it 57.
QSize Badge::sizeHint() const { return sizeFor(label_).toSize() + QSize(1, 0); }

void Badge::paint(QPainter& painter, const QRectF& box, const QString& label, const QColor& color) {
  // The painter may belong to another widget's paint code, so its pen, brush, font and hints are
  // put back at the end.
  painter.save();
  painter.setRenderHint(QPainter::Antialiasing);
  // A 1 px pen is centred on its path, so half a pixel of inset keeps the whole border inside the
  // box.
  const QRectF pill = box.adjusted(0.5, 0.5, -0.5, -0.5);
  painter.setPen(QPen(withAlpha(color, 0.20), 1));
  painter.setBrush(withAlpha(color, 0.12));
  // A radius of half the height makes the ends semicircles: a box 22 high leaves a pill of 21 and
  // a radius of 10.5.
  painter.drawRoundedRect(pill, pill.height() / 2, pill.height() / 2);
  painter.setFont(font());
  painter.setPen(color);
  painter.drawText(box, Qt::AlignCenter | Qt::TextSingleLine, label);
  painter.restore();
}

void Badge::paintEvent(QPaintEvent*) {
  QPainter painter(this);
  paint(painter, QRectF(QPointF(0, 0), sizeFor(label_)), label_, color_);
}

FormPanel::FormPanel(const QString& title, const QString& description, const std::vector<QWidget*>& children,
                     QWidget* parent)
    : QFrame(parent), column_(new QVBoxLayout(this)) {
  setProperty("card", true);
  const core::AppTheme theme = core::AppTheme::dark();
  column_->setContentsMargins(20, 20, 20, 20);
  column_->setSpacing(10);
  QFont bold = theme.text.titleMedium;
  bold.setWeight(QFont::Bold);
  title_ = plainLabel(title, bold, AppColors::primaryText, Wrap::Yes);
  column_->addWidget(title_);
  description_ = plainLabel(description, theme.text.bodyMedium, AppColors::secondaryText, Wrap::Yes);
  description_->setVisible(!description.isEmpty());
  column_->addWidget(description_);
  for (QWidget* child : children) column_->addWidget(child);
  // A panel beside a taller one is stretched to the row's height: the
  // space goes below its contents, not between them.
  column_->addStretch(1);
}

// Keeps the stretch as the last item. With no children yet the column holds title, description and
// stretch, so the count is 3 and the child goes in at 2.
void FormPanel::addChild(QWidget* child) { column_->insertWidget(column_->count() - 1, child); }

void FormPanel::setTitle(const QString& title) { title_->setText(title); }

void FormPanel::setDescription(const QString& description) {
  description_->setText(description);
  // The column skips a hidden label, so an empty description leaves neither a blank line nor a
  // second gap.
  description_->setVisible(!description.isEmpty());
}

QString FormPanel::title() const { return title_->text(); }

// Returns places rather than actions, so the caller can look each one up: with only the first and
// third complete the result is {0, 2}.
std::vector<int> shownCardActions(const std::array<CardAction, 3>& actions) {
  std::vector<int> shown;
  for (int i = 0; i < 3; ++i) {
    if (actions[static_cast<size_t>(i)].complete()) shown.push_back(i);
  }
  return shown;
}

ConnectorInfoCard::ConnectorInfoCard(Params params, QWidget* parent) : QFrame(parent) {
  setProperty("card", true);
  const core::AppTheme theme = core::AppTheme::dark();
  auto* row = new QHBoxLayout(this);
  row->setContentsMargins(20, 20, 20, 20);
  row->setSpacing(16);

  auto* tile = iconLabel(params.icon, params.color, 24);
  tile->setFixedSize(44, 44);
  // HexArgb keeps the alpha in the style sheet; the default name() format would drop it and the
  // tile would be solid.
  tile->setStyleSheet(QStringLiteral("background: %1; border-radius: 12px;")
                          .arg(withAlpha(params.color, 0.12).name(QColor::HexArgb)));
  row->addWidget(tile, 0, Qt::AlignTop);

  auto* column = new QVBoxLayout;
  column->setSpacing(8);
  auto* heading = new QHBoxLayout;
  QFont bold = theme.text.titleMedium;
  bold.setWeight(QFont::DemiBold);
  // The stretch of 1 gives the title the spare width and pushes the badge to the right edge.
  heading->addWidget(plainLabel(params.title, bold, AppColors::primaryText, Wrap::Yes), 1);
  if (!params.statusLabel.isEmpty()) heading->addWidget(new Badge(params.statusLabel, params.color), 0, Qt::AlignTop);
  column->addLayout(heading);
  column->addWidget(plainLabel(params.body, theme.text.bodyMedium, AppColors::secondaryText, Wrap::Yes));

  // Must come before the array below copies the actions. params is the constructor's own copy, so
  // the caller's is not changed.
  params.tertiary.icon = QStringLiteral("content_copy");
  const std::array<CardAction, 3> actions{params.primary, params.secondary, params.tertiary};
  const std::vector<int> shown = shownCardActions(actions);
  // Without this check an empty row would still take up the column's spacing.
  if (!shown.empty()) {
    auto* buttons = new QWidget;
    auto* flow = new FlowLayout(buttons, 12, 8);
    flow->setContentsMargins(0, 0, 0, 0);
    for (int i : shown) {
      const CardAction& action = actions[static_cast<size_t>(i)];
      auto* button = new QPushButton(action.label);
      button->setProperty("variant", QStringLiteral("text"));
      if (!action.icon.isEmpty()) button->setIcon(makeIcon(action.icon, AppColors::primaryBlue, 18));
      // connect() keeps its own copy of the handler, so it outlives the local array. With the card
      // as context, the connection ends when the card is destroyed.
      connect(button, &QPushButton::clicked, this, action.onPressed);
      flow->addWidget(button);
      buttons_.push_back(button);
    }
    column->addWidget(buttons);
  }
  row->addLayout(column, 1);
}

SummaryHeroCard::SummaryHeroCard(const QString& caption, const QString& headline, const QString& message,
                                 const QColor& color, QWidget* parent)
    : QFrame(parent), color_(color) {
  setObjectName(QStringLiteral("summaryHeroCard"));
  const core::AppTheme theme = core::AppTheme::dark();
  auto* column = new QVBoxLayout(this);
  column->setContentsMargins(24, 24, 24, 24);
  column->setSpacing(8);
  column->addWidget(plainLabel(caption, theme.text.bodyMedium, AppColors::secondaryText, Wrap::Yes));
  QFont big = theme.text.displaySmall;
  big.setWeight(QFont::Bold);
  column->addWidget(plainLabel(headline, big, color, Wrap::Yes));
  column->addWidget(plainLabel(message, theme.text.bodyMedium, AppColors::secondaryText, Wrap::Yes));
}

// Paints the background itself instead of calling QFrame's version; the child labels draw over it
// afterwards.
void SummaryHeroCard::paintEvent(QPaintEvent*) {
  QPainter painter(this);
  painter.setRenderHint(QPainter::Antialiasing);
  const QRectF box = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
  // No outline in this pass: the border is drawn once, with the tint, so its smoothed edge is not
  // laid down twice.
  painter.setPen(Qt::NoPen);
  painter.setBrush(AppColors::surface);
  painter.drawRoundedRect(box, 16, 16);
  QLinearGradient tint(box.topLeft(), box.topRight());
  tint.setColorAt(0, Qt::transparent);
  // The tint is at most 8 % opaque, so it needs the solid surface painted first or whatever is
  // behind the card would show through.
  tint.setColorAt(1, withAlpha(color_, 0.08));
  painter.setPen(QPen(AppColors::border, 1));
  painter.setBrush(tint);
  painter.drawRoundedRect(box, 16, 16);
}

}  // namespace orbilune::app::widgets
