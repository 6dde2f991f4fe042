/*
 * Creates the directories first and then points the environment at them; the root's path is shared
 * through one file-level string, set by the constructor and cleared by the destructor.
 */
#include "app/testing/kit_home.h"

#include <QDir>
#include <QtGlobal>

namespace orbilune::app::testing {

namespace {

QString gKitHome;

}  // namespace

KitHome::KitHome() {
  // Without a directory the environment stays as it was and kitHomePath() stays empty.
  if (!dir_.isValid()) return;
  const QDir home(dir_.path());
  const QString config = home.filePath(QStringLiteral(".config"));
  const QString data = home.filePath(QStringLiteral(".local/share"));
  const QString cache = home.filePath(QStringLiteral(".cache"));
  for (const QString& d : {config, data, cache}) QDir().mkpath(d);
  qputenv("HOME", dir_.path().toUtf8());
  qputenv("XDG_CONFIG_HOME", config.toUtf8());
  qputenv("XDG_DATA_HOME", data.toUtf8());
  qputenv("XDG_CACHE_HOME", cache.toUtf8());
  gKitHome = dir_.path();
}

KitHome::~KitHome() { gKitHome.clear(); }

QString kitHomePath() { return gKitHome; }

}  // namespace orbilune::app::testing
