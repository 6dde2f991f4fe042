#pragma once
// A fake OpenAI-style model vendor on loopback that answers every chat with
// one text, and the server settings that point at it. A test's server class
// lists it as its first base, so it is up before the settings name its
// address.
//
//   struct Server : FakeChatVendor, SignedInServer {
//     Server() : FakeChatVendor("hello"), SignedInServer(llmYaml("m")) {}
//   };

#include <string>

#include "tests/harness/fake_http_server.h"

namespace orbilune::testing {

inline constexpr const char* kChatPath = "/v1/chat/completions";

// A chat completion as an OpenAI-style vendor sends it.
std::string chatCompletion(const std::string& content);

struct FakeChatVendor {
  explicit FakeChatVendor(const std::string& answer) { answerChats(answer); }
  void answerChats(const std::string& text) { vendor.route("POST", kChatPath, jsonReply(200, chatCompletion(text))); }
  // The server's llm settings pointing at this vendor.
  std::string llmYaml(const std::string& defaultModel) const {
    return "llm:\n  provider: openai\n  api_key: sk-x\n  default_model: " + defaultModel +
           "\n  base_url: " + vendor.baseUrl() + "\n";
  }
  FakeHttpServer vendor;
};

}  // namespace orbilune::testing
