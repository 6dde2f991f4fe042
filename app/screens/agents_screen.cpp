/*
 * Builds the agents page, a fixed-width sidebar with agent and team lists beside a detail pane,
 * and keeps it in step with AgentsController. Input goes to the controller, its changed signal
 * calls render(), and render() compares the new state with the shown copies to rebuild just the
 * parts that differ. The order inside render() matters, because the team filter and the team list
 * both test shownTeams_, which renderTeamList overwrites. The tiles, chips and buttons paint
 * themselves and report presses through callbacks. Replaced widgets are detached at once and
 * deleted later, so a rebuild may start from a press on one of them.
 */
#include "app/screens/agents_screen.h"

#include <QAction>
#include <QComboBox>
#include <QEnterEvent>
#include <QFontDatabase>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QPlainTextEdit>
#include <QPointer>
#include <QPushButton>
#include <QScrollArea>
#include <QSignalBlocker>
#include <QStackedWidget>
#include <QVBoxLayout>

#include "app/core/app_theme.h"
#include "app/providers/service_providers.h"
#include "app/screens/agent_dialogs.h"
#include "app/screens/agent_import_screen.h"
#include "app/screens/agents_controller.h"
#include "app/widgets/accessible_control.h"
#include "app/widgets/flow_layout.h"
#include "app/widgets/icons.h"
#include "app/widgets/labels.h"
#include "app/widgets/page_load.h"
#include "app/widgets/snack_bar.h"

