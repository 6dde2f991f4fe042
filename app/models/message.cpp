#include "app/models/message.h"

namespace orbilune::app::models {

namespace {
qint64 flooredMs(Message::Time t) {
  return std::chrono::floor<std::chrono::milliseconds>(t.time_since_epoch()).count();
}
}  // namespace

QDateTime Message::createdAtLocal() const { return QDateTime::fromMSecsSinceEpoch(flooredMs(createdAt)); }

core::Json Message::toJson() const {
  core::Json j = core::Json::object();
  j["id"] = id.toStdString();
  j["conversation_id"] = conversationId.toStdString();
  j["sender_id"] = senderId.toStdString();
  j["content"] = content.toStdString();
  j["created_at"] = flooredMs(createdAt);
  return j;
}

}  // namespace orbilune::app::models
