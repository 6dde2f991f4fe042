#pragma once
// The app's URL router: the route engine of core over pages. A location is
// a path with an optional query ("/social-ops?view=trends"); the router
// matches it against its routes in the order of declaration (redirects as
// core::RouteEngine follows them) and shows the page. Top-level routes fill
// the root navigator; the routes of a shell route are shown inside one
// shell widget, which stays while the page inside it changes. go()
// replaces the location; push() lays a page over everything until it pops.

#include <QObject>
#include <QPointer>
#include <QString>
#include <QVariant>

#include <functional>
#include <optional>
#include <variant>
#include <vector>

#include "app/core/location_history.h"
#include "app/core/route_engine.h"
#include "app/navigation/navigator.h"

class QWidget;

namespace orbilune::app::navigation {

using core::Redirect;
using core::RouteState;

using PageBuilder = std::function<QWidget*(const RouteState&)>;

struct RouteDef {
  QString path;
  QString name;
  PageBuilder build;    // may be empty for a route that only redirects
  Redirect redirect;
  // Whether the shown page of this route may stay for a new location of the
  // same route (and take it in); without it only the same location keeps
  // the page and any other builds a fresh one.
  std::function<bool(QWidget* page, const RouteState&)> keep;
};

// build gets the navigator that holds the inner pages; the shell places it.
struct ShellRouteDef {
  std::function<QWidget*(const RouteState&, Navigator* content)> build;
  std::vector<RouteDef> routes;
};

struct RouterConfig {
  QString initialLocation = "/";
  std::vector<std::variant<RouteDef, ShellRouteDef>> routes;
  Redirect redirect;
  PageBuilder errorPage;  // gets the state with error set
  int redirectLimit = 5;
};

class Router : public QObject {
  Q_OBJECT
 public:
  // Goes to the initial location at once.
  explicit Router(RouterConfig config, QObject* parent = nullptr);
  ~Router() override;

  // The widget to embed; the router deletes it when it goes, unless it is
  // already gone.
  QWidget* widget() const { return root_; }
  Navigator* rootNavigator() const { return root_; }

  const RouteState& state() const { return state_; }
  QString location() const { return state_.location; }
  // The page of the current location (inside the shell for a shell route).
  QWidget* currentPage() const { return page_; }
  QWidget* currentShell() const { return shell_; }

  // Replaces the location. Dropped once the router is superseded.
  void go(const QString& location);

  // The newest location shown before, other than the current one, that
  // accept takes (every one when accept is empty). Error pages are not
  // remembered.
  std::optional<QString> previousLocation(const core::LocationAccept& accept = {}) const;

  // The root page stack, over the current page.
  void push(QWidget* page, Navigator::OnClosed onClosed = {});
  bool canPop() const;
  void pop(const QVariant& result = {});
  // See Navigator::close.
  bool close(QWidget* page, const QVariant& result = {});

  // A newer router is on its way (the state it was built on changed): from
  // now on go() does nothing, so no page is built from the old state.
  void supersede() { superseded_ = true; }
  bool superseded() const { return superseded_; }

 signals:
  void locationChanged(const QString& location);

 private:
  void show(core::RouteResolution to);
  void showError(const RouteState& error);

  RouterConfig config_;
  // Parallel to the engine's rows: each row's route definition.
  std::vector<const RouteDef*> defs_;
  core::RouteEngine engine_;
  core::LocationHistory history_;
  QPointer<Navigator> root_;
  RouteState state_;
  int row_ = -1;
  int shellIndex_ = -1;
  QPointer<QWidget> shell_;
  QPointer<Navigator> shellContent_;
  QPointer<QWidget> page_;
  bool superseded_ = false;
};

}  // namespace orbilune::app::navigation
