#pragma once
// The sign-in page at "/welcome": an animated backdrop, the introduction
// and the sign-in card. Signs in through the local server, keeps an
// optional sign-in record (the account in a file, the password in the
// platform's secure store) and offers a retry of the server's start.

#include <QElapsedTimer>
#include <QPointer>
#include <QString>
#include <QWidget>

#include <functional>
#include <optional>

#include "app/screens/sign_in_controller.h"

namespace orbilune::app::core {
class AppProviders;
}

class QBoxLayout;
class QCheckBox;
class QFrame;
class QLabel;
class QLineEdit;
class QPushButton;
class QScrollArea;
class QTimer;
class QVariantAnimation;
class QWindow;

namespace orbilune::app::screens {

namespace welcome {
class Backdrop;
class LoginCard;
class PremiumLoginButton;
class RevealBox;
}  // namespace welcome

// Where the sign-in record lives: the app's data folder, "login_record.json".
QString loginRecordPath();

class WelcomeScreen : public QWidget {
  Q_OBJECT
 public:
  using Go = std::function<void(const QString& location)>;
  static constexpr int kWideBreakpoint = 900;
  static constexpr int kAmbientTickMs = 50;

  WelcomeScreen(core::AppProviders& providers, Go go, QWidget* parent = nullptr);

  // Stops the motion at the frame of ambient value `at` (entries done), for
  // stable pictures.
  void freezeAnimations(qreal at = 0);
  // The ambient motion runs only while the page can be seen: shown, in a
  // window that is neither hidden nor minimised. Each tick that ran counts.
  bool ambientRunning() const;
  int ambientFrames() const { return ambientFrames_; }

  bool rememberLogin() const { return controller_->state().rememberLogin; }
  bool submitting() const { return controller_->state().submitting; }
  bool recordLoaded() const { return controller_->state().recordLoaded; }
  std::optional<QString> errorText() const { return controller_->state().errorText; }
  bool sideBySide() const { return sideBySide_; }
  SignInController& controller() const { return *controller_; }

  void submit();
  void setRememberLogin(bool remember);
  void retryBackend();

 protected:
  void resizeEvent(QResizeEvent* event) override;
  void showEvent(QShowEvent* event) override;
  void hideEvent(QHideEvent* event) override;
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  void refresh();
  void applyLayout();
  void followWindow();
  void updateAmbientRunning();
  void onAmbientTick();
  void onAmbient(qreal v);
  void onEntry(qreal c);

  Go go_;
  SignInController* controller_;
  bool sideBySide_ = true;

  QTimer* ambientTick_;
  QElapsedTimer ambientClock_;     // since the motion last started
  qint64 ambientBeforeMs_ = 0;     // the motion's run time before that
  int ambientFrames_ = 0;
  bool frozen_ = false;
  QPointer<QWindow> followedWindow_;
  QVariantAnimation* entry_;
  welcome::Backdrop* backdrop_;
  QScrollArea* scroll_;
  QWidget* column_;
  QBoxLayout* pair_;
  welcome::RevealBox* introBox_;
  welcome::RevealBox* cardBox_;
  welcome::LoginCard* card_;
  QLineEdit* email_;
  QLineEdit* password_;
  QCheckBox* rememberBox_;
  QLabel* error_;
  QFrame* notice_;
  QPushButton* retry_;
  welcome::PremiumLoginButton* button_;
};

}  // namespace orbilune::app::screens
