#pragma once
// The display form of a date on the workbench pages and in their exports:
// "2024-03-05 09:07", or "未设置" for none. The fields are the ones the value
// holds: a server time (parsed with its zone) is held in UTC and shows in
// UTC, a local time in local time; nothing is converted here.

#include <QDateTime>
#include <QString>

#include <optional>

namespace orbilune::app::core {

QString formatDate(const std::optional<QDateTime>& date);

}  // namespace orbilune::app::core
