#pragma once
// The kinds a chat bubble is drawn in; the chat pairs each message with one
// of each.

namespace orbilune::app::widgets {

enum class MessageBubbleSenderType { user, agent, system };
enum class MessageBubbleContentType { text, code };

}  // namespace orbilune::app::widgets
