/*
 * Converts message times between whole milliseconds in JSON, microseconds in memory and Qt's local
 * date-time. Both ways out use flooredMs, so display and JSON agree on the millisecond.
 */
#include "app/models/message.h"

namespace orbilune::app::models {

namespace {
qint64 flooredMs(Message::Time t) {
  // floor rounds toward the past: -1 µs gives -1 ms, where duration_cast would give 0.
  return std::chrono::floor<std::chrono::milliseconds>(t.time_since_epoch()).count();
}
}  // namespace

QDateTime Message::createdAtLocal() const { return QDateTime::fromMSecsSinceEpoch(flooredMs(createdAt)); }

bool Message::EpochMillis::read(const Json& obj, std::string_view key, Time& out, std::string& error) const {
  const Json* v = rules::member(obj, key);
  if (!v) return true;
  if (!v->is_number_integer()) return (error = "expected whole milliseconds, got " + kindName(*v), false);
  out = Time(std::chrono::milliseconds(v->get<int64_t>()));
  return true;
}

Json Message::EpochMillis::write(Time value) const { return flooredMs(value); }

}  // namespace orbilune::app::models
