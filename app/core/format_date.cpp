#include "app/core/format_date.h"

namespace orbilune::app::core {

QString formatDate(const std::optional<QDateTime>& date) {
  if (!date || !date->isValid()) return QStringLiteral("未设置");
  // Built by hand: a "yyyy" pattern pads the year to four digits.
  const QDate d = date->date();
  const QTime t = date->time();
  auto two = [](int n) { return QStringLiteral("%1").arg(n, 2, 10, QLatin1Char('0')); };
  return QString::number(d.year()) + u'-' + two(d.month()) + u'-' + two(d.day()) + u' ' + two(t.hour()) + u':' +
         two(t.minute());
}

}  // namespace orbilune::app::core
