/*
 * Builds a page with a title and subtitle at the left, action buttons at the right and the given
 * body below. Callbacks come in through Params: onAction goes to the primary button, while
 * onRefresh is kept here and run by refresh(), which F5 also triggers.
 */
#include "app/widgets/entity_page_scaffold.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QShortcut>
#include <QVBoxLayout>

#include "app/core/app_theme.h"
#include "app/widgets/labels.h"
#include "app/widgets/zo_button.h"

namespace orbilune::app::widgets {

using core::AppColors;

EntityPageScaffold::EntityPageScaffold(Params params, QWidget* parent)
    : QWidget(parent), body_(params.body), onRefresh_(std::move(params.onRefresh)) {
  // A plain QWidget does not paint its palette's Window colour unless this is on.
  setAutoFillBackground(true);
  QPalette palette = this->palette();
  palette.setColor(QPalette::Window, AppColors::background);
  setPalette(palette);
  const core::AppTheme theme = core::AppTheme::dark();

  auto* column = new QVBoxLayout(this);
  column->setContentsMargins(28, 24, 28, 0);
  column->setSpacing(20);

  auto* header = new QHBoxLayout;
  header->setSpacing(12);
  auto* heading = new QVBoxLayout;
  heading->setSpacing(6);
  QFont big = theme.text.headlineSmall;
  big.setWeight(QFont::Bold);
  auto* title = plainLabel(params.title, big, AppColors::primaryText);
  title->setObjectName(QStringLiteral("pageTitle"));
  heading->addWidget(title);
  auto* subtitle = plainLabel(params.subtitle, theme.text.bodyMedium, AppColors::secondaryText, Wrap::Yes);
  subtitle->setObjectName(QStringLiteral("pageSubtitle"));
  heading->addWidget(subtitle);
  // The stretch gives the heading all spare width, which pushes the buttons to the right edge.
  header->addLayout(heading, 1);
  for (QWidget* action : params.headerActions) header->addWidget(action, 0, Qt::AlignVCenter);
  if (!params.headerActions.empty()) header->addSpacing(4);
  primary_ = new ZoButton(params.actionLabel);
  primary_->setObjectName(QStringLiteral("pagePrimary"));
  primary_->setIcon(QStringLiteral("add"));
  primary_->setOnPressed(std::move(params.onAction));
  header->addWidget(primary_, 0, Qt::AlignVCenter);
  column->addLayout(header);

  // The body is optional; when present it takes the height left under the header.
  if (body_) column->addWidget(body_, 1);

  auto* f5 = new QShortcut(QKeySequence(Qt::Key_F5), this);
  // F5 works only while the focus is on this page or inside it, so pages sharing a window do not
  // compete for the key.
  f5->setContext(Qt::WidgetWithChildrenShortcut);
  connect(f5, &QShortcut::activated, this, &EntityPageScaffold::refresh);
}

void EntityPageScaffold::refresh() {
  if (onRefresh_) onRefresh_();
}

}  // namespace orbilune::app::widgets
