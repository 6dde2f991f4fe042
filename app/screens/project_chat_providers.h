#pragma once
// The project chat's holders: one hub client of the chat's own (never the
// app-wide one, never disposed while the app runs), and per project one
// chat room and one list of task steps, kept for the container's life so a
// project's conversation and steps outlive its page.

#include <memory>

#include "app/core/provider_family.h"
#include "app/core/providers.h"
#include "app/screens/project_chat_state.h"
#include "app/screens/task_steps.h"
#include "app/services/project_chat_service.h"
#include "app/services/websocket_service.h"

namespace orbilune::app::screens::chat {

// The chat's hub client: its address from the API base (so --port and test
// servers work); tests set logPath in a folder of their own.
extern const core::Provider<services::WebSocketOptions> chatWebSocketOptionsProvider;
extern const core::Provider<services::WebSocketService> chatWebSocketProvider;

// What every room works through: the chat's hub client, the chat database
// and the chat logs of the container; tests put fakes in its place.
struct ChatRoomSeams {
  std::unique_ptr<ChatSocket> socket;
  std::unique_ptr<ChatStore> store;
  std::unique_ptr<ChatLog> log;
  ChatRoomTiming timing;
};
extern const core::Provider<ChatRoomSeams> chatRoomSeamsProvider;

// read(chatRoomsProvider).of(projectId): the project's room.
extern const core::Provider<core::Family<QString, ChatNotifier>> chatRoomsProvider;
// read(taskStepsProvider).of(projectId): the project's steps.
extern const core::Provider<core::Family<QString, TaskStepsNotifier>> taskStepsProvider;

// The page's root routes over the app's HTTP client.
extern const core::Provider<services::ProjectChatService> projectChatServiceProvider;

}  // namespace orbilune::app::screens::chat
