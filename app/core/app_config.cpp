/*
 * Derives the WebSocket address from the API base.
 */
#include "app/core/app_config.h"

#include <QUrl>

namespace orbilune::app::core {

QString AppConfig::wsUrl(const QString& apiBase) {
  const QUrl base(apiBase);
  const QString scheme = base.scheme() == QLatin1String("https") ? QStringLiteral("wss") : QStringLiteral("ws");
  const int defaultPort = base.scheme() == QLatin1String("https") ? 443 : 80;
  QString path = base.path();
  // Drops one trailing slash, so a base path of / or /api/ gives /ws or /api/ws, without a double
  // slash.
  if (path.endsWith(QLatin1Char('/'))) path.chop(1);
  return scheme + QStringLiteral("://") + base.host() + QLatin1Char(':') + QString::number(base.port(defaultPort)) +
         path + QStringLiteral("/ws");
}

}  // namespace orbilune::app::core
