/*
 * Lays out a card with a badge and stage in one row and a wrapped detail text below. The
 * constructor leaves the texts empty and makes no badge; set fills the texts and creates or swaps
 * the badge as needed.
 */
#include "app/widgets/readiness_header.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QVBoxLayout>

#include "app/core/app_theme.h"
#include "app/widgets/labels.h"
#include "app/widgets/workbench_cards.h"

namespace orbilune::app::widgets {

ReadinessHeader::ReadinessHeader(QWidget* parent) : QFrame(parent) {
  setProperty("card", true);
  setObjectName(QStringLiteral("readinessHeader"));
  const core::AppTheme theme = core::AppTheme::dark();
  auto* column = new QVBoxLayout(this);
  column->setContentsMargins(16, 16, 16, 16);
  row_ = new QHBoxLayout;
  row_->setSpacing(12);
  stage_ = plainLabel({}, theme.text.titleMedium, core::AppColors::primaryText);
  stage_->setObjectName(QStringLiteral("readinessStage"));
  // The stretch gives the stage the spare width.
  row_->addWidget(stage_, 1);
  column->addLayout(row_);
  detail_ = plainLabel({}, theme.text.bodyMedium, core::AppColors::secondaryText, Wrap::Yes);
  detail_->setObjectName(QStringLiteral("readinessDetail"));
  column->addWidget(detail_);
}

void ReadinessHeader::set(const QString& badge, const QColor& color, const QString& stage, const QString& detail) {
  // A badge is drawn once from its label and colour: a new one for a change.
  if (!badge_ || badge_->label() != badge || badge_->color() != color) {
    auto* next = new Badge(badge, color);
    next->setObjectName(QStringLiteral("readinessBadge"));
    if (badge_) {
      // replaceWidget hands back the old layout item, which the caller must delete. That does not
      // delete the badge itself, so it goes separately.
      delete row_->replaceWidget(badge_, next);
      badge_->deleteLater();
    } else {
      // Index 0 puts the first badge ahead of the stage.
      row_->insertWidget(0, next);
    }
    badge_ = next;
  }
  stage_->setText(stage);
  detail_->setText(detail);
}

}  // namespace orbilune::app::widgets