namespace orbilune::app::screens {

using core::AppColors;
using widgets::ZoLook;

namespace {

// Takes the colour by value, so the shared AppColors constants stay as they are.
QColor alpha(QColor c, qreal a) {
  c.setAlphaF(static_cast<float>(a));
  return c;
}

// Alpha 0, for fills and borders that should let the surface behind show through.
const QColor kClear(0, 0, 0, 0);

QFont sized(const QFont& base, int px, bool bold = false) {
  QFont f = base;
  f.setPixelSize(px);
  f.setBold(bold);
  return f;
}

// A violet rounded square with the name's letter and a status dot at its
// lower right.
void paintAvatar(QPainter& p, const QRectF& box, const QString& name, const QColor& dot, const QFont& base) {
  // Sizes follow the box. At 40 px the corner radius is 10, the letter 18 px high and the dot 10
  // px wide; at 62 px they are 15.5, 27 and 15.5. The dot does not shrink below 10 px.
  QPainterPath square;
  square.addRoundedRect(box, box.width() / 4, box.width() / 4);
  p.fillPath(square, AppColors::accentViolet);
  p.setPen(AppColors::white);
  p.setFont(sized(base, static_cast<int>(box.height() * 0.45), true));
  p.drawText(box, Qt::AlignCenter, agentAvatarLetter(name));
  const qreal d = std::max<qreal>(10, box.width() / 4);
  // The dot's rectangle reaches 2 px past the box at the right and bottom, so a caller has to
  // leave room there.
  const QRectF ring(box.right() - d + 2, box.bottom() - d + 2, d, d);
  // The outline has the page's background colour, which cuts a visible gap between the dot and the
  // violet square.
  p.setPen(QPen(AppColors::background, 2));
  p.setBrush(dot);
  p.drawEllipse(ring);
  // The painter is the caller's. Left in place, the dot's brush would fill whatever shape is drawn
  // next.
  p.setBrush(Qt::NoBrush);
}

QLabel* label(const QString& text, int px, const QColor& colour, bool bold = false, QWidget* parent = nullptr) {
  // Starts from the application's default font, not the parent's, so the size and weight given
  // here decide the look. Without a parent, the layout the label is added to supplies one.
  QFont f;
  f.setPixelSize(px);
  f.setBold(bold);
  QLabel* l = widgets::plainLabel(text, f, colour);
  if (parent) l->setParent(parent);
  return l;
}

}  // namespace

namespace agents {

// ---- TabChip

TabChip::TabChip(const QString& label, std::function<void()> onTap, QWidget* parent)
    : ZoControl(16, parent), label_(label) {
  setOnPressed(std::move(onTap));
  // The chip paints its own text, so a screen reader has no child label to find. The closures read
  // label_ and selected_ at the time of asking and stay right after a change of tab.
  widgets::makeAccessible(this, {.role = QAccessible::PageTab,
                                 .press = [this] { press(); },
                                 .name = [this] { return label_; },
                                 .checked = [this] { return selected_; }});
  setFixedSize(sizeHint());
}

void TabChip::setSelected(bool selected) {
  // render() calls this on each state change, typing in the search field included. Returning early
  // saves a repaint and keeps assistive tools from hearing of a change that did not happen.
  if (selected_ == selected) return;
  selected_ = selected;
  refresh();
  widgets::notifyStateChanged(this);
}

QSize TabChip::sizeHint() const {
  // The text is centred when painted, so the extra 32 px end up as roughly 16 on each side.
  return {fontMetrics().horizontalAdvance(label_) + 32, 32};
}

ZoLook TabChip::lookFor() const {
  ZoLook look;
  // The border is 1 px wide in each state and merely turns transparent at rest, so selecting or
  // hovering changes its colour and not its width.
  look.borderWidth = 1;
  if (selected_) {
    look.background = alpha(AppColors::primaryBlue, 0.15);
    look.border = AppColors::primaryBlue;
    look.foreground = AppColors::primaryBlue;
  } else {
    look.background = hovered_ ? AppColors::raisedSurface : kClear;
    look.border = hovered_ ? alpha(AppColors::primaryBlue, 0.5) : kClear;
    look.foreground = AppColors::secondaryText;
  }
  return look;
}

void TabChip::paintContent(QPainter& p, const QRectF& box, const ZoLook& look) {
  p.setPen(look.foreground);
  p.setFont(sized(font(), 13, selected_));
  p.drawText(box, Qt::AlignCenter, label_);
}

// ---- IconActionBtn

IconActionBtn::IconActionBtn(const QString& icon, const QString& tooltip, std::function<void()> onTap,
                             QWidget* parent)
    : QWidget(parent), icon_(icon), onTap_(std::move(onTap)) {
  setToolTip(tooltip);
  setFixedSize(32, 32);
  setAttribute(Qt::WA_Hover);
  setCursor(Qt::PointingHandCursor);
  // The mouse and assistive tools both end in press(), so the two ways of triggering the button
  // cannot drift apart.
  widgets::makeAccessible(this, {.role = QAccessible::Button, .press = [this] { press(); }});
}

QColor IconActionBtn::iconColor() const { return hovered_ ? AppColors::primaryBlue : AppColors::secondaryText; }

void IconActionBtn::press() {
  // An empty std::function throws when called, so a button made without an action does nothing
  // instead.
  if (onTap_) onTap_();
}

void IconActionBtn::paintEvent(QPaintEvent*) {
  QPainter p(this);
  p.setRenderHint(QPainter::Antialiasing);
  if (hovered_) {
    QPainterPath path;
    path.addRoundedRect(QRectF(rect()), 8, 8);
    p.fillPath(path, AppColors::border);
  }
  widgets::paintIcon(p, QRectF(rect()), icon_, iconColor(), 18);
  if (hasFocus()) {
    p.setPen(QPen(AppColors::primaryBlue, 2));
    // A 2 px pen is centred on its path. Moving the path in by 1 px keeps the whole ring inside
    // the widget, where it is not clipped.
    p.drawRoundedRect(QRectF(rect()).adjusted(1, 1, -1, -1), 7, 7);
  }
}

void IconActionBtn::enterEvent(QEnterEvent* event) {
  hovered_ = true;
  update();
  QWidget::enterEvent(event);
}

void IconActionBtn::leaveEvent(QEvent* event) {
  hovered_ = false;
  update();
  QWidget::leaveEvent(event);
}

void IconActionBtn::mouseReleaseEvent(QMouseEvent* event) {
  // Acts on release, and just for the left button with the pointer still inside, so a press can be
  // called off by dragging away.
  if (event->button() == Qt::LeftButton && rect().contains(event->position().toPoint())) press();
  QWidget::mouseReleaseEvent(event);
}

// ---- AgentTile

AgentTile::AgentTile(const models::Agent& agent, bool selected, std::function<void()> onTap, QWidget* parent)
    : ZoControl(10, parent), agent_(agent), selected_(selected) {
  setOnPressed(std::move(onTap));
  setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
  // The height is fixed once from the agent's team. A changed agent gets a new tile from
  // renderAgentList, so the height need not follow later changes.
  setFixedHeight(sizeHint().height());
  refresh();
}

QString AgentTile::subtitle() const {
  return agent_.roleDescription.isEmpty() ? QStringLiteral("AI 助手") : agent_.roleDescription;
}

// Empty for an agent without a team, which makes paintContent leave out the pill. sizeHint() tests
// the same field, and the two must agree or the pill would fall outside the tile.
QString AgentTile::badge() const { return agent_.teamId.isEmpty() ? QString() : teamDisplayName(agent_.teamId); }

// Without a team the height is the 40 px avatar with 11 px above and below, 62 in all. With one,
// the pill spans 55 to 73, and 82 leaves 9 px under it.
QSize AgentTile::sizeHint() const { return {240, agent_.teamId.isEmpty() ? 62 : 82}; }

ZoLook AgentTile::lookFor() const {
  ZoLook look;
  look.background = selected_ ? alpha(AppColors::primaryBlue, 0.12) : hovered_ ? AppColors::raisedSurface : kClear;
  look.foreground = selected_ ? AppColors::primaryBlue : AppColors::primaryText;
  return look;
}

void AgentTile::paintContent(QPainter& p, const QRectF& box, const ZoLook& look) {
  if (selected_) {
    QPainterPath bar;
    // A 3 px bar at the left edge, 8 px short of the top and bottom, marks the selection besides
    // the tint.
    bar.addRoundedRect(QRectF(box.left(), box.top() + 8, 3, box.height() - 16), 1.5, 1.5);
    p.fillPath(bar, AppColors::primaryBlue);
  }
  const QRectF avatar(box.left() + 12, box.top() + 11, 40, 40);
  paintAvatar(p, avatar, agent_.name, statusDotColor(agent_.status), font());
  // Text starts 64 px from the left (12 + 40 + 12) and stops 10 px before the right edge. A box
  // 240 px wide leaves 166 px, and longer names and roles are elided to that.
  const qreal x = avatar.right() + 12;
  const qreal w = box.right() - 10 - x;
  const QFont nameFont = sized(font(), 14, selected_);
  p.setFont(nameFont);
  p.setPen(look.foreground);
  p.drawText(QRectF(x, box.top() + 11, w, 20), Qt::AlignLeft | Qt::AlignVCenter,
             QFontMetrics(nameFont).elidedText(agent_.name, Qt::ElideRight, static_cast<int>(w)));
  const QFont small = sized(font(), 12);
  p.setFont(small);
  p.setPen(AppColors::secondaryText);
  p.drawText(QRectF(x, box.top() + 32, w, 18), Qt::AlignLeft | Qt::AlignVCenter,
             QFontMetrics(small).elidedText(subtitle(), Qt::ElideRight, static_cast<int>(w)));
  if (const QString b = badge(); !b.isEmpty()) {
    const QFont tiny = sized(font(), 11);
    // The 12 px taken off here are the pill's padding, 6 on each side, added back to its width
    // below. However long the team name, the pill stays within w.
    const QString text = QFontMetrics(tiny).elidedText(b, Qt::ElideRight, static_cast<int>(w) - 12);
    const QRectF pill(x, box.top() + 55, QFontMetrics(tiny).horizontalAdvance(text) + 12, 18);
    QPainterPath path;
    path.addRoundedRect(pill, 4, 4);
    p.fillPath(path, alpha(AppColors::accentViolet, 0.15));
    p.setFont(tiny);
    p.setPen(AppColors::accentViolet);
    p.drawText(pill, Qt::AlignCenter, text);
  }
}

// ---- TeamTile

TeamTile::TeamTile(const models::Team& team, QWidget* parent)
    : ZoControl(10, parent), name_(team.name), members_(static_cast<int>(team.members.size())) {
  // The sidebar hands the team list a tap that does nothing.
  setOnPressed([] {});
  setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
  // The 40 px icon tile with 10 px above and below it; sizeHint() states the same height.
  setFixedHeight(60);
  refresh();
}

QString TeamTile::members() const { return QString::number(members_) + QStringLiteral(" 个成员"); }

QSize TeamTile::sizeHint() const { return {240, 60}; }

ZoLook TeamTile::lookFor() const {
  ZoLook look;
  look.background = hovered_ ? AppColors::raisedSurface : kClear;
  look.foreground = AppColors::primaryText;
  return look;
}

void TeamTile::paintContent(QPainter& p, const QRectF& box, const ZoLook& look) {
  const QRectF tile(box.left() + 12, box.top() + 10, 40, 40);
  QPainterPath square;
  square.addRoundedRect(tile, 10, 10);
  p.fillPath(square, AppColors::primaryBlue);
  widgets::paintIcon(p, tile, QStringLiteral("groups"), AppColors::white, 22);
  // The same 12 + 40 + 12 columns as in AgentTile, so names start at the same place in both tabs.
  const qreal x = tile.right() + 12;
  const qreal w = box.right() - 10 - x;
  const QFont nameFont = sized(font(), 14, true);
  p.setFont(nameFont);
  p.setPen(look.foreground);
  p.drawText(QRectF(x, box.top() + 10, w, 20), Qt::AlignLeft | Qt::AlignVCenter,
             QFontMetrics(nameFont).elidedText(name_, Qt::ElideRight, static_cast<int>(w)));
  p.setFont(sized(font(), 12));
  p.setPen(AppColors::secondaryText);
  p.drawText(QRectF(x, box.top() + 31, w, 18), Qt::AlignLeft | Qt::AlignVCenter, members());
}

// ---- SkillChip

SkillChip::SkillChip(const models::Skill& skill, QWidget* parent) : ZoControl(8, parent), label_(skill.nameZh()) {
  // Needs label_, which is set before this body runs, because the width is measured from it.
  setFixedSize(sizeHint());
  refresh();
}

QSize SkillChip::sizeHint() const {
  // Measured at 13 px, the size paintContent uses. A 50 px text gives a chip 106 px wide, of which
  // painting leaves 52 px for the text, so it fits unelided. Past kMaxWidth the chip stops growing
  // and the label is elided.
  const int text = QFontMetrics(sized(font(), 13)).horizontalAdvance(label_);
  return {std::min(kMaxWidth, 8 + 28 + 8 + text + 12), 44};
}

ZoLook SkillChip::lookFor() const {
  ZoLook look;
  look.borderWidth = 1;
  look.background = hovered_ ? AppColors::raisedSurface : AppColors::surface;
  look.border = hovered_ ? AppColors::accentViolet : AppColors::border;
  look.foreground = AppColors::primaryText;
  return look;
}

void SkillChip::paintContent(QPainter& p, const QRectF& box, const ZoLook& look) {
  const QRectF tile(box.left() + 8, box.top() + 8, 28, 28);
  QPainterPath square;
  square.addRoundedRect(tile, 6, 6);
  p.fillPath(square, alpha(AppColors::accentViolet, 0.2));
  widgets::paintIcon(p, tile, QStringLiteral("extension"), AppColors::accentViolet, 16);
  const QFont f = sized(font(), 13);
  const qreal x = tile.right() + 8;
  const qreal w = box.right() - 10 - x;
  p.setFont(f);
  p.setPen(look.foreground);
  p.drawText(QRectF(x, box.top(), w, box.height()), Qt::AlignLeft | Qt::AlignVCenter,
             QFontMetrics(f).elidedText(label_, Qt::ElideRight, static_cast<int>(w)));
}

// ---- ActionButton

ActionButton::ActionButton(const QString& icon, const QString& label, bool primary, std::function<void()> onTap,
                           QWidget* parent)
    : ZoControl(10, parent), icon_(icon), label_(label), primary_(primary) {
  setOnPressed(std::move(onTap));
  setFixedSize(sizeHint());
}

QSize ActionButton::sizeHint() const {
  // The label is measured in bold 14 px, as it is painted. A 30 px label gives a button 88 px
  // wide; painting starts the text at 40 and allows it 40 px, so it is not cut.
  return {16 + 18 + 6 + QFontMetrics(sized(font(), 14, true)).horizontalAdvance(label_) + 18, 40};
}

ZoLook ActionButton::lookFor() const {
  ZoLook look;
  if (primary_) {
    look.background = hovered_ ? AppColors::deepBlue : AppColors::primaryBlue;
    look.foreground = AppColors::white;
    const core::BoxShadows glow = core::DesignSpec::glowPrimary(0.35);
    look.shadows = hovered_ ? glow : core::lerpShadows(glow, {}, 1);
  } else {
    look.borderWidth = 1;
    look.background = hovered_ ? AppColors::raisedSurface : AppColors::surface;
    look.border = hovered_ ? AppColors::primaryBlue : AppColors::strongBorder;
    look.foreground = hovered_ ? AppColors::primaryBlue : AppColors::primaryText;
  }
  return look;
}

void ActionButton::paintContent(QPainter& p, const QRectF& box, const ZoLook& look) {
  // The condition reads as (primary_ || hovered_). A secondary button at rest therefore has a
  // muted icon beside text in the primary text colour, and both turn blue together on hover.
  const QColor iconColour = primary_ || hovered_ ? look.foreground : AppColors::secondaryText;
  widgets::paintIcon(p, QRectF(box.left() + 14, box.top(), 20, box.height()), icon_, iconColour, 18);
  p.setFont(sized(font(), 14, true));
  p.setPen(look.foreground);
  p.drawText(QRectF(box.left() + 40, box.top(), box.width() - 48, box.height()), Qt::AlignLeft | Qt::AlignVCenter,
             label_);
}

// ---- AgentDetail

namespace {

// An avatar painted at any size.
class Avatar : public QWidget {
 public:
  Avatar(QString name, QColor dot, int side, QWidget* parent) : QWidget(parent), name_(std::move(name)), dot_(dot) {
    setFixedSize(side, side);
    // The letter is painted rather than held in a label, so it is given to assistive tools
    // separately.
    setAccessibleName(agentAvatarLetter(name_));
  }

