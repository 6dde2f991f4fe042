#pragma once
// The widget-free half of the app's router: locations parsed and matched
// against a table of path patterns, and the redirects followed to where a
// location really leads. What a route shows is not known here; the
// navigation layer maps each row to the page it builds.
//
// Redirects: the table's redirect is asked for every location, the targets
// of redirects included, then the matched row's own redirect; more than
// redirectLimit hops in a row ends on the error page, as does a location
// that no row serves.

#include <QList>
#include <QMap>
#include <QPair>
#include <QString>

#include <functional>
#include <optional>
#include <vector>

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

// A location to go to instead, or none to stay.
using Redirect = std::function<std::optional<QString>(const RouteState&)>;

// Splits a location into path and query and matches path against pattern
// ("/video-tasks/:jobId"). The path keeps no trailing slash.
std::optional<RouteState> matchLocation(const QString& pattern, const QString& location);
RouteState parseLocation(const QString& location);

// One row of a route table, without what it shows.
struct RoutePattern {
  QString path;
  QString name;
  Redirect redirect;
  bool showsPage = true;  // false: a row that only redirects
  int group = -1;         // the shell the row sits in, or -1 at the top level
};

// Where a location leads once the redirects are followed.
struct RouteResolution {
  RouteState state;  // on the error page its error is set
  int row = -1;      // the pattern shown, or -1 for the error page
  int group = -1;    // that pattern's group

  bool isError() const { return row < 0; }
};

class RouteEngine {
 public:
  RouteEngine(std::vector<RoutePattern> patterns, Redirect redirect, int redirectLimit);

  // The first row, in the order of declaration, whose pattern matches.
  std::optional<RouteResolution> match(const QString& location) const;
  RouteResolution resolve(const QString& requested) const;
  const std::vector<RoutePattern>& patterns() const { return patterns_; }

 private:
  std::vector<RoutePattern> patterns_;
  Redirect redirect_;
  int redirectLimit_;
};

}  // namespace orbilune::app::core
