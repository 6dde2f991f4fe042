#pragma once
// The page at "/launch". For now it only names the app while it starts;
// the backend check and the session restore come with the real screen.

#include <QWidget>

namespace orbilune::app::core {
class AppProviders;
}

namespace orbilune::app::screens {

class LaunchScreen : public QWidget {
  Q_OBJECT
 public:
  explicit LaunchScreen(core::AppProviders& providers, QWidget* parent = nullptr);
};

}  // namespace orbilune::app::screens