 protected:
  void paintEvent(QPaintEvent*) override {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    // Gives up 2 px at the right and bottom for the status dot, which paintAvatar places that far
    // past its box. A 64 px widget thus paints a 62 px square.
    paintAvatar(p, QRectF(rect()).adjusted(0, 0, -2, -2), name_, dot_, font());
  }

 private:
  QString name_;
  QColor dot_;
};

QWidget* statCard(const QString& icon, const QString& value, const QString& caption, const QColor& colour,
                  QWidget* parent) {
  auto* card = new QFrame(parent);
  card->setObjectName(QStringLiteral("agentStatCard"));
  // The object name in the selector limits the rule to the card. A bare rule would pass down to
  // the labels inside and give each of them a border too.
  card->setStyleSheet(QStringLiteral("#agentStatCard{background:%1;border:1px solid %2;border-radius:12px;}")
                          .arg(AppColors::surface.name(), AppColors::border.name()));
  auto* row = new QHBoxLayout(card);
  row->setContentsMargins(16, 14, 16, 14);
  row->setSpacing(12);
  row->addWidget(widgets::iconLabel(icon, colour, 24));
  auto* text = new QVBoxLayout;
  text->setSpacing(2);
  QLabel* v = label(value, 22, colour, true, card);
  v->setObjectName(QStringLiteral("agentStatValue"));
  text->addWidget(v);
  text->addWidget(label(caption, 12, AppColors::secondaryText, false, card));
  // The stretch gives the text the width left beside the icon, so the icon keeps its own size.
  row->addLayout(text, 1);
  return card;
}

QLabel* sectionTitle(const QString& text, QWidget* parent) {
  return label(text, 15, AppColors::primaryText, true, parent);
}

}  // namespace

// Builds the whole panel from one agent and leaves it as built. An update comes as a new panel
// from renderDetail, so nothing here has to follow later state. The header, figures and title keep
// their natural height, and the skills area and the persona take what is left.
AgentDetail::AgentDetail(const models::Agent& agent, const std::vector<models::Skill>& skills, DetailActions actions,
                         QWidget* parent)
    : QWidget(parent) {
  setObjectName(QStringLiteral("agentDetail"));
  auto* column = new QVBoxLayout(this);
  column->setContentsMargins(28, 24, 28, 24);
  column->setSpacing(18);

  // Header: avatar, name, status pill, role; start and configure.
  const StatusLook status = statusLook(agent.status);
  auto* header = new QHBoxLayout;
  header->setSpacing(16);
  header->addWidget(new Avatar(agent.name, status.color, 64, this), 0, Qt::AlignTop);
  auto* names = new QVBoxLayout;
  names->setSpacing(6);
  QLabel* name = label(agent.name, 22, AppColors::primaryText, true, this);
  name->setObjectName(QStringLiteral("agentDetailName"));
  names->addWidget(name);
  auto* pill = new QFrame(this);
  pill->setObjectName(QStringLiteral("agentStatusPill"));
  pill->setStyleSheet(QStringLiteral("#agentStatusPill{background:%1;border-radius:10px;}")
                          .arg(alpha(status.color, 0.15).name(QColor::HexArgb)));
  auto* pillRow = new QHBoxLayout(pill);
  pillRow->setContentsMargins(8, 2, 10, 2);
  pillRow->setSpacing(6);
  auto* dot = new QLabel(pill);
  dot->setFixedSize(8, 8);
  // A radius of half the 8 px side turns the square label into a round dot.
  dot->setStyleSheet(QStringLiteral("background:%1;border-radius:4px;").arg(status.color.name()));
  pillRow->addWidget(dot);
  QLabel* statusText = label(status.text, 12, status.color, false, pill);
  statusText->setObjectName(QStringLiteral("agentStatusText"));
  pillRow->addWidget(statusText);
  auto* pillLine = new QHBoxLayout;
  pillLine->addWidget(pill);
  // Takes up the rest of the line, so the pill is as wide as its text instead of as wide as the
  // column.
  pillLine->addStretch(1);
  names->addLayout(pillLine);
  QLabel* role = label(agent.roleDescription, 13, AppColors::secondaryText, false, this);
  // Lets a long role break over several lines instead of widening the header and pushing the
  // buttons out.
  role->setWordWrap(true);
  names->addWidget(role);
  header->addLayout(names, 1);
  auto* start = new ActionButton(QStringLiteral("play_arrow"), QStringLiteral("启动"), true, actions.start, this);
  start->setObjectName(QStringLiteral("agentStart"));
  header->addWidget(start, 0, Qt::AlignTop);
  auto* configure =
      new ActionButton(QStringLiteral("settings"), QStringLiteral("配置"), false, actions.configure, this);
  configure->setObjectName(QStringLiteral("agentConfigure"));
  header->addWidget(configure, 0, Qt::AlignTop);
  column->addLayout(header);

  // Figures.
  auto* stats = new QHBoxLayout;
  stats->setSpacing(12);
  stats->addWidget(statCard(QStringLiteral("task_alt"), QString::number(agent.runningTasks.size()),
                            QStringLiteral("运行中任务"), AppColors::primaryBlue, this), 1);
  // Counts the ids the agent lists. The chips below need a matching record in skills, so the
  // figure can be higher than their number, for instance while the skills are still loading.
  stats->addWidget(statCard(QStringLiteral("extension"), QString::number(agent.skills.size()),
                            QStringLiteral("已绑定技能"), AppColors::accentViolet, this), 1);
  stats->addWidget(statCard(QStringLiteral("speed"), QString::number(agent.maxLoad), QStringLiteral("最大负载"),
                            AppColors::warningAmber, this), 1);
  column->addLayout(stats);

  // Bound skills: the workbench's skills, in their order, that the agent
  // lists.
  column->addWidget(sectionTitle(QStringLiteral("绑定的技能"), this));
  // Pointers into the caller's vector, which is sound because they are used up before the
  // constructor returns. Walking skills, not agent.skills, also means an id the agent lists twice
  // yields one chip.
  std::vector<const models::Skill*> bound;
  for (const models::Skill& s : skills)
    if (agent.skills.contains(s.id)) bound.push_back(&s);
  auto* skillsArea = new QScrollArea(this);
  skillsArea->setObjectName(QStringLiteral("agentSkills"));
  // Makes skillsBox follow the viewport's width. The flow layout needs that to wrap its chips, and
  // the empty notice to stay centred.
  skillsArea->setWidgetResizable(true);
  skillsArea->setFrameShape(QFrame::NoFrame);
  auto* skillsBox = new QWidget(skillsArea);
  if (bound.empty()) {
    auto* empty = new QVBoxLayout(skillsBox);
    empty->addStretch(1);
    empty->addWidget(widgets::iconLabel(QStringLiteral("extension_off"), AppColors::mutedText, 40), 0,
                     Qt::AlignHCenter);
    QLabel* none = label(QStringLiteral("暂无绑定技能"), 13, AppColors::secondaryText, false, skillsBox);
    none->setObjectName(QStringLiteral("agentNoSkills"));
    empty->addWidget(none, 0, Qt::AlignHCenter);
    empty->addStretch(1);
  } else {
    auto* flow = new widgets::FlowLayout(skillsBox, 10, 10);
    flow->setContentsMargins(0, 0, 0, 0);
    for (const models::Skill* s : bound) flow->addWidget(new SkillChip(*s, skillsBox));
  }
  // Comes after the layout is in place, as QScrollArea expects; a layout added later could leave
  // the content unseen. The scroll area owns skillsBox from here on.
  skillsArea->setWidget(skillsBox);
  column->addWidget(skillsArea, 1);

  // The persona, when there is one: the skills and it share the height.
  if (!agent.persona.isEmpty()) {
    auto* divider = new QFrame(this);
    divider->setFrameShape(QFrame::HLine);
    divider->setStyleSheet(QStringLiteral("color:%1;").arg(AppColors::border.name()));
    column->addWidget(divider);
    auto* row = new QHBoxLayout;
    row->addWidget(sectionTitle(QStringLiteral("灵魂人格提示词"), this));
    row->addStretch(1);
    auto* edit = new QPushButton(widgets::makeIcon(QStringLiteral("edit"), AppColors::primaryBlue, 16),
                                 QStringLiteral("编辑"), this);
    edit->setObjectName(QStringLiteral("agentPersonaEdit"));
    edit->setProperty("variant", QStringLiteral("text"));
    // The action is copied into the closure because actions is a parameter and is gone when the
    // button is clicked.
    connect(edit, &QPushButton::clicked, this, [configure = actions.configure] {
      if (configure) configure();
    });
    row->addWidget(edit);
    column->addLayout(row);
    auto* persona = new QPlainTextEdit(agent.persona, this);
    persona->setObjectName(QStringLiteral("agentPersona"));
    persona->setReadOnly(true);
    // Has to follow setReadOnly, which sets interaction flags of its own. This adds selecting by
    // keyboard, so the text can be copied without a mouse.
    persona->setTextInteractionFlags(Qt::TextSelectableByMouse | Qt::TextSelectableByKeyboard);
    persona->setFont(QFontDatabase::systemFont(QFontDatabase::FixedFont));
    persona->setAccessibleName(QStringLiteral("灵魂人格提示词"));
    column->addWidget(persona, 1);
  }
}

}  // namespace agents

namespace {

// The page shown while no agent is selected. It is added to detailStack_ first and stays there as
// index 0, which renderDetail relies on.
QWidget* emptyAgentDetail(QWidget* parent) {
  auto* box = new QWidget(parent);
  box->setObjectName(QStringLiteral("emptyAgentDetail"));
  auto* column = new QVBoxLayout(box);
  column->addStretch(1);
  auto* tile = widgets::iconLabel(QStringLiteral("psychology"), AppColors::secondaryText, 40);
  tile->setFixedSize(80, 80);
  tile->setAlignment(Qt::AlignCenter);
  // The radius is half of the 80 px side, so the tile is a circle.
  tile->setStyleSheet(QStringLiteral("background:%1;border-radius:40px;").arg(AppColors::surface.name()));
  column->addWidget(tile, 0, Qt::AlignHCenter);
  column->addSpacing(12);
  column->addWidget(label(QStringLiteral("选择一个智能体"), 16, AppColors::primaryText, true, box), 0, Qt::AlignHCenter);
  column->addWidget(label(QStringLiteral("从左侧列表选择一个智能体查看详情"), 13, AppColors::secondaryText, false, box),
                    0, Qt::AlignHCenter);
  column->addStretch(1);
  return box;
}

// A scrolling column of rows over a centred empty text.
QStackedWidget* rowList(const QString& emptyText, QVBoxLayout*& rows, QLabel*& empty, QWidget* parent) {
  // Page 0 is the empty text and page 1 the scrolling rows, an order the two list renderers rely
  // on. They also reach this stack again as the parent of the empty label, so that label must stay
  // a direct page of it.
  auto* stack = new QStackedWidget(parent);
  empty = label(emptyText, 13, AppColors::secondaryText, false, stack);
  empty->setAlignment(Qt::AlignCenter);
  stack->addWidget(empty);
  auto* scroll = new QScrollArea(stack);
  scroll->setWidgetResizable(true);
  scroll->setFrameShape(QFrame::NoFrame);
  // The sidebar's own colour shows through.
  scroll->setStyleSheet(QStringLiteral("QScrollArea{background:transparent;}"));
  scroll->viewport()->setAutoFillBackground(false);
  auto* box = new QWidget(scroll);
  rows = new QVBoxLayout(box);
  rows->setContentsMargins(0, 0, 0, 0);
  rows->setSpacing(4);
  // Pushes the rows to the top when they do not fill the height. It is also the one item clearRows
  // leaves behind, and new rows go in before it.
  rows->addStretch(1);
  scroll->setWidget(box);
  // setWidget turns the background fill on for the widget it is given, so switching it off has an
  // effect only afterwards.
  box->setAutoFillBackground(false);
  stack->addWidget(scroll);
  return stack;
}

void clearRows(QVBoxLayout* rows) {
  // Takes from the front and stops at one item, the closing stretch added by rowList. Removing
  // that too would let the next rows spread over the full height.
  while (rows->count() > 1) {
    QLayoutItem* item = rows->takeAt(0);
    // Out of the tree at once: a tile may be mid-press when the list is rebuilt.
    if (QWidget* w = item->widget()) {
      w->hide();
      w->setParent(nullptr);
      w->deleteLater();
    }
    // takeAt hands over the layout item, which has to be freed here. Deleting it leaves the widget
    // alone, and that goes its own way through deleteLater.
    delete item;
  }
}

}  // namespace

// The controller starts its loads in the initialiser list, before a single widget exists. Its
// signals are connected at the end, when each member render() touches is set, and the closing
// render() call picks up the state as it is by then. As a child of the page, the controller is
// destroyed with it.
AgentsScreen::AgentsScreen(core::AppProviders& providers, const navigation::PageNavigation& nav, QWidget* parent)
    : QWidget(parent),
      providers_(providers),
      nav_(nav),
      controller_(new AgentsController(providers.read(providers::agentsServiceProvider), this)) {
  setObjectName(QStringLiteral("agentsScreen"));
  // A plain widget does not paint its background by itself; the palette colour set below takes
  // effect through this.
  setAutoFillBackground(true);
  QPalette pal = palette();
  pal.setColor(QPalette::Window, AppColors::background);
  setPalette(pal);

  auto* split = new QHBoxLayout(this);
  split->setContentsMargins(0, 0, 0, 0);
  split->setSpacing(0);

  auto* sidebar = new QFrame(this);
  sidebar->setObjectName(QStringLiteral("agentSidebar"));
  sidebar->setFixedWidth(kSidebarWidth);
  sidebar->setStyleSheet(QStringLiteral("#agentSidebar{background:%1;border-right:1px solid %2;}")
                             .arg(AppColors::surface.name(), AppColors::border.name()));
  auto* side = new QVBoxLayout(sidebar);
  side->setContentsMargins(14, 16, 14, 12);
  side->setSpacing(12);

  auto* header = new QHBoxLayout;
  header->setSpacing(6);
  // The tap just changes the state. The highlight comes back through render(), so it cannot differ
  // from the list shown.
  agentsTab_ = new agents::TabChip(QStringLiteral("智能体"), [this] { controller_->setTab(0); }, sidebar);
  agentsTab_->setObjectName(QStringLiteral("agentsTabAgents"));
  teamsTab_ = new agents::TabChip(QStringLiteral("团队"), [this] { controller_->setTab(1); }, sidebar);
  teamsTab_->setObjectName(QStringLiteral("agentsTabTeams"));
  header->addWidget(agentsTab_);
  header->addWidget(teamsTab_);
  header->addStretch(1);
  import_ = new agents::IconActionBtn(QStringLiteral("download"), QStringLiteral("导入智能体"),
                                      [this] { showImportScreen(); }, sidebar);
  import_->setObjectName(QStringLiteral("agentsImport"));
  header->addWidget(import_);
  add_ = new agents::IconActionBtn(QStringLiteral("add"), QStringLiteral("创建智能体"), [this] { showCreateDialog(); },
                                   sidebar);
  add_->setObjectName(QStringLiteral("agentsAdd"));
  header->addWidget(add_);
  side->addLayout(header);

  auto* links = new QHBoxLayout;
  links->setSpacing(8);
  // Captures by reference, which is fine as it is called here in the constructor alone. The click
  // handler lives on after that and so holds its own copy of location.
  const auto link = [&](const char* name, const QString& text, const QString& icon, const QColor& colour,
                        const QString& location) {
    auto* b = new QPushButton(widgets::makeIcon(icon, colour, 18), text, sidebar);
    b->setObjectName(QString::fromLatin1(name));
    b->setProperty("variant", QStringLiteral("outlined"));
    b->setCursor(Qt::PointingHandCursor);
    connect(b, &QPushButton::clicked, this, [this, location] {
      // Navigation is optional: without a go function the click does nothing.
      if (nav_.go) nav_.go(location);
    });
    links->addWidget(b, 1);
  };
  link("agentsSkillMarket", QStringLiteral("技能库"), QStringLiteral("extension"), AppColors::primaryBlue,
       QStringLiteral("/market"));
  link("agentsSoulMarket", QStringLiteral("灵魂库"), QStringLiteral("psychology"), AppColors::accentViolet,
       QStringLiteral("/soul-market"));
  side->addLayout(links);

  search_ = new QLineEdit(sidebar);
  search_->setObjectName(QStringLiteral("agentsSearch"));
  search_->setPlaceholderText(QStringLiteral("搜索智能体..."));
  search_->setAccessibleName(QStringLiteral("搜索智能体..."));
  QAction* mark =
      search_->addAction(widgets::makeIcon(QStringLiteral("search"), AppColors::secondaryText), QLineEdit::LeadingPosition);
  mark->setText(QStringLiteral("搜索"));
  // Each keystroke goes through the state and back to render(), which finds the field already
  // holding that text and leaves it alone.
  connect(search_, &QLineEdit::textChanged, controller_, &AgentsController::setSearch);
  side->addWidget(search_);

  teamFilter_ = new QComboBox(sidebar);
  teamFilter_->setObjectName(QStringLiteral("agentsTeamFilter"));
  teamFilter_->setAccessibleName(QStringLiteral("全部团队"));
  // activated fires for a choice by the user and not when code sets the index, so refilling the
  // box in render() does not alter the filter. The first entry carries an empty id, which means
  // all teams.
  connect(teamFilter_, &QComboBox::activated, this,
          [this](int index) { controller_->setTeamFilter(teamFilter_->itemData(index).toString()); });
  side->addWidget(teamFilter_);

  lists_ = new QStackedWidget(sidebar);
  // The pages are added in the order of the tab numbers, 0 for agents and 1 for teams. rowList
  // sets the row layout and empty label members, so they cannot be used before these calls.
  lists_->addWidget(rowList(QStringLiteral("暂无智能体"), agentRows_, noAgents_, lists_));
  lists_->addWidget(rowList(QStringLiteral("暂无团队"), teamRows_, noTeams_, lists_));
  noAgents_->setObjectName(QStringLiteral("agentsEmptyRoster"));
  noTeams_->setObjectName(QStringLiteral("agentsNoTeams"));
  side->addWidget(lists_, 1);
  split->addWidget(sidebar);

  detailStack_ = new QStackedWidget(this);
  detailStack_->addWidget(emptyAgentDetail(detailStack_));
  split->addWidget(detailStack_, 1);

  // One handler for each kind of change: render() works out for itself what differs.
  connect(controller_, &AgentsController::changed, this, &AgentsScreen::render);
  connect(controller_, &AgentsController::succeeded, this, [this](const QString& t) { showOutcome(t, true); });
  connect(controller_, &AgentsController::failed, this, [this](const QString& t) { showOutcome(t, false); });
  render();
}

void AgentsScreen::showOutcome(const QString& text, bool success) {
  // Without a snack bar host for this page the message is dropped and the rest goes on as usual.
  if (auto* host = widgets::SnackBarHost::of(this))
    host->show({.text = text,
                .kind = success ? widgets::SnackKind::success : widgets::SnackKind::error,
                .background = success ? AppColors::successGreen : AppColors::errorRed});
}

// Runs on each state change, so cheap properties are set outright and costly parts are rebuilt
// after a comparison. It reads the state and writes to widgets, and must not lead back into the
// controller, or one change would set off another.
void AgentsScreen::render() {
  const AgentsState& s = controller_->state();
  agentsTab_->setSelected(s.tab == 0);
  teamsTab_->setSelected(s.tab == 1);
  import_->setVisible(s.tab == 0);
  add_->setToolTip(s.tab == 1 ? QStringLiteral("创建团队") : QStringLiteral("创建智能体"));
  // Writing the same text again would move the cursor to the end while the user types. The blocker
  // keeps setText from sending the text back to the controller as a new search.
  if (search_->text() != s.search) {
    const QSignalBlocker quiet(search_);
    search_->setText(s.search);
  }
  // Must come before renderTeamList, which copies the new teams into shownTeams_; after it the
  // comparison would find no difference and the box would keep its old entries. listsBuilt_ forces
  // the first fill, when both sides are empty and equal.
  if (!listsBuilt_ || shownTeams_ != s.teams) {
    const QSignalBlocker quiet(teamFilter_);
    teamFilter_->clear();
    teamFilter_->addItem(QStringLiteral("全部团队"), QString());
    for (const models::Team& t : s.teams) teamFilter_->addItem(t.name, t.id);
  }
  {
    const QSignalBlocker quiet(teamFilter_);
    // Needed after a refill too, since clear() loses the current entry. findData gives -1 for an
    // id not in the box, and max turns that into 0, the entry for all teams.
    teamFilter_->setCurrentIndex(std::max(0, teamFilter_->findData(s.teamFilter)));
  }
  lists_->setCurrentIndex(s.tab == 1 ? 1 : 0);
  renderAgentList(s);
  renderTeamList(s);
  renderDetail(s);
  // Set after the three renderers, because each of them builds without comparing while this is
  // false.
  listsBuilt_ = true;
  // The roster is filled when its first load ends, whether from the server or from the bare
  // presets, so a failed load marks the page as loaded too. marked_ makes this happen once.
  if (!marked_ && !s.roster.isEmpty()) {
    marked_ = true;
    widgets::PageLoad::markLoaded(this);
  }
}

void AgentsScreen::renderAgentList(const AgentsState& s) {
  // Compares the filtered result, not the search text. A keystroke that leaves the same rows keeps
  // the tiles, and with them their hover state.
  const QList<RosterEntry> shown = s.filtered();
  if (listsBuilt_ && shown == shownAgents_ && s.selectedId == shownSelection_) return;
  shownAgents_ = shown;
  shownSelection_ = s.selectedId;
  clearRows(agentRows_);
  for (int i = 0; i < shown.size(); ++i) {
    const models::Agent& a = shown[i].agent;
    // A copy for the closure, since a refers to the local list and ends with this function. It is
    // the preset id, the same kind selectedId holds.
    const QString id = a.id;
    // With no selection the optional compares unequal to any id, so no tile is marked.
    auto* tile = new agents::AgentTile(a, s.selectedId == id, [this, id] { controller_->select(id); },
                                       agentRows_->parentWidget());
    // Inserting at i keeps the roster's order and leaves the closing stretch last.
    agentRows_->insertWidget(i, tile);
  }
  // The label's parent is the stack built by rowList, which is what makes the cast valid: page 0
  // for no rows, page 1 for the list.
  static_cast<QStackedWidget*>(noAgents_->parentWidget())->setCurrentIndex(shown.isEmpty() ? 0 : 1);
}

void AgentsScreen::renderTeamList(const AgentsState& s) {
  // The team list ignores the search and the team filter, so the teams themselves are all there is
  // to compare.
  if (listsBuilt_ && s.teams == shownTeams_) return;
  shownTeams_ = s.teams;
  clearRows(teamRows_);
  for (size_t i = 0; i < s.teams.size(); ++i)
    teamRows_->insertWidget(static_cast<int>(i), new agents::TeamTile(s.teams[i], teamRows_->parentWidget()));
  static_cast<QStackedWidget*>(noTeams_->parentWidget())->setCurrentIndex(s.teams.empty() ? 0 : 1);
}

void AgentsScreen::renderDetail(const AgentsState& s) {
  const RosterEntry* picked = s.selected();
  // Copied out because picked points into the controller's state, which the next change replaces,
  // and shownDetail_ has to outlast that.
  const std::optional<RosterEntry> now = picked ? std::optional(*picked) : std::nullopt;
  // The selection is looked up in the whole roster, so typing a search that hides the row leaves
  // the panel, its scroll position and any selected text as they are.
  if (listsBuilt_ && now == shownDetail_ && s.skills == shownSkills_) return;
  shownDetail_ = now;
  shownSkills_ = s.skills;
  if (detail_) {
    // removeWidget takes the page out of the stack but neither deletes it nor changes its parent,
    // so the steps below do the rest. Clearing detail_ matters for the branch that returns early,
    // or the next call would handle a deleted widget.
    detailStack_->removeWidget(detail_);
    detail_->hide();
    detail_->setParent(nullptr);
    detail_->deleteLater();
    detail_ = nullptr;
  }
  if (!now) {
    // Page 0 is the placeholder added in the constructor.
    detailStack_->setCurrentIndex(0);
    return;
  }
  // The closures hold their own copy, so the buttons act on the very record the panel shows. A
  // reload that changes the record builds a new panel, and with it new closures.
  const RosterEntry entry = *now;
  detail_ = new agents::AgentDetail(entry.agent, s.skills,
                                    {.start = [this, entry] { controller_->startAgent(entry); },
                                     .configure = [this, entry] { showConfigDialog(entry); }},
                                    detailStack_);
  detailStack_->addWidget(detail_);
  // The new page is behind the placeholder until it is made current; adding it does not switch to
  // it.
  detailStack_->setCurrentWidget(detail_);
}

void AgentsScreen::showImportScreen() {
  // The import page is pushed over the window and may close after this page has gone. The guarded
  // pointer is null by then, and the reload is skipped.
  QPointer<AgentsController> controller = controller_;
  pushAgentImportScreen(providers_, nav_, [controller] {
    if (controller) controller->fetchAgents();
  });
}

// The dialogs are the page's children: a page that closes takes its dialog
// along, and an outcome after that has no controller left to tell it.
void AgentsScreen::showCreateDialog() {
  const AgentsState& s = controller_->state();
  QPointer<AgentsController> controller = controller_;
  QDialog* dialog = nullptr;
  // The same add button serves both tabs, so the tab at the moment of the click decides which
  // dialog opens.
  if (s.tab == 1) {
    dialog = new CreateTeamDialog(
        s.roster, [controller](const services::NewTeam& team) { if (controller) controller->createTeam(team); },
        this);
  } else {
    dialog = new CreateAgentDialog(
        s.skills, s.teams,
        [controller](const services::NewAgent& agent) { if (controller) controller->createAgent(agent); }, this);
  }
  // Each click makes a new dialog, and this frees it on closing; otherwise closed ones would pile
  // up as children of the page.
  dialog->setAttribute(Qt::WA_DeleteOnClose);
  // open() returns at once, so the dialog outlives this function. That is why its callback holds
  // the guarded controller pointer and no reference to a local.
  dialog->open();
}

void AgentsScreen::showConfigDialog(const RosterEntry& entry) {
  const AgentsState& s = controller_->state();
  QPointer<AgentsController> controller = controller_;
  auto* dialog = new AgentConfigDialog(
      entry, s.skills, s.teams, s.souls,
      [controller](const QString& id, const services::AgentUpdate& update) {
        if (controller) controller->saveAgent(id, update);
      },
      this);
  dialog->setAttribute(Qt::WA_DeleteOnClose);
  dialog->open();
}

}  // namespace orbilune::app::screens
