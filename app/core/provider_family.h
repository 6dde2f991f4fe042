#pragma once
// State that has an argument: a provider's value that owns one holder per
// key, made the first time that key is asked for and kept while the
// family lives (one chat room per project, say). Watching the family's
// provider follows the family itself; a holder that changes notifies on
// its own.
//
//   const core::Provider<core::Family<QString, ChatRoom>> chatRoomsProvider(
//       "chatRoomsProvider", [](core::ProviderRef& ref) {
//         return core::makeFamily<QString, ChatRoom>(
//             [&storage = ref.read(chatStorageProvider)](const QString& projectId) {
//               return std::make_unique<ChatRoom>(projectId, storage);
//             });
//       });
//   ChatRoom& room = providers.read(chatRoomsProvider).of(projectId);

#include <cassert>
#include <cstddef>
#include <functional>
#include <map>
#include <memory>
#include <utility>
#include <vector>

namespace orbilune::app::core {

template <class Key, class T>
class Family {
 public:
  using Make = std::function<std::unique_ptr<T>(const Key&)>;

  explicit Family(Make make) : make_(std::move(make)) { assert(make_ && "a family needs a factory"); }
  // Holders go in the reverse order of their making, as provider values do.
  ~Family() {
    for (auto it = order_.rbegin(); it != order_.rend(); ++it) holders_.erase(*it);
  }
  Family(const Family&) = delete;
  Family& operator=(const Family&) = delete;

  // The key's holder, made on the first ask; the same object afterwards.
  T& of(const Key& key) {
    if (auto it = holders_.find(key); it != holders_.end()) return *it->second;
    std::unique_ptr<T> made = make_(key);
    assert(made && "a family's factory returned no holder");
    T& holder = *made;
    holders_.emplace(key, std::move(made));
    order_.push_back(key);
    return holder;
  }
  // The key's holder if one was made, else null; never makes one.
  T* find(const Key& key) const {
    auto it = holders_.find(key);
    return it == holders_.end() ? nullptr : it->second.get();
  }
  bool contains(const Key& key) const { return holders_.contains(key); }
  // Drops the key's holder; the next ask makes a new one.
  void forget(const Key& key) {
    if (holders_.erase(key) == 0) return;
    std::erase(order_, key);
  }
  std::size_t size() const { return holders_.size(); }
  // The keys with a holder, in the order they were first asked for.
  const std::vector<Key>& keys() const { return order_; }

 private:
  Make make_;
  std::map<Key, std::unique_ptr<T>> holders_;
  std::vector<Key> order_;
};

// A family's provider value from a factory of holders.
template <class Key, class T>
std::unique_ptr<Family<Key, T>> makeFamily(typename Family<Key, T>::Make make) {
  return std::make_unique<Family<Key, T>>(std::move(make));
}

}  // namespace orbilune::app::core
