/*
 * Builds the frame around the app's pages, with a sidebar of tiles, a top bar and the content
 * navigator, and keeps it in step with the current location. Pure functions map a location to a
 * tile index, a title and whether a back button is due, and setLocation applies the three to the
 * widgets. Control runs the other way on a click: a tile or the back button only calls
 * navigation_, and the selection and title stay as they are until setLocation gets the new
 * location. SidebarTab paints itself and fades between looks as its selected and hovered states
 * change.
 */
#include "app/screens/orbilune_shell.h"

#include <QEnterEvent>
#include <QFrame>
#include <QHBoxLayout>
#include <QHelpEvent>
#include <QLabel>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QPushButton>
#include <QScrollArea>
#include <QToolTip>
#include <QVBoxLayout>
#include <QVariantAnimation>

#include "app/core/app_theme.h"
#include "app/navigation/navigator.h"
#include "app/screens/quick_search.h"
#include "app/screens/shell_notices.h"
#include "app/screens/shell_workspace_status.h"
#include "app/widgets/accessible_control.h"
#include "app/widgets/icons.h"
#include "app/widgets/zo_marks.h"

namespace orbilune::app::screens {

namespace {

QColor withAlpha(QColor c, qreal a) {
  c.setAlphaF(a);
  return c;
}

// Mixes all four channels, alpha included, so a transparent colour fades in: t = 0 gives a, t = 1
// gives b. t has to stay within 0 and 1, as an easing curve that overshoots could push alpha out
// of its valid range.
QColor lerp(const QColor& a, const QColor& b, qreal t) {
  return QColor::fromRgbF(a.redF() + (b.redF() - a.redF()) * t, a.greenF() + (b.greenF() - a.greenF()) * t,
                          a.blueF() + (b.blueF() - a.blueF()) * t, a.alphaF() + (b.alphaF() - a.alphaF()) * t);
}

bool startsWithAny(const QString& path, std::initializer_list<const char*> prefixes) {
  for (const char* p : prefixes) {
    if (path.startsWith(QLatin1String(p))) return true;
  }
  return false;
}

const QColor kNearWhite{0xF1, 0xF5, 0xF9};
const QColor kHoverGrey{0x27, 0x27, 0x2A};

QFrame* divider(bool vertical) {
  auto* line = new QFrame;
  line->setStyleSheet(QStringLiteral("background: %1;").arg(core::AppColors::border.name()));
  if (vertical) {
    line->setFixedWidth(1);
  } else {
    line->setFixedHeight(1);
  }
  return line;
}

}  // namespace

// The position in this table is the tab number that detectShellTab returns and navigateToTab looks
// up, so moving an entry means changing the numbers there too. Three entries share the path
// "/social-ops" and differ only in their view parameter.
const std::array<ShellTab, 9>& shellTabs() {
  // The icon font has one style: the outline and filled pictures are the same glyph.
  static const std::array<ShellTab, 9> tabs{{
      {"campaign", "campaign", "运营台", "/social-ops"},
      {"track_changes", "track_changes", "热点", "/social-ops?view=trends"},
      {"verified_user", "verified_user", "托管", "/account-trusteeship"},
      {"fact_check", "fact_check", "发布", "/content-assets"},
      {"movie_creation", "movie_creation", "视频", "/video-tasks"},
      {"rate_review", "rate_review", "审核", "/leads"},
      {"insights", "insights", "数据", "/social-ops?view=data"},
      {"smart_toy", "smart_toy", "Agent", "/agents"},
      {"tune", "tune", "配置", "/settings"},
  }};
  return tabs;
}

int detectShellTab(const QString& location) {
  const core::RouteState s = core::parseLocation(location);
  const QString& path = s.path;
  // Paths alone cannot tell the three console tiles apart, so the view decides:
  // "/social-ops?view=data" gives 6, and a missing or unknown view gives 0.
  if (path == QLatin1String("/") || path.startsWith(QLatin1String("/social-ops"))) {
    const QString view = s.queryParam(QStringLiteral("view")).value_or(QString());
    if (view == QLatin1String("trends")) return 1;
    if (view == QLatin1String("data")) return 6;
    return 0;
  }
  if (path.startsWith(QLatin1String("/account-trusteeship"))) return 2;
  // These are prefix tests, so deeper pages keep their tile lit: "/content-plans/7" gives 3.
  if (startsWithAny(path, {"/content-assets", "/content-plans"})) return 3;
  if (path.startsWith(QLatin1String("/video-tasks"))) return 4;
  if (path.startsWith(QLatin1String("/leads"))) return 5;
  if (startsWithAny(path, {"/agents", "/market", "/soul-market"})) return 7;
  if (startsWithAny(path, {"/settings", "/billing", "/brands", "/model-gateway", "/connector", "/playbooks",
                           "/delivery-report"})) {
    return 8;
  }
  // A path that matches nothing lights the first tile, so some tile is always selected.
  return 0;
}

QString shellPageTitle(const QString& location) {
  if (location == QLatin1String("/") || location.startsWith(QLatin1String("/social-ops"))) {
    const QString view = core::parseLocation(location).queryParam(QStringLiteral("view")).value_or(QString());
    if (view == QLatin1String("trends")) return QStringLiteral("热点总控");
    if (view == QLatin1String("data")) return QStringLiteral("数据台");
    return QStringLiteral("任务指挥台");
  }
  static const std::array<std::pair<const char*, const char*>, 10> titles{{
      {"/account-trusteeship", "账号托管配置"},
      {"/content-assets", "内容与发布"},
      {"/content-plans", "内容与发布"},
      {"/video-tasks", "视频任务审核"},
      {"/leads", "待发布内容审核"},
      {"/agents", "Agent 配置"},
      {"/market", "技能市场"},
      {"/soul-market", "灵魂市场"},
      {"/billing", "模型与额度"},
      {"/settings", "配置中心"},
  }};
  // The first matching prefix wins, so a longer prefix that begins with a shorter one would have
  // to stand before it. A location in no entry, such as "/brands", gets the product name.
  for (const auto& [prefix, title] : titles) {
    if (location.startsWith(QLatin1String(prefix))) return QString::fromUtf8(title);
  }
  return QStringLiteral("OrbiLune");
}

// Compares the exact path, not a prefix: "/leads" is a root without the button, while "/leads/42"
// shows it. The query plays no part, so switching the console's view does not bring the button up.
bool shellShowsBackButton(const QString& location) {
  const QString path = core::parseLocation(location).path;
  static const QStringList roots{"/social-ops", "/account-trusteeship", "/", "/video-tasks", "/leads",
                                 "/agents",     "/market",              "/soul-market", "/billing", "/settings"};
  return !roots.contains(path);
}

SidebarTab::SidebarTab(const ShellTab& tab, QWidget* parent)
    : QWidget(parent), tab_(tab), animation_(new QVariantAnimation(this)) {
  setObjectName(QStringLiteral("sidebarTab"));
  setFixedSize(68, 60);
  setCursor(Qt::PointingHandCursor);
  setToolTip(tab.label);
  // The callbacks read onTap, tab_ and selected_ when they are called, so onTap may be assigned
  // after construction, as the shell does.
  widgets::makeAccessible(this, widgets::ControlAccess{.role = QAccessible::PageTab,
                                                       .press = [this] { if (onTap) onTap(); },
                                                       .name = [this] { return tab_.label; },
                                                       .checked = [this] { return selected_; }});
  // Starting with both looks at the target makes the first paint final, without a fade from empty
  // colours.
  shown_ = from_ = target();
  animation_->setDuration(250);
  // The animation carries only the progress from 0 to 1; the colours are mixed in the handler
  // below.
  animation_->setStartValue(0.0);
  animation_->setEndValue(1.0);
  animation_->setEasingCurve(QEasingCurve::OutCubic);
  connect(animation_, &QVariantAnimation::valueChanged, this, [this](const QVariant& v) {
    const qreal t = v.toReal();
    // The target is read afresh on each tick, so it always reflects the present selected and
    // hovered states.
    const Look to = target();
    shown_ = Look{lerp(from_.background, to.background, t), lerp(from_.border, to.border, t),
                  lerp(from_.foreground, to.foreground, t)};
    update();
  });
}

SidebarTab::Look SidebarTab::target() const {
  // Selection is tested before hover, so a selected tile looks the same under the pointer.
  if (selected_) {
    return {withAlpha(core::AppColors::primaryBlue, 0.15), withAlpha(core::AppColors::accentViolet, 0.30),
            core::AppColors::accentViolet};
  }
  if (hovered_) return {kHoverGrey, withAlpha(kHoverGrey, 0), kNearWhite};
  // The invisible colours are the hover grey with alpha 0, so a fade changes opacity and does not
  // pass through another hue.
  return {withAlpha(kHoverGrey, 0), withAlpha(kHoverGrey, 0), core::AppColors::secondaryText};
}

void SidebarTab::retarget() {
  // Starting from the colours now on screen keeps a change in mid-fade from jumping. This has to
  // come before start, whose first tick already mixes from from_.
  from_ = shown_;
  // Calling start on a running animation does nothing, so it is stopped first to begin again at 0.
  animation_->stop();
  animation_->start();
}

void SidebarTab::setSelected(bool selected) {
  // setLocation calls this on every tile; the early return leaves the unchanged ones without an
  // animation or an accessibility notice.
  if (selected == selected_) return;
  // Stored before the notice, because the accessible checked callback reads selected_.
  selected_ = selected;
  widgets::notifyStateChanged(this);
  retarget();
}

bool SidebarTab::event(QEvent* e) {
  if (e->type() == QEvent::ToolTip) {
    // Above the tile rather than under the pointer.
    const QPoint above = mapToGlobal(QPoint(0, -34));
    QToolTip::showText(above, tab_.label, this);
    // Marks the event as handled, so QWidget does not place its own tooltip.
    return true;
  }
  return QWidget::event(e);
}

void SidebarTab::enterEvent(QEnterEvent* e) {
  hovered_ = true;
  retarget();
  QWidget::enterEvent(e);
}

void SidebarTab::leaveEvent(QEvent* e) {
  hovered_ = false;
  retarget();
  QWidget::leaveEvent(e);
}

void SidebarTab::mouseReleaseEvent(QMouseEvent* e) {
  // Acts on release inside the tile, so dragging off before letting go cancels the click. onTap
  // may be empty and is tested before the call.
  if (e->button() == Qt::LeftButton && rect().contains(e->position().toPoint()) && onTap) onTap();
}

void SidebarTab::paintEvent(QPaintEvent*) {
  QPainter p(this);
  p.setRenderHint(QPainter::Antialiasing);
  QPainterPath tile;
  // The half-pixel inset puts the 1 px border line on whole pixels and keeps it from being cut at
  // the widget's edge.
  tile.addRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), 14, 14);
  p.fillPath(tile, shown_.background);
  if (shown_.border.alpha() > 0) {
    p.setPen(QPen(shown_.border, 1));
    p.drawPath(tile);
  }
  // Icon 22 px, 6 px above the label.
  const QFont font = core::appFont(11, selected_ ? 600 : 400);
  const int labelHeight = QFontMetrics(font).height();
  // Centres icon, gap and label as one block: with a label 16 px high, top is (60 - 22 - 6 - 16) /
  // 2 = 8 and the text starts at 36.
  const int top = (height() - 22 - 6 - labelHeight) / 2;
  // The glyph and the font weight switch at once with selected_, while the colour follows the
  // fade.
  widgets::paintIcon(p, QRectF(0, top, width(), 22), selected_ ? tab_.selectedIcon : tab_.icon, shown_.foreground, 22);
  p.setPen(shown_.foreground);
  p.setFont(font);
  p.drawText(QRectF(0, top + 28, width(), labelHeight), Qt::AlignHCenter | Qt::AlignTop, tab_.label);
}

