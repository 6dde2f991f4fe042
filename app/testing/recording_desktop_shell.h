#pragma once
// A desktop shell that records what would have been opened and answers as
// told; tests put it in place of providers::desktopShellProvider's.
//
//   providers.overrideWith(providers::desktopShellProvider, [](core::ProviderRef&) {
//     return std::make_unique<testing::RecordingDesktopShell>();
//   });

#include <QList>
#include <QString>
#include <QStringList>
#include <QUrl>

#include "app/platform/desktop_shell.h"

namespace orbilune::app::testing {

struct RecordingDesktopShell : platform::DesktopShell {
  QStringList paths;
  QList<QUrl> urls;
  // The files asked to be shown in their folder.
  QStringList shown;
  // What every open answers.
  bool answer = true;

  bool openPath(const QString& path) override {
    paths << path;
    return answer;
  }
  bool openUrl(const QUrl& url) override {
    urls << url;
    return answer;
  }
  bool showInFolder(const QString& path) override {
    shown << path;
    return answer;
  }
};

}  // namespace orbilune::app::testing
