#pragma once
// Several awaited calls as one: whenAll completes once every call has an
// outcome, with all the values, or with the error of the first call (in
// argument order) that failed, so the result never depends on which reply
// came first.
//
//   core::whenAll(saas.summary(), saas.trends()).then(core::Guard(this), [this](const auto& r) {
//     if (!r) return showError(r.error());
//     const auto& [summary, trends] = *r;
//     ...
//   });

#include <cstddef>
#include <memory>
#include <optional>
#include <tuple>
#include <utility>
#include <vector>

#include "app/core/pending.h"

namespace orbilune::app::core {

template <class E, class... Ts>
Pending<std::tuple<Ts...>, E> whenAll(Pending<Ts, E>... calls) {
  using Result = std::tuple<Ts...>;
  Completer<Result, E> done;
  if constexpr (sizeof...(Ts) == 0) {
    done.complete(Result{});
  } else {
    struct Join {
      std::tuple<std::optional<std::expected<Ts, E>>...> outcomes;
      std::size_t left = sizeof...(Ts);
    };
    auto join = std::make_shared<Join>();
    auto finish = [join, done]() mutable {
      std::optional<E> error;
      auto firstError = [&](const auto& o) {
        if (!error && !*o) error = o->error();
      };
      std::apply([&](const auto&... o) { (firstError(o), ...); }, join->outcomes);
      if (error) return done.complete(std::unexpected(std::move(*error)));
      done.complete(std::apply([](auto&... o) { return Result{std::move(**o)...}; }, join->outcomes));
    };
    [&]<std::size_t... I>(std::index_sequence<I...>) {
      (std::get<I>(std::tie(calls...)).then([join, finish](const auto& outcome) mutable {
        std::get<I>(join->outcomes) = outcome;
        if (--join->left == 0) finish();
      }),
       ...);
    }(std::index_sequence_for<Ts...>{});
  }
  return done.pending();
}

// The same for a list of calls of one kind; the values in the list's order.
template <class T, class E>
Pending<std::vector<T>, E> whenAll(const std::vector<Pending<T, E>>& calls) {
  Completer<std::vector<T>, E> done;
  if (calls.empty()) {
    done.complete(std::vector<T>{});
    return done.pending();
  }
  struct Join {
    std::vector<std::optional<std::expected<T, E>>> outcomes;
    std::size_t left;
  };
  auto join = std::make_shared<Join>(Join{std::vector<std::optional<std::expected<T, E>>>(calls.size()), calls.size()});
  for (std::size_t i = 0; i < calls.size(); ++i) {
    calls[i].then([join, done, i](const std::expected<T, E>& outcome) mutable {
      join->outcomes[i] = outcome;
      if (--join->left != 0) return;
      std::vector<T> values;
      values.reserve(join->outcomes.size());
      for (auto& o : join->outcomes) {
        if (!*o) return done.complete(std::unexpected(o->error()));
        values.push_back(std::move(**o));
      }
      done.complete(std::move(values));
    });
  }
  return done.pending();
}

}  // namespace orbilune::app::core
