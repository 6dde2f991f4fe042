#pragma once
// The frame of an editor dialog: a bold heading, the form, and a row of
// "取消" (left) and the submit button (right), scrolling together when
// taller than the screen, at most 720 wide. A submit never closes it: the
// owner calls succeed() after its save worked (the result is Accepted) or
// fail(text) to show why not on the dialog. While busy both buttons are
// disabled, the submit button shows a spinner instead of its label, and
// neither Escape nor the window's close button ends the dialog.

#include <QDialog>
#include <QString>

#include <functional>

class QLabel;
class QPushButton;
class QVBoxLayout;

namespace orbilune::app::widgets {

class ZoButton;

class FormDialog : public QDialog {
  Q_OBJECT
 public:
  static constexpr int kMaxWidth = 720;

  FormDialog(const QString& title, const QString& submitLabel, QWidget* parent = nullptr);

  // Where the form's fields go, between the heading and the buttons.
  QVBoxLayout* content() const { return content_; }
  // Run by the submit button; it clears the error shown and sets busy.
  void setOnSubmit(std::function<void()> onSubmit) { onSubmit_ = std::move(onSubmit); }

  void setBusy(bool busy);
  bool isBusy() const { return busy_; }
  // Ends the busy state and closes the dialog with Accepted.
  void succeed();
  // Ends the busy state and shows the text on the dialog.
  void fail(const QString& error);
  QString errorText() const;
  // Shows the error text at that place among the form's fields instead of
  // below them all.
  void placeErrorAt(int contentIndex);

  QPushButton* cancelButton() const { return cancel_; }
  ZoButton* submitButton() const { return submit_; }

 public slots:
  void reject() override;

 signals:
  void submitted();

 protected:
  void closeEvent(QCloseEvent* event) override;

 private:
  void submit();

  QString submitLabel_;
  QVBoxLayout* content_;
  QLabel* error_;
  QPushButton* cancel_;
  ZoButton* submit_;
  std::function<void()> onSubmit_;
  bool busy_ = false;
};

}  // namespace orbilune::app::widgets
