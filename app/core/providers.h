#pragma once
// The app's state container. A Provider is a global key with a factory; an
// AppProviders container makes each provider's value the first time it is
// read and keeps it. read() gets the value; watch() connects a callback to
// its changes: a notifier's changed(), and the provider's own rebuild. A
// provider whose factory watched another one is made again, on the next
// turn of the event loop, after that one changes; its invalidate hooks run
// at once, so a value that is about to be replaced can stop acting.

#include <QObject>
#include <QTimer>

#include <cassert>
#include <functional>
#include <memory>
#include <string>
#include <type_traits>
#include <unordered_map>
#include <utility>
#include <vector>

#include "app/core/notifier.h"

namespace orbilune::app::core {

class AppProviders;
class ProviderRef;

template <class T>
class Provider {
 public:
  using Create = std::function<std::unique_ptr<T>(ProviderRef&)>;

  Provider(std::string name, Create create) : name_(std::move(name)), create_(std::move(create)) {}
  Provider(const Provider&) = delete;
  Provider& operator=(const Provider&) = delete;

  const std::string& name() const { return name_; }
  const Create& create() const { return create_; }

 private:
  std::string name_;
  Create create_;
};

namespace detail {

// One provider's value inside one container.
class Element : public Notifier {
  Q_OBJECT
 public:
  explicit Element(std::string name) : name(std::move(name)) {}

  std::string name;
  std::shared_ptr<void> value;
  std::function<std::shared_ptr<void>(ProviderRef&)> make;
  std::function<void(Element&)> rebuild;      // make again, typed
  QMetaObject::Connection valueLink;          // the value's own changed(), forwarded
  std::vector<QMetaObject::Connection> dependencyLinks;
  std::vector<std::function<void()>> invalidateHooks;
  bool building = false;
  bool rebuildScheduled = false;
};

}  // namespace detail

class ProviderRef {
 public:
  ProviderRef(AppProviders& container, detail::Element& self) : container_(container), self_(self) {}

  template <class T>
  T& read(const Provider<T>& p);
  // As read, and the provider being made is made again after p changes.
  template <class T>
  T& watch(const Provider<T>& p);
  // Runs when a watched provider changes, before the rebuild is scheduled.
  void onInvalidate(std::function<void()> hook) { self_.invalidateHooks.push_back(std::move(hook)); }

  AppProviders& container() { return container_; }

 private:
  AppProviders& container_;
  detail::Element& self_;
};

class AppProviders : public QObject {
  Q_OBJECT
 public:
  explicit AppProviders(QObject* parent = nullptr) : QObject(parent) {}
  // Values go in the reverse order of their making.
  ~AppProviders() override {
    for (auto it = order_.rbegin(); it != order_.rend(); ++it) {
      auto& e = elements_.at(*it);
      QObject::disconnect(e->valueLink);
      e->value.reset();
    }
  }

  template <class T>
  T& read(const Provider<T>& p) {
    return *static_cast<T*>(element(p).value.get());
  }

  // Calls onChange (in context's thread, while context lives) on each
  // change of p's value.
  template <class T>
  QMetaObject::Connection watch(const Provider<T>& p, QObject* context, std::function<void()> onChange) {
    return QObject::connect(&element(p), &Notifier::changed, context, std::move(onChange));
  }

  // Replaces p's factory in this container; only before p is first read.
  template <class T>
  void overrideWith(const Provider<T>& p, typename Provider<T>::Create create) {
    assert(!elements_.contains(&p) && "override a provider before it is read");
    overrides_[&p] = [create = std::move(create)](ProviderRef& ref) -> std::shared_ptr<void> {
      return wrap<T>(create(ref));
    };
  }

 private:
  friend class ProviderRef;

  template <class T>
  static std::shared_ptr<void> wrap(std::unique_ptr<T> value) {
    return std::shared_ptr<T>(std::move(value));
  }

  template <class T>
  detail::Element& element(const Provider<T>& p) {
    const void* key = &p;
    if (auto it = elements_.find(key); it != elements_.end()) {
      assert(!it->second->building && "a provider read itself while it was being made");
      return *it->second;
    }
    auto owned = std::make_unique<detail::Element>(p.name());
    detail::Element& e = *owned;
    elements_.emplace(key, std::move(owned));
    if (auto o = overrides_.find(key); o != overrides_.end()) {
      e.make = o->second;
    } else {
      e.make = [&p](ProviderRef& ref) -> std::shared_ptr<void> { return wrap<T>(p.create()(ref)); };
    }
    e.rebuild = [this](detail::Element& el) { build<T>(el); };
    build<T>(e);
    order_.push_back(key);
    return e;
  }

  template <class T>
  void build(detail::Element& e) {
    e.building = true;
    ProviderRef ref(*this, e);
    std::shared_ptr<void> made = e.make(ref);
    e.building = false;
    std::shared_ptr<void> old = std::exchange(e.value, std::move(made));
    QObject::disconnect(e.valueLink);
    if constexpr (std::is_base_of_v<Notifier, T>) {
      e.valueLink = QObject::connect(static_cast<T*>(e.value.get()), &Notifier::changed, &e, &Notifier::changed);
    }
    if (old) {
      emit e.changed();
      // The old value may be the sender of what led here; it goes next turn.
      QTimer::singleShot(0, this, [old] {});
    }
  }

  void invalidate(detail::Element& e) {
    for (auto& hook : e.invalidateHooks) hook();
    if (e.rebuildScheduled) return;
    e.rebuildScheduled = true;
    QTimer::singleShot(0, &e, [&e] {
      e.rebuildScheduled = false;
      for (auto& link : e.dependencyLinks) QObject::disconnect(link);
      e.dependencyLinks.clear();
      e.invalidateHooks.clear();
      e.rebuild(e);
    });
  }

  std::unordered_map<const void*, std::unique_ptr<detail::Element>> elements_;
  std::unordered_map<const void*, std::function<std::shared_ptr<void>(ProviderRef&)>> overrides_;
  std::vector<const void*> order_;
};

template <class T>
T& ProviderRef::read(const Provider<T>& p) {
  return container_.read(p);
}

template <class T>
T& ProviderRef::watch(const Provider<T>& p) {
  detail::Element& dep = container_.element(p);
  AppProviders* c = &container_;
  detail::Element* self = &self_;
  self_.dependencyLinks.push_back(
      QObject::connect(&dep, &Notifier::changed, self, [c, self] { c->invalidate(*self); }));
  return *static_cast<T*>(dep.value.get());
}

}  // namespace orbilune::app::core
