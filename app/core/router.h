#pragma once
// The app's URL router. A location is a path with an optional query
// ("/social-ops?view=trends"); the router matches it against its routes in
// the order of declaration and shows the page. Top-level routes fill the
// root navigator; the routes of a shell route are shown inside one shell
// widget, which stays while the page inside it changes. go() replaces the
// location; push() lays a page over everything until it pops.
//
// Redirects: the router's redirect is asked for every location, the
// targets of redirects included, then the matched route's own redirect;
// more than redirectLimit hops in a row ends on the error page, as does a
// location that no route serves.

#include <QList>
#include <QMap>
#include <QObject>
#include <QPair>
#include <QPointer>
#include <QString>
#include <QVariant>

#include <functional>
#include <optional>
#include <variant>
#include <vector>

#include "app/core/navigator.h"

class QWidget;

namespace orbilune::app::core {

struct RouteState {
  QString location;     // path and query, as shown
  QString path;         // without the query
  QString route;        // the matched route's pattern, e.g. "/chat/:projectId"
  QString name;         // the matched route's name
  QMap<QString, QString> params;              // path parameters, decoded
  QList<QPair<QString, QString>> query;       // in order, decoded
  QString error;        // on the error page: why

  QString param(const QString& key, const QString& fallback = {}) const { return params.value(key, fallback); }
  // The first value of key in the query.
  std::optional<QString> queryParam(const QString& key) const;
};

using PageBuilder = std::function<QWidget*(const RouteState&)>;
// A location to go to instead, or none to stay.
using Redirect = std::function<std::optional<QString>(const RouteState&)>;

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

  // The root page stack, over the current page.
  void push(QWidget* page, Navigator::OnClosed onClosed = {});
  bool canPop() const;
  void pop(const QVariant& result = {});

  // A newer router is on its way (the state it was built on changed): from
  // now on go() does nothing, so no page is built from the old state.
  void supersede() { superseded_ = true; }
  bool superseded() const { return superseded_; }

 signals:
  void locationChanged(const QString& location);

 private:
  struct Match {
    const RouteDef* route = nullptr;
    int shell = -1;  // index into config_.routes of the shell, or -1
    RouteState state;
  };
  std::optional<Match> match(const QString& location) const;
  void show(Match m);
  void showError(const QString& location, const QString& error);

  RouterConfig config_;
  QPointer<Navigator> root_;
  RouteState state_;
  const RouteDef* route_ = nullptr;
  int shellIndex_ = -1;
  QPointer<QWidget> shell_;
  QPointer<Navigator> shellContent_;
  QPointer<QWidget> page_;
  bool superseded_ = false;
};

// Splits a location into path and query and matches path against pattern
// ("/video-tasks/:jobId"). The path keeps no trailing slash.
std::optional<RouteState> matchLocation(const QString& pattern, const QString& location);
RouteState parseLocation(const QString& location);

}  // namespace orbilune::app::core
