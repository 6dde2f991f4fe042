#pragma once
// A frame of a project's chat room as the chat reads it: the texts it
// names, read with their kinds checked (a key of the wrong kind fails the
// read with its reason, never an exception), and the frame the chat sends.

#include <QString>

#include <optional>

#include "app/core/json.h"
#include "app/models/json_read.h"
#include "app/models/message.h"

namespace orbilune::app::models {

struct ChatFrame {
  std::optional<QString> id;
  std::optional<QString> content;
  // sender_id, else from.
  std::optional<QString> senderId;
  std::optional<QString> senderType;
  std::optional<QString> contentType;
  std::optional<QString> agentStatus;
  // created_at (whole ms, or an ISO 8601 text), else time; none when the
  // frame carries no time that reads.
  std::optional<Message::Time> time;
};

// Absent and null keys read as none. id, content, sender_id (from when
// sender_id is absent), sender_type, content_type, agent_status and, without
// created_at, time must be texts; a created_at of any other kind only gives
// no time.
Read<ChatFrame> readChatFrame(const Json& frame);

// The chat frame the app sends: id, type "chat", content, sender_type
// "user", in this order (the client puts room last).
Json outgoingChatFrame(const QString& id, const QString& content);

}  // namespace orbilune::app::models
