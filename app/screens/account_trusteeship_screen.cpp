/*
 * Builds the whole page once, in the screen's constructor, from small tables of literals that
 * stand next to the functions that draw them. Each card or panel function returns a widget without
 * a parent, and the layout it is then added to brings it under the page, which owns it from there.
 * The two side columns go through scrollingColumn, while the middle one takes the spare width. The
 * figures are separate strings with no common source: the 10 healthy accounts stand both in
 * summaryCard and in the tag of accountsPanel, so a change has to be made in both.
 */
#include "app/screens/account_trusteeship_screen.h"

#include <QBoxLayout>
#include <QGridLayout>
#include <QLabel>
#include <QPainter>
#include <QScrollArea>

#include "app/screens/command_centre_controls.h"
#include "app/widgets/accessible_control.h"
#include "app/widgets/page_load.h"

namespace orbilune::app::screens {

namespace {

using cc::Box;
using cc::BoxStyle;
using cc::column;
using cc::elided;
using cc::label;
using cc::Panel;
using cc::row;
using cc::scrolling;
using cc::Tag;
namespace tone = cc::tone;

using Page = AccountTrusteeshipScreen;

// A column of panels that scrolls when the window is too short for it.
QScrollArea* scrollingColumn(const char* name, int width, std::initializer_list<QWidget*> panels) {
  auto* content = new QWidget;
  auto* c = column(content, 0, Page::kGap);
  for (QWidget* p : panels) c->addWidget(p);
  // Takes up the spare height, so the panels keep their own heights and stay at the top when the
  // window is taller than they need.
  c->addStretch(1);
  QScrollArea* area = scrolling(content);
  // Object names are plain ASCII, so Latin-1 is enough for them. The shown text is Chinese and has
  // to go through fromUtf8 or QStringLiteral instead.
  area->setObjectName(QString::fromLatin1(name));
  area->setFixedWidth(width);
  return area;
}

// --- the left column -------------------------------------------------------------------

QWidget* boundaryCard() {
  auto* card = new Panel(18);
  card->setObjectName(QStringLiteral("trustBoundaryCard"));
  card->content()->addWidget(new cc::Eyebrow(QStringLiteral("托管边界")));
  card->content()->addWidget(label(QStringLiteral("公开发布与评论回复必须由用户确认。"), 22, 900, tone::light, true));
  card->content()->addWidget(
      label(QStringLiteral("系统负责准备发布包、检查风险、同步数据和生成回复建议；所有对外动作保留确认记录。"), 13, 400,
            tone::secondary, true));
  return card;
}

// A line of the overview card. The strings are raw UTF-8 and must be decoded with fromUtf8 before
// they are shown or measured.
struct Summary {
  const char* name;
  const char* value;
  QColor tone;
};

// A tile: the name (grey) over the value (bold).
QWidget* figureTile(const QString& name, const QString& value, int size, const QColor& colour, const QString& valueName) {
  auto* tile = new Box(BoxStyle::tile());
  auto* c = column(tile, 13, 4);
  c->addWidget(label(name, 12, 400, tone::secondary));
  QLabel* shown = label(value, size, 800, colour);
  // The caller names the value label, and tiles of one card share that name, so a search for it
  // finds the values as a group in the order they were added.
  shown->setObjectName(valueName);
  c->addWidget(shown);
  return tile;
}

QWidget* summaryCard() {
  auto* card = new Panel(18);
  card->setObjectName(QStringLiteral("trustSummaryCard"));
  card->content()->setSpacing(10);
  card->content()->addWidget(cc::sectionTitle(QStringLiteral("托管概览")));
  const Summary rows[] = {{"已托管账号", "12", tone::light},
                          {"健康账号", "10", tone::green},
                          {"待重新授权", "2", tone::amber},
                          {"公开动作策略", "人工确认", tone::cyan}};
  for (const Summary& s : rows) {
    // Decoded before the size is chosen, because the limit counts the characters of a QString: the
    // last value is 4 characters long but 12 bytes in UTF-8.
    const QString value = QString::fromUtf8(s.value);
    // "12" has 2 characters, below kLongValue, and is set at 25; "人工确认" has 4, reaches the limit
    // and is set at 20, so that it fits the same narrow tile.
    card->content()->addWidget(figureTile(QString::fromUtf8(s.name), value, Page::summaryValueSize(value), s.tone,
                                          QStringLiteral("trustSummaryValue")));
  }
  return card;
}

// --- the middle column -----------------------------------------------------------------

QWidget* heroPanel() {
  // The percentage and the note under it are literals, not worked out from the health values in
  // accountsPanel; editing a row there leaves them as they are.
  QWidget* pod = cc::statusPod(250, QStringLiteral("账号健康均值"), QStringLiteral("92%"),
                               QStringLiteral("2 个账号建议本周刷新授权"));
  pod->setObjectName(QStringLiteral("trustHealthPod"));
  Panel* hero = cc::heroPanel(
      20, Page::kHeroHeight,
      {.eyebrow = QStringLiteral("账号托管配置 V1"),
       .headline = QStringLiteral("把平台账号、授权能力和风控边界放在一个可审计的配置页。"),
       .headlineSize = 20,
       .line = QStringLiteral("配置页只回答三件事：哪些账号已接入、系统能替你做什么、哪些动作必须由你确认。")},
      pod);
  hero->setObjectName(QStringLiteral("trustHeroPanel"));
  return hero;
}

// health is a fraction of 1, so 0.96 stands for 96%. The one tone colours both the status tag and
// the bar, which keeps the two in agreement.
struct Account {
  const char* name;
  const char* detail;
  const char* status;
  qreal health;
  QColor tone;
};

QWidget* accountRow(const Account& a) {
  auto* tile = new Box(BoxStyle::tile());
  tile->setObjectName(QStringLiteral("trustAccountRow"));
  auto* c = column(tile, 14, 10);
  auto* top = row(12);
  auto* texts = new QVBoxLayout;
  texts->setSpacing(4);
  texts->addWidget(elided(QString::fromUtf8(a.name), 14, 700, tone::light));
  texts->addWidget(elided(QString::fromUtf8(a.detail), 12, 400, tone::secondary));
  // The texts get the stretch, so the tag keeps its natural width at the right edge.
  top->addLayout(texts, 1);
  // Aligned to the top to sit level with the name; without an alignment the layout could stretch
  // the tag over the height of both text lines.
  top->addWidget(new Tag(QString::fromUtf8(a.status), a.tone), 0, Qt::AlignTop);
  c->addLayout(top);
  c->addWidget(new cc::ProgressBar(a.health, a.tone));
  return tile;
}

// Goes into the account list as its last row instead of below the panel, so it shares the list's
// space and takes no height from the page itself.
QWidget* auditStrip() {
  auto* strip = new cc::Tint(cc::withAlpha(tone::cyan, 18), cc::withAlpha(tone::cyan, 46));
  strip->setObjectName(QStringLiteral("trustAuditStrip"));
  auto* c = column(strip, 14, 6);
  c->addWidget(label(QStringLiteral("最近审计：小红书账号刷新授权"), 13, 700, tone::light, true));
  c->addWidget(label(QStringLiteral("授权能力：发布包、数据录入、评论导入；公开动作仍需人工确认。"), 12, 400,
                     tone::secondary, true));
  c->addWidget(label(QStringLiteral("策略变更：关闭自动公开发布。任何平台发布与评论回复都不会自动对外执行。"), 12, 400,
                     tone::secondary, true));
  return strip;
}

QWidget* accountsPanel() {
  auto* panel = new cc::ListPanel(new cc::PanelHeader(QStringLiteral("平台账号"), QStringLiteral("平台、账号组、授权状态、健康度"),
                                                      new Tag(QStringLiteral("10 健康"), tone::green)),
                                  cc::ListPanel::Rows::scrolling);
  panel->setObjectName(QStringLiteral("trustPlatformAccountsPanel"));
  // The order here is the order on screen. Status and tone are set side by side by hand, so a new
  // status needs a fitting colour in the same entry.
  const Account accounts[] = {
      {"小红书 / Velmora增长号", "账号组：内容交付组 · 发布模式：手动发布包", "已授权", 0.96, tone::green},
      {"抖音 / OrbiLune 官方", "账号组：品牌号 · 发布模式：API 提交前确认", "已授权", 0.91, tone::green},
      {"快手 / 本地服务案例号", "账号组：案例号 · 发布模式：发布包兜底", "需刷新", 0.68, tone::amber},
      {"微博 / OrbiLune Velmora", "账号组：品牌声量 · 发布模式：仅生成建议", "只读", 0.82, tone::blue}};
  for (const Account& a : accounts) panel->addRow(accountRow(a));
  panel->addRow(auditStrip());
  return panel;
}

QWidget* accountMain() {
  auto* main = new QWidget;
  main->setObjectName(QStringLiteral("trustAccountMain"));
  auto* c = column(main, 0, Page::kGap);
  c->addWidget(heroPanel());
  // The hero is given its height, and the accounts take what is left below it.
  c->addWidget(accountsPanel(), 1);
  return main;
}

// --- the right column ------------------------------------------------------------------

// A panel of the right column: its header (no tag) over rows as tall as
// they are.
cc::ListPanel* listPanel(const char* name, const QString& title, const QString& subtitle, int spacing) {
  auto* panel = new cc::ListPanel(new cc::PanelHeader(title, subtitle), cc::ListPanel::Rows::fixed, spacing);
  panel->setObjectName(QString::fromLatin1(name));
  return panel;
}

// on is the state that the row's switch paints for as long as the page lives.
struct Policy {
  const char* title;
  const char* detail;
  bool on;
};

QWidget* policyRow(const Policy& policy) {
  auto* tile = new Box(BoxStyle::tile());
  tile->setObjectName(QStringLiteral("trustPolicyRow"));
  auto* r = new QHBoxLayout(tile);
  r->setContentsMargins(14, 12, 14, 12);
  r->setSpacing(12);
  auto* texts = new QVBoxLayout;
  texts->setSpacing(3);
  const QString title = QString::fromUtf8(policy.title);
  texts->addWidget(label(title, 13, 700, tone::light));
  texts->addWidget(label(QString::fromUtf8(policy.detail), 11, 400, tone::secondary, true));
  r->addLayout(texts, 1);
  // The switch draws no text, so it is given the title as its accessible name; otherwise a screen
  // reader would meet a check box with nothing to say what it is for.
  r->addWidget(new FixedSwitch(title, policy.on), 0, Qt::AlignVCenter);
  return tile;
}

// setting is free text and nothing ties it to tone. The table below keeps to green for allowed,
// blue for partly available and amber for needs confirmation.
struct Capability {
  const char* name;
  const char* setting;
  QColor tone;
};

QWidget* capabilityRow(const Capability& capability) {
  auto* line = new cc::Hairlined(cc::Hairlined::Edge::bottom);
  line->setObjectName(QStringLiteral("trustCapabilityRow"));
  auto* r = new QHBoxLayout(line);
  // The 9 px above and below are the whole distance between rows, since capabilityPanel asks for a
  // spacing of 0; that way the hairlines divide the list evenly.
  r->setContentsMargins(0, 9, 0, 9);
  r->addWidget(label(QString::fromUtf8(capability.name), 13, 400, tone::secondary));
  r->addStretch(1);
  r->addWidget(new Tag(QString::fromUtf8(capability.setting), capability.tone));
  return line;
}

QWidget* policyPanel() {
  cc::ListPanel* panel = listPanel("trustPolicyPanel", QStringLiteral("托管策略"), QStringLiteral("公开动作默认人工确认"), 10);
  // Changing a flag here changes what is painted and announced, and nothing else: no code reads
  // these values to allow or block an action.
  const Policy policies[] = {{"自动生成发布包", "选题、正文、封面、标签、检查清单", true},
                             {"公开发布前确认", "任何平台发布都需要用户点击确认", true},
                             {"评论回复前确认", "AI 只生成建议，不自动对外发送", true},
                             {"自动提交公开发布", "高风险能力，当前关闭", false}};
  for (const Policy& p : policies) panel->addRow(policyRow(p));
  return panel;
}

QWidget* capabilityPanel() {
  cc::ListPanel* panel = listPanel("trustCapabilityPanel", QStringLiteral("能力范围"), QStringLiteral("按账号组授权"), 0);
  const Capability capabilities[] = {{"热点追踪", "允许", tone::green}, {"内容生成", "允许", tone::green},
                                     {"数据回收", "允许", tone::green}, {"评论读取", "部分平台", tone::blue},
                                     {"公开发布", "需确认", tone::amber}, {"评论回复", "需确认", tone::amber}};
  for (const Capability& c : capabilities) panel->addRow(capabilityRow(c));
  return panel;
}

QWidget* publishWindowPanel() {
  cc::ListPanel* panel = listPanel("trustPublishWindowPanel", QStringLiteral("发布窗口"), QStringLiteral("默认工作区规则"), 0);
  auto* grid = new QGridLayout;
  grid->setSpacing(10);
  const struct {
    const char* name;
    const char* value;
  } blocks[] = {{"工作日", "10:00-20:00"}, {"周末", "14:00-18:00"}, {"单账号每日", "≤ 4 条"}, {"高风险词", "拦截"}};
  // The bound has to match the number of blocks. They fill two columns row by row: index 1 goes to
  // row 0, column 1, and index 2 to row 1, column 0.
  for (int i = 0; i < 4; ++i) {
    grid->addWidget(figureTile(QString::fromUtf8(blocks[i].name), QString::fromUtf8(blocks[i].value), 15, tone::light,
                               QStringLiteral("trustControlValue")),
                    i / 2, i % 2);
  }
  panel->addRows(grid);
  return panel;
}

}  // namespace

FixedSwitch::FixedSwitch(const QString& name, bool on, QWidget* parent) : QWidget(parent), on_(on) {
  setObjectName(QStringLiteral("trustPolicySwitch"));
  setFixedSize(sizeHint());
  // A switch to a screen reader too, one that says it cannot be changed; no
  // press, so it takes no focus.
  widgets::makeAccessible(this, {.role = QAccessible::CheckBox,
                                 .name = [name] { return name; },
                                 .checked = [this] { return on_; },
                                 .enabled = [] { return false; }});
}

void FixedSwitch::paintEvent(QPaintEvent*) {
  QPainter p(this);
  p.setRenderHint(QPainter::Antialiasing);
  // The inset of half a pixel puts the 1 px outline on pixel centres, which keeps it sharp and
  // inside the widget: 40 by 22 becomes 39 by 21.
  const QRectF r = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
  p.setPen(QPen(on_ ? cc::withAlpha(tone::cyan, 150) : QColor(255, 255, 255, 36), 1));
  p.setBrush(on_ ? cc::withAlpha(tone::cyan, 70) : QColor(255, 255, 255, 12));
  p.drawRoundedRect(r, r.height() / 2, r.height() / 2);
  // The knob keeps 3 px from the outline: 21 - 6 gives a diameter of 15. Its left edge is at 39.5
  // - 3 - 15 = 21.5 when on and at 0.5 + 3 = 3.5 when off.
  const qreal d = r.height() - 6;
  const qreal x = on_ ? r.right() - 3 - d : r.left() + 3;
  // Without this the outline's pen would also ring the knob and make it wider than d.
  p.setPen(Qt::NoPen);
  p.setBrush(on_ ? tone::cyan : tone::faint);
  p.drawEllipse(QRectF(x, r.top() + 3, d, d));
}

AccountTrusteeshipScreen::AccountTrusteeshipScreen(QWidget* parent) : QWidget(parent) {
  setObjectName(QStringLiteral("AccountTrusteeshipScreen"));
  QHBoxLayout* columns = cc::columnsPage(
      this, QStringLiteral("trustPageScroll"),
      {2 * kMargin + kLeftWidth + kRightWidth + 2 * kGap + kMinMiddleWidth, kMinHeight});
  columns->addWidget(scrollingColumn("trustLeftColumn", kLeftWidth, {boundaryCard(), summaryCard()}));
  columns->addWidget(accountMain(), 1);
  columns->addWidget(
      scrollingColumn("trustPolicyColumn", kRightWidth, {policyPanel(), capabilityPanel(), publishWindowPanel()}));
  // Comes last, when the columns are in place; there is no data to wait for, so the page counts as
  // loaded as soon as it is built.
  widgets::PageLoad::markLoaded(this);
}

}  // namespace orbilune::app::screens
