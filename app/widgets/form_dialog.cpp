/*
 * Builds a modal form dialog inside a scroll area and keeps it open while its owner saves. A press
 * on the submit button goes through submit(), which turns on busy_, emits submitted() and then
 * runs the callback; the owner answers with succeed() or fail(), and both turn busy_ off again.
 * Until one of them or setBusy(false) is called, the dialog can be neither submitted again nor
 * rejected.
 */
#include "app/widgets/form_dialog.h"

#include <QCloseEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QScrollArea>
#include <QVBoxLayout>

#include "app/core/app_theme.h"
#include "app/widgets/labels.h"
#include "app/widgets/zo_button.h"

namespace orbilune::app::widgets {

using core::AppColors;

FormDialog::FormDialog(const QString& title, const QString& submitLabel, QWidget* parent)
    : QDialog(parent), submitLabel_(submitLabel) {
  setModal(true);
  setMaximumWidth(kMaxWidth);
  const core::AppTheme theme = core::AppTheme::dark();

  auto* inner = new QWidget;
  auto* column = new QVBoxLayout(inner);
  column->setContentsMargins(24, 24, 24, 24);
  column->setSpacing(16);
  auto* heading = plainLabel(title, theme.text.headlineSmall, AppColors::primaryText);
  heading->setObjectName(QStringLiteral("formDialogTitle"));
  column->addWidget(heading);
  content_ = new QVBoxLayout;
  content_->setSpacing(12);
  column->addLayout(content_);
  error_ = plainLabel({}, theme.text.bodyMedium, AppColors::errorRed, Wrap::Yes);
  error_->setObjectName(QStringLiteral("formDialogError"));
  error_->hide();
  column->addWidget(error_);

  auto* buttons = new QHBoxLayout;
  cancel_ = new QPushButton(QStringLiteral("取消"));
  cancel_->setObjectName(QStringLiteral("formDialogCancel"));
  cancel_->setProperty("variant", QStringLiteral("text"));
  connect(cancel_, &QPushButton::clicked, this, &FormDialog::reject);
  submit_ = new ZoButton(submitLabel_);
  submit_->setObjectName(QStringLiteral("formDialogSubmit"));
  submit_->setOnPressed([this] { submit(); });
  buttons->addWidget(cancel_);
  buttons->addStretch(1);
  buttons->addWidget(submit_);
  column->addLayout(buttons);

  auto* scroll = new QScrollArea;
  scroll->setFrameShape(QFrame::NoFrame);
  scroll->setWidgetResizable(true);
  scroll->setWidget(inner);
  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(0, 0, 0, 0);
  layout->addWidget(scroll);
}

void FormDialog::submit() {
  if (busy_) return;
  error_->clear();
  error_->hide();
  // Busy is set before the owner is told: a handler that calls fail() at once would otherwise have
  // its setBusy(false) undone here.
  setBusy(true);
  emit submitted();
  if (onSubmit_) onSubmit_();
}

void FormDialog::setBusy(bool busy) {
  busy_ = busy;
  cancel_->setEnabled(!busy);
  // The spinner alone: the label comes back with the buttons.
  submit_->setLabel(busy ? QString() : submitLabel_);
  submit_->setLoading(busy);
}

void FormDialog::succeed() {
  setBusy(false);
  accept();
}

void FormDialog::fail(const QString& error) {
  setBusy(false);
  error_->setText(error);
  error_->setVisible(!error.isEmpty());
}

// Inserting into content_ makes Qt take the label out of the outer column, so it is shown in one
// place; index 0 puts it above the first field.
void FormDialog::placeErrorAt(int contentIndex) { content_->insertWidget(contentIndex, error_); }

QString FormDialog::errorText() const { return error_->text(); }

// Cancel's click and QDialog's handling of Escape both arrive here, so one check covers them.
void FormDialog::reject() {
  if (busy_) return;
  QDialog::reject();
}

void FormDialog::closeEvent(QCloseEvent* event) {
  if (busy_) return event->ignore();
  QDialog::closeEvent(event);
}

}  // namespace orbilune::app::widgets
