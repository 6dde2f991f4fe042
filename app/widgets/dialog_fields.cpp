/*
 * Builds the labelled inputs of a dialog and the chips that fill them. Each field wraps one Qt
 * editor under a caption, names it for accessibility and makes it the focus proxy, so focusing the
 * wrapper focuses the editor. Text set from code, by an owner or a chip, goes through
 * setControllerText and still fires textChanged, whereas a dropdown reports only a person's
 * choice.
 */
#include "app/widgets/dialog_fields.h"

#include <QComboBox>
#include <QFontMetrics>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QVBoxLayout>

#include "app/core/app_theme.h"
#include "app/widgets/flow_layout.h"
#include "app/widgets/icons.h"
#include "app/widgets/labels.h"

namespace orbilune::app::widgets {

using core::AppColors;

namespace {

QLabel* fieldLabel(const QString& text) {
  return plainLabel(text, core::AppTheme::dark().text.labelLarge, AppColors::secondaryText);
}

// The length is passed along because a view need not end in a null character.
QString fromView(std::u16string_view v) { return QString::fromUtf16(v.data(), static_cast<qsizetype>(v.size())); }

}  // namespace

void setControllerText(QLineEdit* field, const QString& text) {
  // setText drops a running composition and the selection, and fires
  // textChanged; the caret goes after the last character.
  field->setText(text);
  field->setCursorPosition(static_cast<int>(text.size()));
}

void setControllerText(QPlainTextEdit* field, const QString& text) {
  field->setPlainText(text);
  // textCursor returns a copy, so moving it has no effect on the field until it is set back.
  QTextCursor end = field->textCursor();
  end.movePosition(QTextCursor::End);
  field->setTextCursor(end);
}

DialogTextField::DialogTextField(const QString& label, Options options, QWidget* parent)
    : QWidget(parent), label_(label) {
  auto* column = new QVBoxLayout(this);
  column->setContentsMargins(0, 0, 0, 0);
  column->setSpacing(6);
  QLabel* caption = fieldLabel(label);
  column->addWidget(caption);
  // Masking wins over the line count: obscure with maxLines 4 still gives a single-line field.
  if (options.obscure || options.maxLines <= 1) {
    line_ = new QLineEdit;
    if (options.obscure) {
      line_->setEchoMode(QLineEdit::Password);
      // Fusion draws "●"; the dialogs mask with "•".
      line_->setStyleSheet(QStringLiteral("lineedit-password-character: 8226;"));
      line_->setInputMethodHints(Qt::ImhHiddenText | Qt::ImhNoPredictiveText | Qt::ImhNoAutoUppercase);
    }
    connect(line_, &QLineEdit::textChanged, this, &DialogTextField::textChanged);
    line_->setAccessibleName(label);
    caption->setBuddy(line_);
    column->addWidget(line_);
  } else {
    multi_ = new QPlainTextEdit;
    // Tab moves on to the next field instead of typing a tab character.
    multi_->setTabChangesFocus(true);
    const QFontMetrics metrics(multi_->font());
    // The lines, plus the field's padding and border.
    multi_->setFixedHeight(metrics.lineSpacing() * options.maxLines + 2 * 15 + 8);
    connect(multi_, &QPlainTextEdit::textChanged, this, &DialogTextField::textChanged);
    multi_->setAccessibleName(label);
    caption->setBuddy(multi_);
    column->addWidget(multi_);
  }
  setFocusProxy(editor());
}

QWidget* DialogTextField::editor() const { return line_ ? static_cast<QWidget*>(line_) : multi_; }

QString DialogTextField::text() const { return line_ ? line_->text() : multi_->toPlainText(); }

void DialogTextField::setText(const QString& text) {
  if (line_) return setControllerText(line_, text);
  setControllerText(multi_, text);
}

void DialogTextField::setReadOnly(bool readOnly) {
  // Disables the editor rather than using its own read-only mode, so it also cannot take the
  // focus; text() and setText() keep working.
  editor()->setEnabled(!readOnly);
}

DialogDropdown::DialogDropdown(const QString& label, std::vector<Item> items, QWidget* parent)
    : QWidget(parent), box_(new QComboBox) {
  auto* column = new QVBoxLayout(this);
  column->setContentsMargins(0, 0, 0, 0);
  column->setSpacing(6);
  QLabel* caption = fieldLabel(label);
  caption->setBuddy(box_);
  box_->setAccessibleName(label);
  // The width does not follow the longest item, so a long text cannot widen the dialog.
  box_->setSizeAdjustPolicy(QComboBox::AdjustToMinimumContentsLengthWithIcon);
  for (const auto& [value, text] : items) box_->addItem(text, value);
  // Adding the first item selects it; the owner's value decides instead.
  box_->setCurrentIndex(-1);
  // Only a person's choice is reported, so setting the value never echoes.
  connect(box_, &QComboBox::activated, this, [this](int index) {
    // activated also fires when the current item is picked again, so the owner may be told the
    // same value twice. An item with an empty value is not reported.
    const QString chosen = box_->itemData(index).toString();
    if (!chosen.isEmpty() && onChanged_) onChanged_(chosen);
  });
  column->addWidget(caption);
  column->addWidget(box_);
  setFocusProxy(box_);
}

// findData gives -1 for an unknown value, which clears the selection; if two items share a value,
// the first is selected.
void DialogDropdown::setValue(const QString& value) { box_->setCurrentIndex(box_->findData(value)); }

QString DialogDropdown::value() const {
  return box_->currentIndex() < 0 ? QString() : box_->currentData().toString();
}

PresetChips::PresetChips(std::span<const PresetOption> options, std::function<void(const QString&)> onSelected,
                         QWidget* parent)
    : QWidget(parent) {
  auto* flow = new FlowLayout(this, 8, 8);
  flow->setContentsMargins(0, 0, 0, 0);
  // The chips share one copy of the callback, and their connections keep it alive.
  auto shared = std::make_shared<std::function<void(const QString&)>>(std::move(onSelected));
  for (const PresetOption& option : options) {
    auto* chip = new QPushButton(fromView(option.label));
    chip->setProperty("variant", QStringLiteral("chip"));
    chip->setObjectName(QStringLiteral("presetChip"));
    if (!option.icon.empty()) {
      chip->setIcon(makeIcon(QString::fromLatin1(option.icon.data(), static_cast<qsizetype>(option.icon.size())),
                             AppColors::secondaryText, 16));
    }
    // Copied into a QString, so the option table is not needed once the constructor returns.
    const QString value = fromView(option.value);
    connect(chip, &QPushButton::clicked, this, [shared, value] {
      if (*shared) (*shared)(value);
    });
    flow->addWidget(chip);
  }
}

// The chips hold a plain pointer to the field, so it must exist whenever one can be pressed. The
// row is returned without a parent.
PresetChips* presetChipsFor(DialogTextField* field, std::span<const PresetOption> options) {
  return new PresetChips(options, [field](const QString& value) { field->setText(value); });
}

}  // namespace orbilune::app::widgets
