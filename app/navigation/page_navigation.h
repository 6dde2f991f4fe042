#pragma once
// What a page may ask of navigation, handed to it when it is built, so a
// screen goes, goes back or opens a full page over the window without
// knowing the app's router or its providers. Each call reaches the router
// of the moment (the app makes a new one on every sign-in change).

#include <QString>
#include <QVariant>

#include <functional>
#include <optional>

#include "app/core/location_history.h"

class QWidget;

namespace orbilune::app::navigation {

class Router;

struct PageNavigation {
  using OnClosed = std::function<void(const QVariant& result)>;

  // Replaces the location.
  std::function<void(const QString& location)> go;
  // Lays page over the whole window; onClosed hears once when it comes off:
  // with the result it was closed with, or with none when going elsewhere
  // closed it.
  std::function<void(QWidget* page, OnClosed onClosed)> push;
  // Whether a pushed page is showing.
  std::function<bool()> canPop;
  // Closes the top pushed page with result.
  std::function<void(const QVariant& result)> pop;
  // Closes page (a page pushed through push) with result, and any pushed
  // over it with none; nothing when it is closed already.
  std::function<void(QWidget* page, const QVariant& result)> close;
  // See Router::previousLocation.
  std::function<std::optional<QString>(const core::LocationAccept& accept)> previousLocation;
};

// A hand-over whose every call reaches the router router() gives at that
// moment.
PageNavigation navigationOver(std::function<Router&()> router);

}  // namespace orbilune::app::navigation
