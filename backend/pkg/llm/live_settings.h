#pragma once
// The settings that change while the server runs, in the one object their
// readers take: the provider the live llm block last built (with its default
// model and whether its key is usable), the block itself, and the sandbox
// directory. The settings service writes it; readers take copies, or are
// told of each new provider by a subscription they hold.

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <shared_mutex>
#include <string>
#include <vector>

#include "pkg/llm/provider.h"
#include "pkg/llm/shared_llm_config.h"

namespace orbilune::llm {

class LiveSettings {
 public:
  struct Model {
    std::shared_ptr<LLMProvider> provider;  // null: no provider at all
    std::string defaultModel;               // llm.default_model as the block held it
    bool hasKey = false;                    // the provider's key is usable
  };
  using ModelListener = std::function<void(const Model&)>;

  // Ends its listener's calls when it goes; the settings must outlive it.
  class Subscription {
   public:
    Subscription() = default;
    Subscription(Subscription&& other) noexcept;
    Subscription& operator=(Subscription&& other) noexcept;
    ~Subscription();

   private:
    friend class LiveSettings;
    Subscription(const LiveSettings* owner, uint64_t id) : owner_(owner), id_(id) {}
    const LiveSettings* owner_ = nullptr;
    uint64_t id_ = 0;
  };

  // block: the live llm block; null, the secrets are none.
  LiveSettings(std::shared_ptr<const SharedLLMConfig> block, Model model, std::string sandboxDir);
  LiveSettings(const LiveSettings&) = delete;
  LiveSettings& operator=(const LiveSettings&) = delete;

  Model model() const;
  std::string sandboxDir() const;
  // llm.api_key and llm.base_url as the block holds them now.
  std::vector<std::string> secretSettings() const;

  // Each listener is called with the new model, in subscription order,
  // after it is stored; a listener must not subscribe or unsubscribe.
  void setModel(Model model);
  // Stored as given.
  void setSandboxDir(std::string dir);

  [[nodiscard]] Subscription subscribe(ModelListener listener) const;

 private:
  void unsubscribe(uint64_t id) const;

  const std::shared_ptr<const SharedLLMConfig> block_;
  mutable std::shared_mutex mu_;  // guards model_ and sandboxDir_
  Model model_;
  std::string sandboxDir_;
  // Taken before mu_ by setModel, and held while the listeners run.
  mutable std::mutex listenersMu_;
  mutable uint64_t nextId_ = 1;
  mutable std::map<uint64_t, ModelListener> listeners_;
};

}  // namespace orbilune::llm
