/*
 * Derives the delivery paths from one sandbox directory and keeps that directory in step with the
 * local config service. The path helpers build on each other, so a blank directory gives empty
 * paths instead of paths that start at the root. The controller asks for the directory when it is
 * built, and save() publishes a new one before sending it.
 */
#include "app/screens/sandbox_paths_controller.h"

#include <QDir>
#include <QStringList>

#include "app/core/guard.h"
#include "app/files/export_folder.h"
#include "app/services/local_config_service.h"

namespace orbilune::app::screens {

namespace {
bool blank(const QString& text) { return text.trimmed().isEmpty(); }
}  // namespace

// With '\' as the separator, base "D:\w" and tail "a/b" give "D:\w\a\b"; only the tail is split,
// base is kept as it is.
QString joinedNative(const QString& base, const QString& tail) {
  QString path = base;
  for (const QString& part : tail.split(QLatin1Char('/'))) path += QDir::separator() + part;
  return path;
}

QString sandboxConnectorExportPath(const QString& dir) {
  return blank(dir) ? QString() : joinedNative(dir, QStringLiteral("connector_exports/content_assets"));
}

QString sandboxConnectorIndexPath(const QString& dir) {
  const QString exports = sandboxConnectorExportPath(dir);
  return blank(exports) ? QString() : joinedNative(exports, QStringLiteral("exports_index.json"));
}

QString sandboxDeliveryReportIndexPath(const QString& dir) {
  const QString exports = sandboxConnectorExportPath(dir);
  return blank(exports) ? QString() : joinedNative(exports, QStringLiteral("delivery_reports_index.json"));
}

QString sandboxDeliveryReviewText(const QString& dir) {
  return blank(dir) ? QStringLiteral("保存后仍未解析到 sandbox.workspace_dir，请先补齐沙箱目录。")
                    : QStringLiteral(
                          "保存后请到 Connector 页面确认导出目录可打开、exports_index.json "
                          "可读，并至少完成一次内容资产或线索导出。");
}

QString sandboxDeliveryPathChecklist(const QString& dir) {
  return QStringList{
      QStringLiteral("OrbiLune 本地交付路径检查"),
      QStringLiteral("1. 沙箱根目录：") + dir,
      QStringLiteral("2. Connector 导出目录：") + sandboxConnectorExportPath(dir),
      QStringLiteral("3. Connector 索引文件：") + sandboxConnectorIndexPath(dir),
      QStringLiteral("4. 交付报告索引：") + sandboxDeliveryReportIndexPath(dir),
      QStringLiteral("5. 内容资产、线索导出和交付复核共用同一个 sandbox.workspace_dir。"),
      QStringLiteral(
          "6. 到 Connector 页面检查：导出目录、exports_index.json、最近导出、字段完整性、正文/跟进内容质量。"),
  }
      .join(QLatin1Char('\n'));
}

SandboxPathsController::SandboxPathsController(services::LocalConfigService& config, QObject* parent)
    : StateNotifier(SandboxPathsState{}, parent), config_(config) {
  // r tells whether the call worked and *r whether the server named a directory; **r is read only
  // when both hold.
  config_.sandboxDir().then(core::Guard(this), [this](const auto& r) {
    // Any failure falls back; an empty text from the server stays.
    setState(SandboxPathsState{.loading = false,
                               .workspaceDir = r && *r ? **r : files::exportFolderFallback()});
  });
}

void SandboxPathsController::save(const QString& workspaceDir) {
  if (workspaceDir.isEmpty()) return;
  SandboxPathsState next = state();
  next.workspaceDir = workspaceDir;
  // Set before the request goes out, so the derived paths follow the new directory at once.
  setState(std::move(next));
  config_.setSandboxDir(workspaceDir).then(core::Guard(this), [this](const auto& r) {
    if (!r) return emit saveFailed(QStringLiteral("保存失败: ") + r.error().text());
    emit saved();
  });
}

}  // namespace orbilune::app::screens
