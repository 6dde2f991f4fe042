/*
 * Builds a page that shows one of four panes, loading, empty, error or the list, and asks its
 * owner for data. The retry button and a pull on the refresh area both end in reloadRequested();
 * the page loads nothing itself, and the owner reports back through showState(), which picks the
 * pane, sets the error text and switches the refresh mark.
 */
#include "app/widgets/list_page.h"

#include <QLabel>
#include <QScrollArea>
#include <QStackedWidget>
#include <QVBoxLayout>

#include "app/core/app_theme.h"
#include "app/widgets/labels.h"
#include "app/widgets/refresh_area.h"
#include "app/widgets/zo_button.h"
#include "app/widgets/zo_loading.h"
#include "app/widgets/zo_outline_button.h"

namespace orbilune::app::widgets {

using core::AppColors;
using core::ListPhase;

namespace {

constexpr int kPanelHeight = 420;
constexpr int kPanelMaxWidth = 520;

// A pane of one centred panel inside a scroll area, so a pull reaches the
// refresh area even when there is no list.
QScrollArea* scrollablePane(QWidget* panel) {
  // The panel gets its new parent here, while the returned scroll area has none until the caller
  // adds it somewhere.
  auto* inner = new QWidget;
  auto* row = new QHBoxLayout(inner);
  row->setContentsMargins(24, 24, 24, 24);
  row->addStretch(1);
  row->addWidget(panel);
  row->addStretch(1);
  auto* scroll = new QScrollArea;
  scroll->setFrameShape(QFrame::NoFrame);
  // Lets inner grow to the pane's size; at its own smaller size the stretches would have nothing
  // to share and the panel would not be centred.
  scroll->setWidgetResizable(true);
  scroll->setWidget(inner);
  return scroll;
}

QLabel* centred(QLabel* label) {
  label->setAlignment(Qt::AlignCenter);
  return label;
}

}  // namespace

ListPage::ListPage(QWidget* list, EmptyListText empty, QWidget* parent)
    : QWidget(parent), list_(list), stack_(new QStackedWidget) {
  // Loading: the spinner, centred.
  auto* loading = new QWidget;
  auto* loadingBox = new QVBoxLayout(loading);
  loadingBox->addStretch(1);
  loadingBox->addWidget(new ZoLoading(40), 0, Qt::AlignCenter);
  loadingBox->addStretch(1);

  // Error: the icon, "加载失败", the text, "重试".
  auto* errorPanel = new QWidget;
  errorPanel->setFixedHeight(kPanelHeight);
  errorPanel->setMaximumWidth(kPanelMaxWidth);
  auto* errorBox = new QVBoxLayout(errorPanel);
  errorBox->setSpacing(12);
  errorBox->addStretch(1);
  errorBox->addWidget(iconLabel(QStringLiteral("error_outline"), AppColors::errorRed, 48), 0, Qt::AlignCenter);
  const core::AppTheme theme = core::AppTheme::dark();
  errorBox->addWidget(centred(plainLabel(QStringLiteral("加载失败"), theme.text.titleLarge, AppColors::primaryText)));
  errorText_ = centred(plainLabel({}, theme.text.bodyMedium, AppColors::secondaryText, Wrap::Yes));
  errorText_->setObjectName(QStringLiteral("listPageError"));
  errorBox->addWidget(errorText_);
  retry_ = new ZoOutlineButton(QStringLiteral("重试"), QStringLiteral("refresh"));
  retry_->setObjectName(QStringLiteral("listPageRetry"));
  retry_->setOnPressed([this] { emit reloadRequested(); });
  errorBox->addWidget(retry_, 0, Qt::AlignCenter);
  errorBox->addStretch(1);

  // Empty: a panel with the page's texts and first action.
  auto* emptyPanel = new QFrame;
  emptyPanel->setProperty("card", true);
  emptyPanel->setFixedHeight(kPanelHeight);
  emptyPanel->setMaximumWidth(kPanelMaxWidth);
  emptyPanel->setMinimumWidth(320);
  auto* emptyBox = new QVBoxLayout(emptyPanel);
  emptyBox->setContentsMargins(24, 24, 24, 24);
  emptyBox->setSpacing(12);
  emptyBox->addStretch(1);
  emptyBox->addWidget(iconLabel(QStringLiteral("inbox"), AppColors::secondaryText, 48), 0, Qt::AlignCenter);
  emptyTitle_ = centred(plainLabel({}, theme.text.titleLarge, AppColors::primaryText, Wrap::Yes));
  emptyBox->addWidget(emptyTitle_);
  emptyMessage_ = centred(plainLabel({}, theme.text.bodyMedium, AppColors::secondaryText, Wrap::Yes));
  emptyBox->addWidget(emptyMessage_);
  emptyAction_ = new ZoButton(QString());
  emptyAction_->setObjectName(QStringLiteral("listPageEmptyAction"));
  emptyAction_->setIcon(QStringLiteral("add"));
  emptyBox->addWidget(emptyAction_, 0, Qt::AlignCenter);
  // Writes to emptyTitle_, emptyMessage_ and emptyAction_, so it has to come after all three are
  // made.
  setEmptyText(std::move(empty));
  emptyBox->addStretch(1);

  // In ListPhase order.
  stack_->addWidget(loading);
  stack_->addWidget(scrollablePane(emptyPanel));
  stack_->addWidget(scrollablePane(errorPanel));
  // The stack becomes the parent of the caller's list and deletes it along with itself.
  stack_->addWidget(list_);

  refresh_ = new RefreshArea(stack_);
  connect(refresh_, &RefreshArea::refreshRequested, this, &ListPage::reloadRequested);
  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(0, 0, 0, 0);
  layout->addWidget(refresh_);
}

void ListPage::showState(ListPhase phase, const QString& error, bool reloading) {
  phase_ = phase;
  // The phase's number is the pane's index: 0 loading, 1 empty, 2 error, 3 the list. A phase added
  // to or moved within ListPhase needs the same change in the order of the addWidget() calls.
  stack_->setCurrentIndex(static_cast<int>(phase));
  errorText_->setText(error);
  // Kept apart from the phase, so a reload can run while the list stays in view.
  refresh_->setRefreshing(reloading);
}

QString ListPage::errorText() const { return errorText_->text(); }

void ListPage::setEmptyText(EmptyListText empty) {
  emptyTitle_->setText(empty.title);
  emptyMessage_->setText(empty.message);
  // The button needs both a label and a callback; with either missing it is hidden, and a callback
  // from an earlier call is replaced by an empty one.
  const bool action = !empty.actionLabel.isEmpty() && empty.onAction;
  emptyAction_->setLabel(empty.actionLabel);
  // The callback is moved out here, so the test for it has to be made before this line.
  emptyAction_->setOnPressed(action ? std::move(empty.onAction) : std::function<void()>());
  emptyAction_->setVisible(action);
}

QString ListPage::emptyTitle() const { return emptyTitle_->text(); }

}  // namespace orbilune::app::widgets
