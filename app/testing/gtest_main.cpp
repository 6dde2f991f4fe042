#include <QApplication>

#include <gtest/gtest.h>

int main(int argc, char** argv) {
  ::testing::InitGoogleTest(&argc, argv);
  // As the Qt Test programs get from ctest: no display, and Qt's runtime
  // directory kept out of TMPDIR.
  if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
  qputenv("XDG_RUNTIME_DIR", ORBILUNE_APP_TEST_RUNTIME_DIR);
  QApplication app(argc, argv);
  return RUN_ALL_TESTS();
}
