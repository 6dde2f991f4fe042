#include <QApplication>

#include <gtest/gtest.h>

#include "app/testing/kit_home.h"

int main(int argc, char** argv) {
  ::testing::InitGoogleTest(&argc, argv);
  // As the Qt Test programs get from ctest: no display, and Qt's runtime
  // directory kept out of TMPDIR.
  if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
  qputenv("XDG_RUNTIME_DIR", ORBILUNE_APP_TEST_RUNTIME_DIR);
  // Before the application object, which reads the standard places once.
  orbilune::app::testing::KitHome home;
  if (!home.isValid()) return 1;
  QApplication app(argc, argv);
  return RUN_ALL_TESTS();
}
