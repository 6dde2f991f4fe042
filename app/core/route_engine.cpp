/*
 * Parses locations, matches them against the pattern table and follows redirects to a final row,
 * without touching any widget. resolve() first normalizes the request with parseLocation(), then
 * loops over match() and the two kinds of redirect until a location stays put. It returns that
 * row, or a failure whose row is -1. The engine itself keeps nothing between calls.
 */
#include "app/core/route_engine.h"

#include <QUrl>

namespace orbilune::app::core {

namespace {

// Plus signs turn into spaces before percent decoding, so an encoded plus survives: "a+b%2Bc"
// gives "a b+c".
QString decode(const QString& s) {
  QString plusAsSpace = s;
  plusAsSpace.replace('+', ' ');
  return QUrl::fromPercentEncoding(plusAsSpace.toUtf8());
}

QStringList segments(const QString& path) { return path.split('/', Qt::SkipEmptyParts); }

RouteResolution failure(const QString& location, const QString& error) {
  RouteResolution r;
  r.state = parseLocation(location);
  r.state.error = error;
  return r;
}

}  // namespace

std::optional<QString> RouteState::queryParam(const QString& key) const {
  for (const auto& [k, v] : query) {
    if (k == key) return v;
  }
  return std::nullopt;
}

RouteState parseLocation(const QString& location) {
  RouteState s;
  const qsizetype q = location.indexOf('?');
  QString path = q < 0 ? location : location.left(q);
  const QString query = q < 0 ? QString() : location.mid(q + 1);
  // Spellings of one place must compare equal: "chat/" and "/chat" both become "/chat", and "/"
  // stays.
  if (path.isEmpty() || path[0] != '/') path.prepend('/');
  while (path.size() > 1 && path.endsWith('/')) path.chop(1);
  s.path = path;
  s.location = query.isEmpty() ? path : path + '?' + query;
  for (const QString& pair : query.split('&', Qt::SkipEmptyParts)) {
    // Only the first "=" splits, so "a=b=c" is "a" with "b=c"; "flag" has an empty value.
    const qsizetype eq = pair.indexOf('=');
    s.query.append({decode(eq < 0 ? pair : pair.left(eq)), eq < 0 ? QString() : decode(pair.mid(eq + 1))});
  }
  return s;
}

std::optional<RouteState> matchLocation(const QString& pattern, const QString& location) {
  RouteState s = parseLocation(location);
  const QStringList want = segments(pattern);
  const QStringList have = segments(s.path);
  if (want.size() != have.size()) return std::nullopt;
  for (qsizetype i = 0; i < want.size(); ++i) {
    if (want[i].startsWith(':')) {
      // Decoding after the split keeps "a%2Fb" one segment; unlike in the query, a "+" here stays
      // a plus.
      s.params.insert(want[i].mid(1), QUrl::fromPercentEncoding(have[i].toUtf8()));
    } else if (want[i] != have[i]) {
      return std::nullopt;
    }
  }
  s.route = pattern;
  return s;
}

RouteEngine::RouteEngine(std::vector<RoutePattern> patterns, Redirect redirect, int redirectLimit)
    : patterns_(std::move(patterns)), redirect_(std::move(redirect)), redirectLimit_(redirectLimit) {}

std::optional<RouteResolution> RouteEngine::match(const QString& location) const {
  for (size_t i = 0; i < patterns_.size(); ++i) {
    if (auto s = matchLocation(patterns_[i].path, location)) {
      s->name = patterns_[i].name;
      return RouteResolution{.state = std::move(*s), .row = static_cast<int>(i), .group = patterns_[i].group};
    }
  }
  return std::nullopt;
}

RouteResolution RouteEngine::resolve(const QString& requested) const {
  QString location = parseLocation(requested).location;
  for (int hops = 0;; ++hops) {
    // With a limit of 2, two redirects are followed and a third fails, reported under the
    // requested location, not the last hop.
    if (hops > redirectLimit_) return failure(parseLocation(requested).location, QStringLiteral("too many redirects"));
    std::optional<RouteResolution> m = match(location);
    // An unmatched location is still offered to the table's redirect, with name, route and params
    // empty.
    const RouteState probe = m ? m->state : parseLocation(location);
    if (redirect_) {
      if (auto to = redirect_(probe); to && parseLocation(*to).location != location) {
        location = parseLocation(*to).location;
        continue;
      }
    }
    if (!m) return failure(location, "no route for " + location);
    const RoutePattern& row = patterns_[static_cast<size_t>(m->row)];
    if (row.redirect) {
      if (auto to = row.redirect(m->state); to && parseLocation(*to).location != location) {
        location = parseLocation(*to).location;
        continue;
      }
    }
    if (!row.showsPage) return failure(location, "no page for " + location);
    return std::move(*m);
  }
}

}  // namespace orbilune::app::core
