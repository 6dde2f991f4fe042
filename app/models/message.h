#pragma once
// A chat message as the project chat shows it. created_at keeps
// sub-millisecond precision; toJson writes whole milliseconds.

#include <QDateTime>
#include <QString>

#include <chrono>

#include "app/models/record.h"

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
  struct EpochMillis {
    bool read(const Json& obj, std::string_view key, Time& out, std::string& error) const;
    Json write(Time value) const;
  };
  static constexpr std::string_view kRecord = "Message";
  static constexpr auto fields() {
    return std::tuple{field("id", &Message::id), field("conversation_id", &Message::conversationId),
                      field("sender_id", &Message::senderId), field("content", &Message::content),
                      field("created_at", &Message::createdAt, EpochMillis{})};
  }
  core::Json toJson() const { return writeRecord(*this); }
  bool operator==(const Message&) const = default;
};

}  // namespace orbilune::app::models
