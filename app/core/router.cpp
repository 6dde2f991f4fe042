/*
 * Turns a requested location into the page on screen. go() follows redirects through match() until
 * a location stays put, then ends in show(), which keeps the current page or builds a new one, or
 * in showError(). Both close pushed pages first, update the state, route and shell fields
 * together, and emit locationChanged last, only if the location differs. push() and pop() work on
 * root_ alone and leave the location as it is.
 */
#include "app/core/router.h"

#include <QLabel>
#include <QUrl>
#include <QWidget>

#include "app/core/guard.h"

namespace orbilune::app::core {

namespace {

QString decode(const QString& s) {
  QString plusAsSpace = s;
  plusAsSpace.replace('+', ' ');
  return QUrl::fromPercentEncoding(plusAsSpace.toUtf8());
}

QStringList segments(const QString& path) { return path.split('/', Qt::SkipEmptyParts); }

}  // namespace

std::optional<QString> RouteState::queryParam(const QString& key) const {
  // With "a=1&a=2" the key "a" gives "1"; a key without a value gives an empty string, not none.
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
  if (path.isEmpty() || path[0] != '/') path.prepend('/');
  while (path.size() > 1 && path.endsWith('/')) path.chop(1);
  s.path = path;
  s.location = query.isEmpty() ? path : path + '?' + query;
  for (const QString& pair : query.split('&', Qt::SkipEmptyParts)) {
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
      s.params.insert(want[i].mid(1), QUrl::fromPercentEncoding(have[i].toUtf8()));
    } else if (want[i] != have[i]) {
      return std::nullopt;
    }
  }
  s.route = pattern;
  return s;
}

Router::Router(RouterConfig config, QObject* parent)
    : QObject(parent), config_(std::move(config)), root_(new Navigator) {
  // The first navigation runs before a caller can connect, so its locationChanged goes unheard.
  go(config_.initialLocation);
}

Router::~Router() {
  if (root_) {
    // Deletion waits for the event loop; detaching now stops guarded replies for root_ and
    // everything parented under it in the meantime.
    setAttached(root_, false);
    root_->hide();
    root_->deleteLater();
  }
}

std::optional<Router::Match> Router::match(const QString& location) const {
  for (size_t i = 0; i < config_.routes.size(); ++i) {
    const auto& entry = config_.routes[i];
    if (const auto* r = std::get_if<RouteDef>(&entry)) {
      if (auto s = matchLocation(r->path, location)) {
        s->name = r->name;
        // The pointer leads into config_.routes and is later kept in route_, so the table must not
        // change while the router lives.
        return Match{r, -1, *s};
      }
    } else {
      for (const RouteDef& r : std::get<ShellRouteDef>(entry).routes) {
        if (auto s = matchLocation(r.path, location)) {
          s->name = r.name;
          return Match{&r, static_cast<int>(i), *s};
        }
      }
    }
  }
  return std::nullopt;
}

void Router::go(const QString& requested) {
  if (superseded_) return;
  QString location = parseLocation(requested).location;
  for (int hops = 0;; ++hops) {
    if (hops > config_.redirectLimit) {
      return showError(parseLocation(requested).location, "too many redirects");
    }
    std::optional<Match> m = match(location);
    const RouteState probe = m ? m->state : parseLocation(location);
    if (config_.redirect) {
      // Targets are normalized before comparing, so a rule answering "/login/" at "/login" counts
      // as staying and does not loop.
      if (auto to = config_.redirect(probe); to && parseLocation(*to).location != location) {
        location = parseLocation(*to).location;
        continue;
      }
    }
    if (!m) return showError(location, "no route for " + location);
    if (m->route->redirect) {
      if (auto to = m->route->redirect(m->state); to && parseLocation(*to).location != location) {
        location = parseLocation(*to).location;
        continue;
      }
    }
    if (!m->route->build) return showError(location, "no page for " + location);
    return show(std::move(*m));
  }
}

void Router::show(Match m) {
  root_->popAll();
  const bool sameRoute = m.route == route_ && page_;
  // The same location reuses the page. Another location of the same route, "/chat/1" to "/chat/2"
  // say, reuses it only if the route's keep agrees; otherwise a new page is built.
  const bool keepPage =
      sameRoute && (m.state.location == state_.location || (m.route->keep && m.route->keep(page_, m.state)));
  const bool changed = m.state.location != state_.location;
  state_ = m.state;
  route_ = m.route;
  if (!keepPage) {
    QWidget* page = m.route->build(state_);
    if (m.shell < 0) {
      // The old shell leaves with this setBase(); forgetting it makes the next route of that shell
      // build a new one instead of filling a retired one.
      shellIndex_ = -1;
      shellContent_ = nullptr;
      shell_ = nullptr;
      page_ = page;
      root_->setBase(page);
    } else {
      // Moving between routes of one shell skips this, so the shell stays and only its inner page
      // is replaced.
      if (m.shell != shellIndex_ || !shell_ || !shellContent_) {
        auto* content = new Navigator;
        QWidget* shell = std::get<ShellRouteDef>(config_.routes[m.shell]).build(state_, content);
        shellIndex_ = m.shell;
        shellContent_ = content;
        shell_ = shell;
        root_->setBase(shell);
      }
      page_ = page;
      shellContent_->setBase(page);
    }
  }
  // Emitted last, so a handler that calls go() again starts from a finished navigation.
  if (changed) emit locationChanged(state_.location);
}

void Router::showError(const QString& location, const QString& error) {
  root_->popAll();
  RouteState s = parseLocation(location);
  s.error = error;
  QWidget* page = config_.errorPage ? config_.errorPage(s) : new QLabel(error);
  const bool changed = s.location != state_.location;
  state_ = s;
  // With no route held, the next go() cannot keep the error page, even for the same location.
  route_ = nullptr;
  shellIndex_ = -1;
  shell_ = nullptr;
  shellContent_ = nullptr;
  page_ = page;
  root_->setBase(page);
  if (changed) emit locationChanged(state_.location);
}

void Router::push(QWidget* page, Navigator::OnClosed onClosed) { root_->push(page, std::move(onClosed)); }

bool Router::canPop() const { return root_ && root_->canPop(); }

void Router::pop(const QVariant& result) {
  if (root_) root_->pop(result);
}

}  // namespace orbilune::app::core