// Builds the sidebar, the top bar and the content column, then calls setLocation as its last step,
// since that writes to the tiles, title and back button made here. Adding content to the layout
// makes it a child in this widget tree, which then deletes it with the shell.
OrbiluneShell::OrbiluneShell(core::AppProviders& providers, navigation::PageNavigation navigation, navigation::Navigator* content,
                             const QString& location, QWidget* parent)
    : QWidget(parent), navigation_(std::move(navigation)), content_(content) {
  setObjectName(QStringLiteral("OrbiluneShell"));
  setAutoFillBackground(true);
  QPalette pal = palette();
  pal.setColor(QPalette::Window, core::AppColors::background);
  setPalette(pal);

  // The sidebar: logo, the nine tiles (scrolling when short), the badge.
  auto* sidebar = new QWidget;
  sidebar->setObjectName(QStringLiteral("shellSidebar"));
  sidebar->setFixedWidth(91);
  auto* side = new QVBoxLayout(sidebar);
  side->setContentsMargins(0, 16, 0, 16);
  side->setSpacing(0);
  side->addWidget(new widgets::ZoLogo(40), 0, Qt::AlignHCenter);
  side->addSpacing(16);
  auto* tiles = new QWidget;
  auto* tileColumn = new QVBoxLayout(tiles);
  tileColumn->setContentsMargins(0, 0, 0, 0);
  tileColumn->setSpacing(0);
  for (int i = 0; i < 9; ++i) {
    auto* tab = new SidebarTab(shellTabs()[static_cast<size_t>(i)]);
    // i is captured by value; a reference would outlive the loop variable.
    tab->onTap = [this, i] { navigateToTab(i); };
    tabs_[static_cast<size_t>(i)] = tab;
    // With 4 px on either side each tile takes 68 px, so the nine need 612 px; with less height
    // the area scrolls.
    tileColumn->addSpacing(4);
    tileColumn->addWidget(tab, 0, Qt::AlignHCenter);
    tileColumn->addSpacing(4);
  }
  // Takes up spare height so that the tiles stay at the top in a tall window.
  tileColumn->addStretch();
  auto* tileScroll = new QScrollArea;
  tileScroll->setFrameShape(QFrame::NoFrame);
  // Lets the tile column grow to the width of the scroll area, which the horizontal centring
  // relies on.
  tileScroll->setWidgetResizable(true);
  tileScroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  tileScroll->setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
  tileScroll->setStyleSheet(QStringLiteral("QScrollArea, QScrollArea > QWidget > QWidget { background: transparent; }"));
  tileScroll->setWidget(tiles);
  side->addWidget(tileScroll, 1);
  auto* badge = new QLabel(QStringLiteral("交付"));
  badge->setObjectName(QStringLiteral("versionBadge"));
  badge->setFont(core::appFont(11, 600));
  // The tints are written with HexArgb because the plain name() drops alpha and would give solid
  // colours.
  badge->setStyleSheet(QStringLiteral("QLabel#versionBadge { color: %1; background: %2; border: 1px solid %3; "
                                      "border-radius: 9px; padding: 2px 8px; }")
                           .arg(core::AppColors::primaryBlue.name(),
                                withAlpha(core::AppColors::primaryBlue, 0.12).name(QColor::HexArgb),
                                withAlpha(core::AppColors::primaryBlue, 0.35).name(QColor::HexArgb)));
  side->addWidget(badge, 0, Qt::AlignHCenter);

  // The top bar.
  auto* topBar = new QWidget;
  topBar->setObjectName(QStringLiteral("shellTopBar"));
  topBar->setFixedHeight(55);
  auto* bar = new QHBoxLayout(topBar);
  bar->setContentsMargins(24, 0, 24, 0);
  bar->setSpacing(0);
  back_ = new QPushButton(widgets::makeIcon(QStringLiteral("arrow_back"), core::AppColors::primaryBlue, 16),
                          QStringLiteral("返回"));
  back_->setObjectName(QStringLiteral("backButton"));
  back_->setCursor(Qt::PointingHandCursor);
  back_->setStyleSheet(QStringLiteral("QPushButton#backButton { color: %1; border: 1px solid %2; border-radius: 8px; "
                                      "padding: 4px 10px; background: transparent; }"
                                      "QPushButton#backButton:hover { background: %3; }")
                           .arg(core::AppColors::primaryBlue.name(),
                                withAlpha(core::AppColors::primaryBlue, 0.45).name(QColor::HexArgb),
                                withAlpha(core::AppColors::primaryBlue, 0.10).name(QColor::HexArgb)));
  connect(back_, &QPushButton::clicked, this, &OrbiluneShell::goBack);
  bar->addWidget(back_);
  // The gap is a widget, not layout spacing, so that setLocation can hide it with the button and
  // the title moves to the left margin.
  backGap_ = new QWidget;
  backGap_->setFixedWidth(16);
  bar->addWidget(backGap_);
  title_ = new QLabel;
  title_->setObjectName(QStringLiteral("shellTitle"));
  title_->setFont(core::appFont(20, 600));
  title_->setStyleSheet(QStringLiteral("color: %1; background: transparent;").arg(core::AppColors::primaryText.name()));
  bar->addWidget(title_);
  bar->addSpacing(16);
  bar->addWidget(new PrimaryDeliveryAction(providers, [this](const QString& to) { navigation_.go(to); }));
  bar->addStretch(1);
  // Wraps each top bar item in a named widget with no margins, so it can be found by object name
  // without changing the layout.
  auto slot = [](const char* name) {
    auto* w = new QWidget;
    w->setObjectName(QString::fromLatin1(name));
    auto* l = new QHBoxLayout(w);
    l->setContentsMargins(0, 0, 0, 0);
    return w;
  };
  searchSlot_ = slot("quickSearchSlot");
  noticesSlot_ = slot("noticesSlot");
  userSlot_ = slot("userMenuSlot");
  // Captures this, which holds because the widgets given a copy are children of the shell.
  auto go = [this](const QString& to) { navigation_.go(to); };
  searchSlot_->layout()->addWidget(new QuickSearch(providers, go));
  noticesSlot_->layout()->addWidget(new NotificationButton(providers, go));
  userSlot_->layout()->addWidget(new UserAvatar(providers, go));
  bar->addWidget(searchSlot_);
  bar->addSpacing(16);
  bar->addWidget(noticesSlot_);
  bar->addSpacing(12);
  bar->addWidget(userSlot_);

  auto* main = new QWidget;
  auto* mainColumn = new QVBoxLayout(main);
  mainColumn->setContentsMargins(0, 0, 0, 0);
  mainColumn->setSpacing(0);
  mainColumn->addWidget(topBar);
  mainColumn->addWidget(divider(false));
  // The stretch gives the content all the height left after the 55 px bar and the 1 px line.
  mainColumn->addWidget(content_, 1);

  auto* row = new QHBoxLayout(this);
  row->setContentsMargins(0, 0, 0, 0);
  row->setSpacing(0);
  row->addWidget(sidebar);
  row->addWidget(divider(true));
  row->addWidget(main, 1);
  setLocation(location);
}

