/*
 * Holds the current model and sandbox directory behind a shared lock, and tells subscribers of
 * each new model. A Subscription is a move-only handle that removes its listener when destroyed or
 * overwritten; a null owner means it has nothing to remove.
 */
#include "pkg/llm/live_settings.h"

#include <utility>

namespace orbilune::llm {

LiveSettings::Subscription::Subscription(Subscription&& other) noexcept
    : owner_(std::exchange(other.owner_, nullptr)), id_(other.id_) {}

LiveSettings::Subscription& LiveSettings::Subscription::operator=(Subscription&& other) noexcept {
  if (this != &other) {
    if (owner_) owner_->unsubscribe(id_);
    owner_ = std::exchange(other.owner_, nullptr);
    id_ = other.id_;
  }
  return *this;
}

LiveSettings::Subscription::~Subscription() {
  if (owner_) owner_->unsubscribe(id_);
}

LiveSettings::LiveSettings(std::shared_ptr<const SharedLLMConfig> block, Model model, std::string sandboxDir)
    : block_(std::move(block)), model_(std::move(model)), sandboxDir_(std::move(sandboxDir)) {}

LiveSettings::Model LiveSettings::model() const {
  std::shared_lock lock(mu_);
  return model_;
}

std::string LiveSettings::sandboxDir() const {
  std::shared_lock lock(mu_);
  return sandboxDir_;
}

std::vector<std::string> LiveSettings::secretSettings() const {
  if (!block_) return {};
  const LLMConfig now = block_->snapshot();
  return {now.api_key, now.base_url};
}

void LiveSettings::setModel(Model model) {
  // Held through store and calls, so that two writers cannot interleave and listeners see models
  // in the order they were stored.
  const std::lock_guard listening(listenersMu_);
  {
    std::unique_lock lock(mu_);
    // Copied rather than moved, because the listeners below are handed the same value.
    model_ = model;
  }
  // mu_ is released by now, so a listener may call model() without deadlock.
  for (const auto& [id, listener] : listeners_) listener(model);
}

void LiveSettings::setSandboxDir(std::string dir) {
  std::unique_lock lock(mu_);
  sandboxDir_ = std::move(dir);
}

LiveSettings::Subscription LiveSettings::subscribe(ModelListener listener) const {
  const std::lock_guard listening(listenersMu_);
  // Ids only grow, which makes the map's key order the subscription order.
  const uint64_t id = nextId_++;
  listeners_.emplace(id, std::move(listener));
  return Subscription(this, id);
}

void LiveSettings::unsubscribe(uint64_t id) const {
  const std::lock_guard listening(listenersMu_);
  listeners_.erase(id);
}

}  // namespace orbilune::llm
