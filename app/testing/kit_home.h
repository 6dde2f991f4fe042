#pragma once
// The home of a test program: HOME, XDG_CONFIG_HOME, XDG_DATA_HOME and
// XDG_CACHE_HOME moved into a temporary directory of the program's own,
// before the application object exists, so nothing a test runs reads or
// writes the user's files. The e2e programs' main makes one; it is
// removed when main returns.

#include <QString>
#include <QTemporaryDir>

namespace orbilune::app::testing {

class KitHome {
 public:
  KitHome();
  ~KitHome();
  KitHome(const KitHome&) = delete;
  KitHome& operator=(const KitHome&) = delete;

  bool isValid() const { return dir_.isValid(); }
  QString path() const { return dir_.path(); }

 private:
  QTemporaryDir dir_;
};

// The running program's kit home; empty when it made none.
QString kitHomePath();

}  // namespace orbilune::app::testing