// The only place where currentTab_ changes. "/social-ops?view=trends" selects tile 1, sets the
// title 热点总控 and hides the back button; "/leads/42" selects tile 5 and shows it.
void OrbiluneShell::setLocation(const QString& location) {
  location_ = location;
  currentTab_ = detectShellTab(location);
  for (int i = 0; i < 9; ++i) tabs_[static_cast<size_t>(i)]->setSelected(i == currentTab_);
  title_->setText(shellPageTitle(location));
  const bool back = shellShowsBackButton(location);
  back_->setVisible(back);
  backGap_->setVisible(back);
}

QString OrbiluneShell::title() const { return title_->text(); }

// Asks for visibility relative to the shell, so the answer is right even while the shell itself is
// not on screen; isVisible would then be false.
bool OrbiluneShell::backButtonShown() const { return back_->isVisibleTo(this); }

void OrbiluneShell::navigateToTab(int index) {
  // A click on the current tile does not navigate again. index is not checked further and has to
  // lie between 0 and 8.
  if (index == currentTab_) return;
  navigation_.go(shellTabs()[static_cast<size_t>(index)].route);
}

void OrbiluneShell::goBack() {
  // A page opened directly may have nothing beneath it to return to; the fixed route then gives
  // the button somewhere to go.
  if (navigation_.canPop()) {
    navigation_.pop({});
  } else {
    navigation_.go(QStringLiteral("/dashboard"));
  }
}

}  // namespace orbilune::app::screens
