/*
 * Describes the JSON bodies of the settings routes as plain structs, each with a static tuple that
 * ties a key to a member. The binder and the answer functions work from that tuple, so a member
 * missing from it is neither read nor written. Requests build their tuples by joining a base's
 * fields to their own, while the answers nest Model, Sandbox and Provider records. The handlers
 * fill the answers with designated initializers, which C++ accepts only in declaration order, so
 * reordering members can break the build there.
 */
#pragma once
// The settings routes' wire records. Their strings are written HTML-escaped
// and the answers' keys sorted, as the app has always received them.

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <tuple>
#include <vector>

#include "pkg/platform/json/field.h"
#include "pkg/platform/json/record.h"

namespace orbilune::handler {

namespace llm_wire {

namespace json = platform::json;
// Local to this namespace; the kHtml that llm_config.cpp uses unqualified is a different name from
// outside llm_wire.
inline constexpr auto kHtml = json::Escaping::Html;

// One preset, used in requests and answers alike. Its members are plain values, so a handler
// cannot tell a key that was left out from a 0 or false that was sent.
struct Model {
  double temperature = 0;
  int64_t max_tokens = 0;
  bool enabled = false;
  static constexpr auto kEscaping = kHtml;
  static constexpr auto fields() {
    return std::tuple{json::field("temperature", &Model::temperature), json::field("max_tokens", &Model::max_tokens),
                      json::field("enabled", &Model::enabled)};
  }
};

// Serves both as the nested sandbox object of the whole configuration and as the complete body of
// GET and PUT /config/sandbox.
struct Sandbox {
  std::string workspace_dir;
  static constexpr auto kEscaping = kHtml;
  static constexpr auto fields() { return std::tuple{json::field("workspace_dir", &Sandbox::workspace_dir)}; }
};

// The fields a change and a connection test share.
struct ProviderBody {
  // The tuple below is called providerFields and not fields, so that each derived request has to
  // state its complete list itself.
  std::string provider;
  std::string api_key;
  std::string base_url;
  static constexpr auto providerFields() {
    return std::tuple{json::field("provider", &ProviderBody::provider), json::field("api_key", &ProviderBody::api_key),
                      json::field("base_url", &ProviderBody::base_url)};
  }
};

// PUT /config/llm
struct UpdateRequest : ProviderBody {
  std::string default_model;
  std::optional<std::map<std::string, Model>> models;  // absent or null: unchanged
  std::optional<Sandbox> sandbox;                      // absent or null: unchanged
  static constexpr auto fields() {
    // Joins the three shared keys to three more. Pointers to members of ProviderBody work on an
    // UpdateRequest because it derives from it.
    return std::tuple_cat(providerFields(), std::tuple{json::field("default_model", &UpdateRequest::default_model),
                                                       json::field("models", &UpdateRequest::models),
                                                       json::field("sandbox", &UpdateRequest::sandbox)});
  }
};

// POST /config/llm/test
struct TestRequest : ProviderBody {
  // The one model to try, as a name; the presets of an UpdateRequest are a map instead.
  std::string model;
  static constexpr auto fields() {
    return std::tuple_cat(providerFields(), std::tuple{json::field("model", &TestRequest::model)});
  }
};

// POST /config/llm/models
struct AddModelRequest : Model {
  std::string name;
  static constexpr auto fields() {
    // Gives one flat object, such as {"name": "a", "temperature": 0.2, "max_tokens": 100,
    // "enabled": true}. Without this function the inherited Model::fields would be used and the
    // name would be lost.
    return std::tuple_cat(std::tuple{json::field("name", &AddModelRequest::name)}, Model::fields());
  }
};

// GetProviders fills this by position. The first three members are all strings, so swapping two of
// them would still compile and send the texts under the wrong keys.
struct Provider {
  std::string id;
  std::string name;
  std::string description;
  std::vector<std::string> supports;
  static constexpr auto kEscaping = kHtml;
  static constexpr auto fields() {
    return std::tuple{json::field("id", &Provider::id), json::field("name", &Provider::name),
                      json::field("description", &Provider::description), json::field("supports", &Provider::supports)};
  }
};

struct ProvidersAnswer {
  std::vector<Provider> providers;
  static constexpr auto kEscaping = kHtml;
  static constexpr auto fields() { return std::tuple{json::field("providers", &ProvidersAnswer::providers)}; }
};

struct ConfigAnswer {
  std::string api_key;
  std::string base_url;
  std::string default_model;
  // An ordered map, so the presets are held sorted by name whatever order they were added in.
  std::map<std::string, Model> models;
  std::string provider;
  Sandbox sandbox;
  static constexpr auto kEscaping = kHtml;
  static constexpr auto fields() {
    return std::tuple{json::field("api_key", &ConfigAnswer::api_key), json::field("base_url", &ConfigAnswer::base_url),
                      json::field("default_model", &ConfigAnswer::default_model),
                      json::field("models", &ConfigAnswer::models), json::field("provider", &ConfigAnswer::provider),
                      json::field("sandbox", &ConfigAnswer::sandbox)};
  }
};

// {"message", "success"}, with the directory after a change that set one.
struct Outcome {
  std::string message;
  // Set by PUT /config/llm, while workspace_dir is set by PUT /config/sandbox. No handler sets
  // both, and omitEmpty leaves the unset one out of the answer.
  std::optional<std::string> sandbox_dir;
  // Starts false, so the answer for a failed refresh reports it without setting it.
  bool success = false;
  std::optional<std::string> workspace_dir;
  static constexpr auto kEscaping = kHtml;
  static constexpr auto fields() {
    return std::tuple{json::field("message", &Outcome::message),
                      json::field("sandbox_dir", &Outcome::sandbox_dir).omitEmpty(),
                      json::field("success", &Outcome::success),
                      json::field("workspace_dir", &Outcome::workspace_dir).omitEmpty()};
  }
};

// What the provider sent back, present only in the answer to a connection test that worked.
struct ProbeReply {
  std::string content;
  int64_t input_tokens = 0;
  std::string model;
  int64_t output_tokens = 0;
  static constexpr auto kEscaping = kHtml;
  static constexpr auto fields() {
    return std::tuple{json::field("content", &ProbeReply::content), json::field("input_tokens", &ProbeReply::input_tokens),
                      json::field("model", &ProbeReply::model), json::field("output_tokens", &ProbeReply::output_tokens)};
  }
};

// Holds either error or response, never both. A failed test gives {"error": "...", "message":
// "Failed to connect to LLM provider", "success": false}, with no response key.
struct ProbeAnswer {
  std::optional<std::string> error;
  std::string message;
  std::optional<ProbeReply> response;
  bool success = false;
  static constexpr auto kEscaping = kHtml;
  static constexpr auto fields() {
    return std::tuple{json::field("error", &ProbeAnswer::error).omitEmpty(), json::field("message", &ProbeAnswer::message),
                      json::field("response", &ProbeAnswer::response).omitEmpty(),
                      json::field("success", &ProbeAnswer::success)};
  }
};

struct ModelAnswer {
  std::string model;
  // Starts true, unlike the flags above: this record is built only after a preset was added or
  // deleted.
  bool success = true;
  static constexpr auto kEscaping = kHtml;
  static constexpr auto fields() {
    return std::tuple{json::field("model", &ModelAnswer::model), json::field("success", &ModelAnswer::success)};
  }
};

}  // namespace llm_wire

}  // namespace orbilune::handler
