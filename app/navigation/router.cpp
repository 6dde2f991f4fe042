/*
 * Turns a requested location into a shown page: the engine resolves it to a row, defs_ leads from
 * the row to its route definition, and show() or showError() puts the page into the root navigator
 * or a shell's inner one. Both close the pushed pages first, and both emit locationChanged last,
 * when the state and page pointers already agree.
 */
#include "app/navigation/router.h"

#include <QLabel>
#include <QWidget>

#include "app/core/guard.h"

namespace orbilune::app::navigation {

namespace {

using core::setAttached;

// The engine's rows in the order of declaration, shell routes flattened
// with their shell's index as the group.
std::vector<core::RoutePattern> patternsOf(const RouterConfig& config, std::vector<const RouteDef*>& defs) {
  // defs receives pointers into config.routes, so config must be the router's own member and its
  // routes must not change afterwards.
  std::vector<core::RoutePattern> patterns;
  const auto add = [&](const RouteDef& r, int group) {
    patterns.push_back({.path = r.path, .name = r.name, .redirect = r.redirect, .showsPage = bool(r.build), .group = group});
    defs.push_back(&r);
  };
  for (size_t i = 0; i < config.routes.size(); ++i) {
    if (const auto* r = std::get_if<RouteDef>(&config.routes[i])) {
      add(*r, -1);
    } else {
      // With three top-level routes ahead of a shell, the shell's index is 3: its first inner
      // route becomes row 3 and its second row 4, both with group 3.
      for (const RouteDef& inner : std::get<ShellRouteDef>(config.routes[i]).routes) add(inner, static_cast<int>(i));
    }
  }
  return patterns;
}

}  // namespace

Router::Router(RouterConfig config, QObject* parent)
    : QObject(parent),
      config_(std::move(config)),
      engine_(patternsOf(config_, defs_), config_.redirect, config_.redirectLimit),
      root_(new Navigator) {
  go(config_.initialLocation);
}

Router::~Router() {
  if (root_) {
    setAttached(root_, false);
    root_->hide();
    root_->deleteLater();
  }
}

void Router::go(const QString& requested) {
  if (superseded_) return;
  core::RouteResolution to = engine_.resolve(requested);
  if (to.isError()) return showError(to.state);
  show(std::move(to));
}

std::optional<QString> Router::previousLocation(const core::LocationAccept& accept) const {
  return history_.previous(state_.location, accept);
}

void Router::show(core::RouteResolution to) {
  root_->popAll();
  const RouteDef& route = *defs_[static_cast<size_t>(to.row)];
  // page_ turns null when its widget is deleted elsewhere, and then even the same location builds
  // a page again.
  const bool sameRoute = to.row == row_ && page_;
  const bool keepPage =
      sameRoute && (to.state.location == state_.location || (route.keep && route.keep(page_, to.state)));
  // Compared before state_ is overwritten below; afterwards the two would always be equal.
  const bool changed = to.state.location != state_.location;
  state_ = std::move(to.state);
  row_ = to.row;
  if (!keepPage) {
    QWidget* page = route.build(state_);
    if (to.group < 0) {
      shellIndex_ = -1;
      shellContent_ = nullptr;
      shell_ = nullptr;
      page_ = page;
      root_->setBase(page);
    } else {
      // The shell is reused only within the same group and while both it and its inner navigator
      // are alive.
      if (to.group != shellIndex_ || !shell_ || !shellContent_) {
        auto* content = new Navigator;
        QWidget* shell = std::get<ShellRouteDef>(config_.routes[static_cast<size_t>(to.group)]).build(state_, content);
        shellIndex_ = to.group;
        shellContent_ = content;
        shell_ = shell;
        root_->setBase(shell);
      }
      page_ = page;
      shellContent_->setBase(page);
    }
  }
  if (changed) {
    // Only this path records, so error pages stay out of the history, and so does going again to
    // the location already shown.
    history_.record(state_);
    emit locationChanged(state_.location);
  }
}

void Router::showError(const RouteState& error) {
  root_->popAll();
  QWidget* page = config_.errorPage ? config_.errorPage(error) : new QLabel(error.error);
  const bool changed = error.location != state_.location;
  state_ = error;
  // No row matches -1, so the next successful go() builds its page afresh.
  row_ = -1;
  shellIndex_ = -1;
  shell_ = nullptr;
  shellContent_ = nullptr;
  page_ = page;
  root_->setBase(page);
  if (changed) emit locationChanged(state_.location);
}

void Router::push(QWidget* page, Navigator::OnClosed onClosed) {
  if (root_) root_->push(page, std::move(onClosed));
}

bool Router::canPop() const { return root_ && root_->canPop(); }

void Router::pop(const QVariant& result) {
  if (root_) root_->pop(result);
}

bool Router::close(QWidget* page, const QVariant& result) { return root_ && root_->close(page, result); }

}  // namespace orbilune::app::navigation
