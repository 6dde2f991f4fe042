/*
 * Builds the chat's objects, each provider reading the ones it depends on. The API base gives the
 * hub address, the options give the hub client, and the client joins the database and the log in
 * one set of seams. The rooms, one per project id, are made over that shared set, while the step
 * lists need nothing from it.
 */
#include "app/screens/project_chat_providers.h"

#include "app/core/app_config.h"
#include "app/providers/app_providers.h"
#include "app/providers/chat_providers.h"

namespace orbilune::app::screens::chat {

const core::Provider<services::WebSocketOptions> chatWebSocketOptionsProvider(
    "chatWebSocketOptionsProvider", [](core::ProviderRef& ref) {
      auto options = std::make_unique<services::WebSocketOptions>();
      // Derived from the API base, so the hub and the HTTP calls follow the same server setting.
      options->url = core::AppConfig::wsUrl(ref.read(providers::apiOptionsProvider).baseUrl);
      return options;
    });

const core::Provider<services::WebSocketService> chatWebSocketProvider(
    "chatWebSocketProvider", [](core::ProviderRef& ref) {
      return std::make_unique<services::WebSocketService>(ref.read(chatWebSocketOptionsProvider));
    });

const core::Provider<ChatRoomSeams> chatRoomSeamsProvider("chatRoomSeamsProvider", [](core::ProviderRef& ref) {
  auto seams = std::make_unique<ChatRoomSeams>();
  seams->socket = std::make_unique<HubChatSocket>(ref.read(chatWebSocketProvider));
  seams->store = std::make_unique<DatabaseChatStore>(ref.read(providers::chatStorageProvider));
  seams->log = std::make_unique<FileChatLog>(ref.read(providers::chatLogProvider));
  return seams;
});

const core::Provider<core::Family<QString, ChatNotifier>> chatRoomsProvider(
    "chatRoomsProvider", [](core::ProviderRef& ref) {
      ChatRoomSeams& seams = ref.read(chatRoomSeamsProvider);
      // The factory keeps a reference, so the seams must outlive it and the rooms it makes. Rooms
      // differ in project id but share one socket, store and log.
      return core::makeFamily<QString, ChatNotifier>([&seams](const QString& projectId) {
        return std::make_unique<ChatNotifier>(projectId, *seams.socket, *seams.store, *seams.log, seams.timing);
      });
    });

const core::Provider<core::Family<QString, TaskStepsNotifier>> taskStepsProvider(
    "taskStepsProvider", [](core::ProviderRef&) {
      // The id only selects the list; a new one starts without knowing its project.
      return core::makeFamily<QString, TaskStepsNotifier>(
          [](const QString&) { return std::make_unique<TaskStepsNotifier>(); });
    });

const core::Provider<services::ProjectChatService> projectChatServiceProvider(
    "projectChatServiceProvider", [](core::ProviderRef& ref) {
      return std::make_unique<services::ProjectChatService>(ref.watch(providers::apiServiceProvider));
    });

}  // namespace orbilune::app::screens::chat
