#pragma once
// The frame of the /ws protocol: one JSON object per WebSocket data frame.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "pkg/platform/error.h"

namespace orbilune::websocket {

struct WSMessage {
  std::string Type;
  std::string Room;
  std::string From;
  std::string Content;
  std::string ID;
  // Raw JSON, kept as bytes; written as null when absent.
  std::optional<std::string> Payload;
  int64_t Seq = 0;
  std::string Time;
};

// The eight keys in order, every one always written; the payload compacted
// (no white space outside strings, <, >, &, U+2028/U+2029 escaped).
std::string encodeWSMessage(const WSMessage& m);

// Reads a frame into the struct: unknown keys are ignored,
// missing keys and nulls stay empty, keys match exactly or else ignoring
// ASCII case. A value of the wrong type (a seq that is no integer, a
// number where text belongs) or text that is not a JSON object fails.
platform::Result<WSMessage> decodeWSMessage(std::string_view text);

}  // namespace orbilune::websocket
