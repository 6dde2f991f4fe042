#pragma once
// A chat message as the project chat shows it. created_at keeps
// sub-millisecond precision; toJson writes whole milliseconds.

#include <QDateTime>
#include <QString>

#include <chrono>

#include "app/core/json.h"

namespace orbilune::app::models {

struct Message {
  using Clock = std::chrono::system_clock;
  using Time = std::chrono::time_point<Clock, std::chrono::microseconds>;

  QString id;
  QString conversationId;
  QString senderId;
  QString content;
  Time createdAt{};

  // createdAt as a local date-time (to the millisecond).
  QDateTime createdAtLocal() const;
  // created_at is milliseconds since the epoch, rounded down (also before it).
  core::Json toJson() const;
  bool operator==(const Message&) const = default;
};

}  // namespace orbilune::app::models
