#pragma once
// The fields of an editor dialog (see FormDialog): a labelled text field
// of one or several lines (or a masked single line), a labelled choice list
// of values, and a wrapping row of preset chips that replace a field's text.

#include <QString>
#include <QWidget>

#include <functional>
#include <span>
#include <string_view>
#include <utility>
#include <vector>

class QComboBox;
class QLabel;
class QLineEdit;
class QPlainTextEdit;

namespace orbilune::app::widgets {

// Replaces the field's whole text in one step: the caret after the last
// character, no selection, any unfinished input-method text dropped; the
// field's change signals fire.
void setControllerText(QLineEdit* field, const QString& text);
void setControllerText(QPlainTextEdit* field, const QString& text);

class DialogTextField : public QWidget {
  Q_OBJECT
 public:
  struct Options {
    int maxLines = 1;
    // Masks every character with "•" and always keeps to one line.
    bool obscure = false;
  };
  DialogTextField(const QString& label, Options options, QWidget* parent = nullptr);
  explicit DialogTextField(const QString& label, QWidget* parent = nullptr) : DialogTextField(label, Options{}, parent) {}

  QString text() const;
  // Through setControllerText.
  void setText(const QString& text);
  void setReadOnly(bool readOnly);

  QString label() const { return label_; }
  // One of the two is set: the single-line field or the multi-line one.
  QLineEdit* lineEdit() const { return line_; }
  QPlainTextEdit* textEdit() const { return multi_; }
  QWidget* editor() const;

 signals:
  void textChanged();

 private:
  QString label_;
  QLineEdit* line_ = nullptr;
  QPlainTextEdit* multi_ = nullptr;
};

class DialogDropdown : public QWidget {
  Q_OBJECT
 public:
  // Value and shown text.
  using Item = std::pair<QString, QString>;

  DialogDropdown(const QString& label, std::vector<Item> items, QWidget* parent = nullptr);

  // Selects the item of that value; none (index -1) when no item has it.
  void setValue(const QString& value);
  // The selected item's value; empty when none is selected.
  QString value() const;
  // Told the value a person chose (never a selection made by setValue).
  void setOnChanged(std::function<void(const QString&)> onChanged) { onChanged_ = std::move(onChanged); }

  QComboBox* comboBox() const { return box_; }

 private:
  QComboBox* box_;
  std::function<void(const QString&)> onChanged_;
};

// A row of a constant preset table.
struct PresetOption {
  std::u16string_view label;
  std::u16string_view value;
  std::string_view icon;  // a glyph name of widgets/icons.h; empty for none
};

// One chip per option, in order, wrapping (8 between chips and rows);
// pressing one hands its value to onSelected.
class PresetChips : public QWidget {
  Q_OBJECT
 public:
  PresetChips(std::span<const PresetOption> options, std::function<void(const QString&)> onSelected,
              QWidget* parent = nullptr);
};

// Chips under a field that replace its whole text.
PresetChips* presetChipsFor(DialogTextField* field, std::span<const PresetOption> options);

}  // namespace orbilune::app::widgets
