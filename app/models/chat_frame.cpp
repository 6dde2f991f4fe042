/*
 * Turns a chat room's JSON frame into a ChatFrame and builds the frame that the chat sends.
 * Reading goes key by key through optionalText, which leaves a member empty for an absent or null
 * key and ends the whole read at the first value of another kind. Times are taken as milliseconds
 * since the epoch, whether they come as a number or as text.
 */
#include "app/models/chat_frame.h"

#include <chrono>

namespace orbilune::app::models {

namespace {

// frame[key] as an optional text: false (with why) when it holds another kind.
bool optionalText(const Json& frame, const char* key, std::optional<QString>& out, std::string& why) {
  auto it = frame.find(key);
  if (it == frame.end() || it->is_null()) return true;
  if (!it->is_string()) {
    // An id of 5 gives "id: expected a text, got a number".
    why = std::string(key) + ": expected a text, got " + kindName(*it);
    return false;
  }
  out = QString::fromStdString(it->get<std::string>());
  return true;
}

std::optional<Message::Time> timeOfText(const std::string& text) {
  const std::optional<QDateTime> parsed = parseIso8601(text);
  if (!parsed) return std::nullopt;
  return Message::Time(std::chrono::milliseconds(parsed->toMSecsSinceEpoch()));
}

}  // namespace

Read<ChatFrame> readChatFrame(const Json& frame) {
  if (!frame.is_object()) return std::unexpected("chat frame: expected an object, got " + kindName(frame));
  ChatFrame f;
  std::string why;
  // The chain stops at the first refusal, so why holds that key's reason. from is looked at only
  // while senderId is still empty; once sender_id has been read, a from of the wrong kind cannot
  // fail the frame.
  if (!optionalText(frame, "id", f.id, why) || !optionalText(frame, "content", f.content, why) ||
      !optionalText(frame, "sender_id", f.senderId, why) ||
      (!f.senderId && !optionalText(frame, "from", f.senderId, why)) ||
      !optionalText(frame, "sender_type", f.senderType, why) ||
      !optionalText(frame, "content_type", f.contentType, why) ||
      !optionalText(frame, "agent_status", f.agentStatus, why)) {
    return std::unexpected(why);
  }
  if (auto created = frame.find("created_at"); created != frame.end() && !created->is_null()) {
    if (created->is_number_integer()) {
      f.time = Message::Time(std::chrono::milliseconds(created->get<int64_t>()));
    } else if (created->is_string()) {
      // A text that does not parse leaves the time empty. The time key is not tried then, because
      // created_at was there.
      f.time = timeOfText(created->get<std::string>());
    }
  } else {
    std::optional<QString> time;
    if (!optionalText(frame, "time", time, why)) return std::unexpected(why);
    if (time) f.time = timeOfText(time->toStdString());
  }
  return f;
}

Json outgoingChatFrame(const QString& id, const QString& content) {
  Json frame = Json::object();
  frame["id"] = id.toStdString();
  frame["type"] = "chat";
  frame["content"] = content.toStdString();
  frame["sender_type"] = "user";
  return frame;
}

}  // namespace orbilune::app::models
