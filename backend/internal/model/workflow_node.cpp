/*
 * Reads a node's configuration from its database column and from a JSON record, both through
 * UnmarshalNodeConfig. In both, out is replaced only after a successful decode.
 */
#include "internal/model/workflow_node.h"

namespace orbilune::platform::orm {

Result<void> Codec<model::NodeConfig>::decode(const Cell& v, model::NodeConfig& out) {
  std::string text;
  if (auto r = Codec<std::string>::decode(v, text); !r) return r;
  // Handled before the decoder, and out is reset so that an earlier configuration does not
  // survive.
  if (text.empty()) {
    out = {};
    return {};
  }
  auto decoded = model::UnmarshalNodeConfig(text);
  if (decoded.error) return fail(*decoded.error);
  out = std::move(decoded.config);
  return {};
}

}  // namespace orbilune::platform::orm

namespace orbilune::platform::json {

Result<void> FieldCodec<model::NodeConfig>::read(const ObjectReader& r, std::string_view key, model::NodeConfig& out) {
  const std::string* text = r.memberText(key);
  // An absent key keeps the configuration the caller already had.
  if (!text) return {};
  auto decoded = model::UnmarshalNodeConfig(*text);
  if (decoded.error) return fail(*decoded.error);
  out = std::move(decoded.config);
  return {};
}

}  // namespace orbilune::platform::json
