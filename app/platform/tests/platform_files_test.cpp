// The platform layer's desktop facilities: "show in folder" as a recording
// desktop shell sees it, and the settable clock.
#include <QDir>
#include <QTemporaryDir>
#include <QTest>

#include "app/platform/clock.h"
#include "app/platform/desktop_shell.h"
#include "app/testing/files.h"
#include "app/testing/wait.h"

using namespace orbilune::app;

namespace {

// Keeps only what it would have opened.
class RecordingShell final : public platform::DesktopShell {
 public:
  bool openPath(const QString& path) override {
    opened << path;
    return true;
  }
  bool openUrl(const QUrl& url) override {
    opened << url.toString();
    return true;
  }
  QStringList opened;
};

}  // namespace

class PlatformFilesTest : public QObject {
  Q_OBJECT

 private slots:
  void init() { QVERIFY(dir_.isValid()); }

  void showInFolder_opensTheParentFolderNeverTheFile() {
    RecordingShell shell;
    const QString file = dir_.filePath(QStringLiteral("exports/report.md"));
    testing::writeBytes(file, "# report");
    QVERIFY(shell.showInFolder(file));
    QVERIFY(!shell.showInFolder(QStringLiteral("  ")));
    QCOMPARE(shell.opened, QStringList{dir_.filePath(QStringLiteral("exports"))});
  }

  void explorerSelectsWithTwoArguments() {
    // One quoted "/select,<path with a blank>" would open explorer's
    // default folder instead.
    const QStringList args = platform::explorerSelectArguments(QStringLiteral("/x/my exports/a.md"));
    QCOMPARE(args, (QStringList{QStringLiteral("/select,"), QDir::toNativeSeparators(QStringLiteral("/x/my exports/a.md"))}));
  }

  void settableClock_movesOnlyWhenTold() {
    const QDateTime start = QDateTime::fromString(QStringLiteral("2026-01-02T08:00:00Z"), Qt::ISODate);
    platform::SettableClock clock(start);
    QCOMPARE(clock.now(), start);
    clock.advance(1500);
    QCOMPARE(clock.nowMs(), start.toMSecsSinceEpoch() + 1500);
    clock.set(start);
    QCOMPARE(clock.now(), start);
  }

 private:
  QTemporaryDir dir_;
};

QTEST_MAIN(PlatformFilesTest)
#include "platform_files_test.moc"
