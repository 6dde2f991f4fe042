/*
 * Builds and refreshes the widgets of the chat page's task board: a sidebar of member cards and
 * tools, a popup for one member, and a scrolling workspace of metrics, assignments, active steps
 * and deliverables. Constructors lay out the lasting frame, and the two render methods pour a page
 * state into it, with counts, texts and colours taken from the chat_task_board functions. The
 * sidebar keeps its cards while the sorted members are unchanged, whereas the workspace deletes
 * and remakes its rows on each render. Button presses for folders, refresh and adding a team leave
 * as signals, so the owner acts on them and renders again.
 */
#include "app/screens/chat_task_board_view.h"

#include <QApplication>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QPainter>
#include <QPainterPath>
#include <QResizeEvent>
#include <QVBoxLayout>

#include "app/core/app_theme.h"
#include "app/screens/chat_task_board.h"
#include "app/screens/project_chat_controller.h"
#include "app/widgets/icons.h"
#include "app/widgets/labels.h"
#include "app/widgets/zo_button.h"
#include "app/widgets/zo_icon_btn.h"
#include "app/widgets/zo_loading.h"
#include "app/widgets/zo_marks.h"

namespace orbilune::app::screens::chat {

namespace {

using core::AppColors;
using widgets::iconLabel;
using widgets::plainLabel;
using widgets::Wrap;

const QColor kLightBlue{0x38, 0xBD, 0xF8};

// The border colour is set both as text colour and as background, so the one pixel row is filled
// whether the style draws a line or a box.
QFrame* rule() {
  auto* line = new QFrame;
  line->setFrameShape(QFrame::HLine);
  line->setFixedHeight(1);
  line->setStyleSheet(QStringLiteral("color: %1; background: %1;").arg(AppColors::border.name()));
  return line;
}

QFrame* borderedBox(const QColor& border, const char* name) {
  auto* box = new QFrame;
  box->setObjectName(QString::fromLatin1(name));
  // The id selector limits the style to this one frame. QLabel derives from QFrame, so a bare
  // QFrame selector would put a border round each label inside too. HexArgb keeps the alpha of the
  // border colour, which the half transparent step cards depend on.
  box->setStyleSheet(QStringLiteral("QFrame#%1 { border: 1px solid %2; border-radius: 12px; background: %3; }")
                         .arg(QString::fromLatin1(name), border.name(QColor::HexArgb), AppColors::surface.name()));
  return box;
}

// A bordered box with a grey icon, a title and a centred subtitle.
QWidget* commandEmpty(const QString& icon, const QString& title, const QString& subtitle) {
  QFrame* box = borderedBox(AppColors::border, "commandEmpty");
  auto* l = new QVBoxLayout(box);
  l->setContentsMargins(16, 20, 16, 20);
  l->setSpacing(8);
  l->addWidget(iconLabel(icon, AppColors::mutedText, 28), 0, Qt::AlignHCenter);
  auto* t = plainLabel(title, core::appFont(14, 600), AppColors::primaryText);
  t->setObjectName(QStringLiteral("emptyTitle"));
  l->addWidget(t, 0, Qt::AlignHCenter);
  auto* s = plainLabel(subtitle, core::appFont(12), AppColors::secondaryText, Wrap::Yes);
  s->setAlignment(Qt::AlignCenter);
  // Added without an alignment flag so that the label gets the full width to wrap in; its text is
  // centred by the label itself.
  l->addWidget(s);
  return box;
}

// A bordered card: icon, title and subtitle, optional controls, a divider,
// then the content.
QFrame* commandSection(const QString& icon, const QString& title, const QString& subtitle, QWidget* content,
                       QList<QWidget*> controls = {}) {
  // The card becomes the parent of content and controls through its layout, so callers hand over
  // ownership and may keep plain pointers to fill the content later.
  QFrame* card = borderedBox(AppColors::border, "commandSection");
  auto* l = new QVBoxLayout(card);
  l->setContentsMargins(16, 14, 16, 16);
  l->setSpacing(10);
  auto* head = new QHBoxLayout;
  head->addWidget(iconLabel(icon, AppColors::primaryBlue, 20), 0, Qt::AlignTop);
  auto* texts = new QVBoxLayout;
  texts->setSpacing(2);
  texts->addWidget(plainLabel(title, core::appFont(15, 600), AppColors::primaryText));
  texts->addWidget(plainLabel(subtitle, core::appFont(12), AppColors::secondaryText, Wrap::Yes));
  // The stretch of 1 gives the texts all spare width and so pushes the controls to the right edge.
  head->addLayout(texts, 1);
  for (QWidget* c : controls) head->addWidget(c, 0, Qt::AlignTop);
  l->addLayout(head);
  l->addWidget(rule());
  l->addWidget(content);
  return card;
}

// Empties a layout but keeps the layout itself for reuse. Widgets are deleted at once, not on a
// later event loop turn, so no pointer to a row may be used after this call.
void clearLayout(QLayout* layout) {
  while (QLayoutItem* item = layout->takeAt(0)) {
    if (QWidget* w = item->widget()) delete w;
    // Widgets in a nested layout are children of the surrounding widget, not of the layout.
    // Deleting the inner layout alone would leave them on screen, hence the recursion before the
    // item goes.
    if (QLayout* inner = item->layout()) clearLayout(inner);
    delete item;
  }
}

// A row made while its holder is on screen shows at once, not on the next turn.
void addShown(QLayout* layout, QWidget* w) {
  layout->addWidget(w);
  // Must follow addWidget, which gives w its parent: showing a widget without a parent would open
  // it as a window of its own.
  w->show();
}

// A content holder whose rows are made again on every render.
QWidget* holder(const char* name) {
  // The render code reaches the rows through layout() of this widget, so the box layout set here
  // has to stay in place.
  auto* w = new QWidget;
  w->setObjectName(QString::fromLatin1(name));
  auto* l = new QVBoxLayout(w);
  l->setContentsMargins(0, 0, 0, 0);
  l->setSpacing(8);
  return w;
}

// Paints a gradient disc with a person icon and a status dot in the top right corner. Sizes scale
// with the box: 32 px wide gives an icon of 19.2 and a dot of about 9. The painter comes back with
// no pen, so a caller that draws text afterwards must set one first, as AgentCard does.
void paintAvatar(QPainter& p, const QRectF& box, const QColor& status, bool ringed) {
  QLinearGradient g(box.topLeft(), box.bottomRight());
  g.setColorAt(0, AppColors::primaryBlue);
  g.setColorAt(1, AppColors::accentViolet);
  p.setPen(Qt::NoPen);
  p.setBrush(g);
  p.drawEllipse(box);
  widgets::paintIcon(p, box, QStringLiteral("person"), AppColors::white, box.width() * 0.6);
  const qreal d = box.width() * 0.28;
  const QRectF dot(box.right() - d, box.top(), d, d);
  if (ringed) {
    // The pen is centred on the dot's outline, so the ring reaches 1 px beyond the box at the top
    // and right; AgentDetail insets the box to leave room for it.
    p.setPen(QPen(AppColors::white, 2));
  }
  p.setBrush(status);
  p.drawEllipse(dot);
  p.setPen(Qt::NoPen);
}

// A thin bar filled to value in colour.
class ProgressLine : public QWidget {
 public:
  // The value is a share of the width from 0 to 1, as StepAppearance::bar supplies it. The fixed
  // height of 4 goes with the corner radius of 2 below, which makes the ends half circles.
  ProgressLine(double value, QColor colour) : value_(value), colour_(std::move(colour)) { setFixedHeight(4); }
  double value() const { return value_; }

 protected:
  void paintEvent(QPaintEvent*) override {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(Qt::NoPen);
    p.setBrush(AppColors::border);
    p.drawRoundedRect(rect(), 2, 2);
    p.setBrush(colour_);
    // At a width of 200 and a value of 0.58 the coloured part is 116 px, drawn over the full grey
    // track.
    p.drawRoundedRect(QRectF(0, 0, width() * value_, height()), 2, 2);
  }

 private:
  double value_;
  QColor colour_;
};

}  // namespace

// The public tools panel's header: pressing it folds the tools.
class ToolsHeader : public widgets::ZoControl {
 public:
  explicit ToolsHeader(QWidget* parent) : widgets::ZoControl(8, parent) { setObjectName(QStringLiteral("toolsHeader")); }
  // Changes only the arrow. PublicToolsPanel::toggle hides or shows the tools and passes the same
  // flag here, so the two stay in step.
  void setExpanded(bool e) {
    expanded_ = e;
    update();
  }
  QSize sizeHint() const override { return {208, 32}; }

 protected:
  widgets::ZoLook lookFor() const override {
    widgets::ZoLook look;
    // Alpha 0 lets the panel behind show through while the pointer is elsewhere.
    look.background = hovered() ? AppColors::raisedSurface : QColor(0, 0, 0, 0);
    look.foreground = AppColors::secondaryText;
    return look;
  }
  QString accessibleLabel() const override { return QStringLiteral("公共工具"); }
  void paintContent(QPainter& p, const QRectF& box, const widgets::ZoLook& look) override {
    p.setPen(look.foreground);
    p.setFont(core::appFont(13, 600));
    // The 28 px kept free on the right hold the arrow, which starts 26 px from that edge.
    p.drawText(box.adjusted(8, 0, -28, 0), Qt::AlignVCenter | Qt::AlignLeft, QStringLiteral("公共工具"));
    widgets::paintIcon(p, QRectF(box.right() - 26, box.top(), 20, box.height()),
                       expanded_ ? QStringLiteral("expand_less") : QStringLiteral("expand_more"), look.foreground, 18);
  }

 private:
  // Starts true because the panel builds its tool list visible.
  bool expanded_ = true;
};

AgentCard::AgentCard(models::ChatAgent agent, QWidget* parent)
    : widgets::ZoControl(10, parent), agent_(std::move(agent)) {
  setObjectName(QStringLiteral("agentCard"));
  // paintContent splits this height between two lines of text, so larger fonts would need a larger
  // value.
  setFixedHeight(52);
}

widgets::ZoLook AgentCard::lookFor() const {
  widgets::ZoLook look;
  look.background = hovered() ? AppColors::raisedSurface : QColor(0, 0, 0, 0);
  look.foreground = AppColors::primaryText;
  return look;
}

void AgentCard::paintContent(QPainter& p, const QRectF& box, const widgets::ZoLook& look) {
  p.setRenderHint(QPainter::Antialiasing);
  const QRectF face(box.left() + 8, box.center().y() - 16, 32, 32);
  paintAvatar(p, face, memberAppearance(AgentStatus::online).color, false);
  // The 26 taken off the width are the 8 px left margin, the 10 px gap after the face and 8 px on
  // the right. A box 224 px wide leaves 224 - 32 - 26 = 166 px for text.
  const QRectF text(face.right() + 10, box.top() + 8, box.width() - face.width() - 26, box.height() - 16);
  p.setPen(look.foreground);
  p.setFont(core::appFont(13, 600));
  // The name gets the upper half of the text area and the role the lower half. Each is elided with
  // the metrics of the font just set, so setFont has to come before fontMetrics.
  p.drawText(text.adjusted(0, 0, 0, -text.height() / 2), Qt::AlignLeft | Qt::AlignVCenter,
             p.fontMetrics().elidedText(agent_.name, Qt::ElideRight, int(text.width())));
  p.setPen(AppColors::secondaryText);
  p.setFont(core::appFont(11));
  p.drawText(text.adjusted(0, text.height() / 2, 0, 0), Qt::AlignLeft | Qt::AlignVCenter,
             p.fontMetrics().elidedText(agent_.role, Qt::ElideRight, int(text.width())));
}

namespace {

// The detail popup: closes on a press outside (Qt::Popup) or Escape.
class AgentDetail : public QFrame {
 public:
  explicit AgentDetail(const models::ChatAgent& agent) : QFrame(nullptr, Qt::Popup | Qt::FramelessWindowHint) {
    setObjectName(QStringLiteral("agentDetail"));
    // The popup has no parent to delete it, so closing it is what frees it.
    setAttribute(Qt::WA_DeleteOnClose);
    setStyleSheet(QStringLiteral("QFrame#agentDetail { background: %1; border: 1px solid %2; border-radius: 16px; }")
                      .arg(AppColors::surface.name(), AppColors::border.name()));
    setFixedWidth(320);
    auto* l = new QVBoxLayout(this);
    l->setContentsMargins(24, 24, 24, 24);
    l->setSpacing(10);
    auto* face = new QWidget;
    face->setFixedSize(72, 72);
    // The popup paints the avatar for this plain widget through eventFilter, which spares a
    // subclass with its own paintEvent.
    face->installEventFilter(this);
    face_ = face;
    l->addWidget(face, 0, Qt::AlignHCenter);
    auto* name = plainLabel(agent.name, core::appFont(17, 600), AppColors::primaryText);
    name->setObjectName(QStringLiteral("detailName"));
    l->addWidget(name, 0, Qt::AlignHCenter);
    l->addWidget(plainLabel(agent.role, core::appFont(13), AppColors::secondaryText), 0, Qt::AlignHCenter);
    auto* about = plainLabel(QStringLiteral("负责项目的整体协调和任务分配，确保各Agent高效协同。"), core::appFont(13),
                             AppColors::primaryText, Wrap::Yes);
    about->setAlignment(Qt::AlignCenter);
    l->addWidget(about);
    auto* tags = new QHBoxLayout;
    // Equal stretches on both sides keep the two tags centred.
    tags->addStretch();
    tags->addWidget(new widgets::ZoStatusTag(QStringLiteral("公共工具"), AppColors::primaryBlue));
    tags->addWidget(new widgets::ZoStatusTag(QStringLiteral("私有工具"), AppColors::accentViolet));
    tags->addStretch();
    l->addLayout(tags);
  }

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override {
    if (watched == face_ && event->type() == QEvent::Paint) {
      QPainter p(face_);
      p.setRenderHint(QPainter::Antialiasing);
      // The 2 px inset turns the 72 px face into a 68 px avatar and keeps the ring round the dot
      // from being clipped.
      paintAvatar(p, QRectF(face_->rect()).adjusted(2, 2, -2, -2), memberAppearance(AgentStatus::online).color, true);
      // Returning true ends the paint event here; other events of the face take the normal way
      // below.
      return true;
    }
    return QFrame::eventFilter(watched, event);
  }
  void keyPressEvent(QKeyEvent* event) override {
    // Deletion on close is deferred to the event loop, so the object still exists while this
    // handler returns.
    if (event->key() == Qt::Key_Escape) return void(close());
    QFrame::keyPressEvent(event);
  }

 private:
  QWidget* face_ = nullptr;
};

}  // namespace

// Centres the popup over the window that contains over, not over that widget itself. The returned
// pointer is good only until the popup closes, since it then deletes itself.
QWidget* showAgentDetail(QWidget* over, const models::ChatAgent& agent) {
  auto* detail = new AgentDetail(agent);
  // Needed before width() and height() are read below, because the popup has not been laid out yet
  // and would be centred by a size that is not its own.
  detail->adjustSize();
  QWidget* page = over->window();
  const QPoint centre = page->mapToGlobal(page->rect().center());
  // A top-level window is moved in global coordinates. With the centre at (640, 400) and a popup
  // of 320 by 300, the corner goes to (480, 250).
  detail->move(centre - QPoint(detail->width() / 2, detail->height() / 2));
  detail->show();
  return detail;
}

PublicToolsPanel::PublicToolsPanel(QWidget* parent) : QWidget(parent) {
  setObjectName(QStringLiteral("publicTools"));
  auto* l = new QVBoxLayout(this);
  l->setContentsMargins(8, 8, 8, 12);
  l->setSpacing(4);
  header_ = new ToolsHeader(this);
  header_->setOnPressed([this] { toggle(); });
  l->addWidget(header_);
  // All tools sit in one widget so that toggle can hide them with a single call.
  list_ = new QWidget;
  auto* tools = new QVBoxLayout(list_);
  tools->setContentsMargins(0, 0, 0, 0);
  tools->setSpacing(2);
  // Icon name, then label. The icon names are ASCII and go through fromLatin1, while the Chinese
  // labels need fromUtf8 to come out right.
  const std::pair<const char*, const char*> kTools[] = {
      {"code", "代码执行"}, {"computer", "终端命令"}, {"file_copy", "文件读写"}, {"http", "HTTP请求"}};
  for (const auto& [icon, name] : kTools) {
    auto* item = new QWidget;
    item->setObjectName(QStringLiteral("toolItem"));
    // Has the plain QWidget draw its style sheet background, which the rounded hover colour needs.
    item->setAttribute(Qt::WA_StyledBackground);
    item->setStyleSheet(QStringLiteral("QWidget#toolItem { border-radius: 8px; } QWidget#toolItem:hover { background: %1; }")
                            .arg(AppColors::raisedSurface.name()));
    auto* row = new QHBoxLayout(item);
    row->setContentsMargins(10, 6, 10, 6);
    row->addWidget(iconLabel(QString::fromLatin1(icon), AppColors::primaryBlue, 16));
    row->addWidget(plainLabel(QString::fromUtf8(name), core::appFont(12), AppColors::primaryText), 1);
    tools->addWidget(item);
  }
  l->addWidget(list_);
}

// The flag is flipped first and then handed to both the list and the header, so the arrow cannot
// disagree with what is shown.
void PublicToolsPanel::toggle() {
  expanded_ = !expanded_;
  list_->setVisible(expanded_);
  header_->setExpanded(expanded_);
}

// Builds the parts that stay for the sidebar's lifetime. Until the first render it shows the
// default title, a count of 0 and no cards.
LeftSidebar::LeftSidebar(QWidget* parent) : QWidget(parent) {
  setObjectName(QStringLiteral("leftSidebar"));
  setFixedWidth(240);
  auto* l = new QVBoxLayout(this);
  l->setContentsMargins(0, 0, 0, 0);
  l->setSpacing(0);
  auto* head = new QHBoxLayout;
  head->setContentsMargins(16, 14, 12, 14);
  title_ = plainLabel(QStringLiteral("我的项目"), core::appFont(15, 600), AppColors::primaryText);
  title_->setObjectName(QStringLiteral("sidebarTitle"));
  head->addWidget(title_, 1);
  auto* folder = new widgets::ZoIconBtn(QStringLiteral("folder_open"), QStringLiteral("打开沙箱目录"),
                                        widgets::ZoIconBtnVariant::ghost, 32);
  folder->setObjectName(QStringLiteral("openSandbox"));
  folder->setOnPressed([this] { emit openSandboxPressed(); });
  head->addWidget(folder);
  l->addLayout(head);
  l->addWidget(rule());
  auto* membersHead = new QHBoxLayout;
  membersHead->setContentsMargins(16, 12, 12, 6);
  heading_ = plainLabel(QStringLiteral("智能体（0个）"), core::appFont(12, 600), AppColors::secondaryText);
  heading_->setObjectName(QStringLiteral("membersHeading"));
  membersHead->addWidget(heading_, 1);
  auto* add = new widgets::ZoButton(QStringLiteral("添加团队"), widgets::ZoButtonVariant::link, widgets::ZoButtonSize::small);
  add->setObjectName(QStringLiteral("addTeam"));
  add->setIcon(QStringLiteral("group_add"));
  add->setOnPressed([this] { emit addTeamPressed(); });
  addTeam_ = add;
  membersHead->addWidget(add);
  l->addLayout(membersHead);
  auto* scroll = new QScrollArea;
  scroll->setFrameShape(QFrame::NoFrame);
  // The list follows the viewport's width, so cards shrink and elide their text; the horizontal
  // bar can therefore stay off.
  scroll->setWidgetResizable(true);
  scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  auto* list = new QWidget;
  cards_ = new QVBoxLayout(list);
  cards_->setContentsMargins(8, 0, 8, 8);
  cards_->setSpacing(2);
  // This stretch keeps the cards at the top. It must remain the last item, since render counts on
  // it when it removes and inserts cards.
  cards_->addStretch();
  scroll->setWidget(list);
  l->addWidget(scroll, 1);
  l->addWidget(rule());
  l->addWidget(new PublicToolsPanel);
}

// Title, count and the add button are updated on each call; the cards are rebuilt only when the
// sorted members differ from those shown.
void LeftSidebar::render(const ProjectChatPageState& page) {
  title_->setText(page.teamName.isEmpty() ? QStringLiteral("我的项目") : page.teamName);
  const QList<models::ChatAgent> members = sortAgents(page.members);
  heading_->setText(QStringLiteral("智能体（%1个）").arg(members.size()));
  addTeam_->setVisible(members.isEmpty());
  // The flag lets the first call through even when members is empty and so equals the still empty
  // shown_. Later calls with equal members leave the existing cards, and any hover on them,
  // untouched.
  if (rendered_ && members == shown_) return;
  rendered_ = true;
  shown_ = members;
  // Stops at one item, the trailing stretch. With three cards the count runs 4, 3, 2, 1.
  while (cards_->count() > 1) {
    QLayoutItem* item = cards_->takeAt(0);
    delete item->widget();
    delete item;
  }
  for (int i = 0; i < members.size(); ++i) {
    auto* card = new AgentCard(members[i]);
    // The agent is read from the card when pressed, because the local members list is gone by
    // then.
    card->setOnPressed([card] { showAgentDetail(card, card->agent()); });
    // Inserting at i keeps the sorted order and leaves the stretch behind the last card, where
    // addWidget would put cards after it.
    cards_->insertWidget(i, card);
    card->show();
  }
}

MetricsGrid::MetricsGrid(QWidget* parent) : QWidget(parent) {
  setObjectName(QStringLiteral("commandMetrics"));
  QSizePolicy policy(QSizePolicy::Preferred, QSizePolicy::Fixed);
  // Makes the surrounding layout ask heightForWidth for the height that goes with the width it
  // offers.
  policy.setHeightForWidth(true);
  setSizePolicy(policy);
  // Creates the six tiles, so the grid is complete before the first render.
  setValues({0, 0, 0, 0, 0, 0});
}

// Replaces all tiles. The values are matched by position: running, pending, done, blocked,
// deliverables, input files. A list that is too short is allowed, as value() yields 0 for a
// missing entry.
void MetricsGrid::setValues(const QList<int>& n) {
  qDeleteAll(tiles_);
  tiles_.clear();
  struct Tile {
    const char* label;
    const char* icon;
    QColor colour;
  };
  // The order must match the one in which ExecutionWorkspace::render passes its numbers. The
  // fourth tile turns red from one blocked step on and is grey at 0.
  const Tile kTiles[] = {{"进行中", "play_arrow", AppColors::warningAmber},
                         {"待分配", "assignment", AppColors::primaryBlue},
                         {"已完成", "check", AppColors::readyGreen},
                         {"阻塞", "error_outline", n.value(3) >= 1 ? AppColors::errorRed : AppColors::secondaryText},
                         {"产出物", "inventory_2", AppColors::accentViolet},
                         {"输入资料", "folder_copy", kLightBlue}};
  for (int i = 0; i < 6; ++i) {
    QFrame* tile = borderedBox(AppColors::border, "metricTile");
    // No layout manages the tiles, so the parent is set by hand and place() gives them their
    // geometry.
    tile->setParent(this);
    tile->setProperty("label", QString::fromUtf8(kTiles[i].label));
    auto* l = new QVBoxLayout(tile);
    l->setContentsMargins(12, 8, 12, 8);
    l->setSpacing(2);
    auto* top = new QHBoxLayout;
    top->setSpacing(8);
    top->addWidget(iconLabel(QString::fromLatin1(kTiles[i].icon), kTiles[i].colour, 18));
    auto* number = plainLabel(QString::number(n.value(i)), core::appFont(20, 700), kTiles[i].colour);
    number->setObjectName(QStringLiteral("metricNumber"));
    top->addWidget(number);
    top->addStretch();
    l->addLayout(top);
    l->addWidget(plainLabel(QString::fromUtf8(kTiles[i].label), core::appFont(12), AppColors::secondaryText));
    l->addStretch();
    // A child added to a parent already on screen stays hidden until it is shown.
    tile->show();
    tiles_ << tile;
  }
  place();
}

// Uses the same tile arithmetic as place(), and the two must change together or the rows would no
// longer fit the height. At width 600 there are three tiles per row: (600 - 24) / 3 = 192 wide,
// 192 / 2.4 = 80 high, two rows and one gap, so 172. At 900 all six share one row of 140 px tiles
// and the height is 84.
int MetricsGrid::heightForWidth(int width) const {
  const MetricsLayout m = metricsPerRow(width);
  constexpr int gap = 12;
  const double tileWidth = (width - gap * (m.perRow - 1)) / double(m.perRow);
  // Integer division rounded up: 6 per row gives 11 / 6 = 1 row, 3 per row gives 8 / 3 = 2.
  const int rows = (6 + m.perRow - 1) / m.perRow;
  return int(rows * (tileWidth / m.ratio) + gap * (rows - 1));
}

void MetricsGrid::resizeEvent(QResizeEvent* event) {
  QWidget::resizeEvent(event);
  place();
}

// Sets the tiles' geometry from the current width; runs after each resize and after the tiles are
// remade.
void MetricsGrid::place() {
  const MetricsLayout m = metricsPerRow(width());
  perRow_ = m.perRow;
  constexpr int gap = 12;
  const double tileWidth = (width() - gap * (m.perRow - 1)) / double(m.perRow);
  const double tileHeight = tileWidth / m.ratio;
  for (int i = 0; i < tiles_.size(); ++i) {
    const int row = i / m.perRow;
    const int col = i % m.perRow;
    // At width 600, tile 4 is in row 1, column 1 and lands at x = 192 + 12 = 204, y = 80 + 12 =
    // 92.
    tiles_[i]->setGeometry(int(col * (tileWidth + gap)), int(row * (tileHeight + gap)), int(tileWidth), int(tileHeight));
  }
  const int h = heightForWidth(width());
  // Fixing the height can cause another resizeEvent and so another place(). The height depends on
  // the width alone, so the second pass finds it already set and the recursion ends.
  if (minimumHeight() != h) setFixedHeight(h);
}

// Starts stacked; resizeEvent picks the real form. The stretch factors 7 and 5 divide the width
// once the sections are side by side: of 1000 px, less the 16 px gap, they get 574 and 410 if
// their minimum sizes allow it.
SectionsRow::SectionsRow(QWidget* first, QWidget* second, QWidget* parent) : QWidget(parent) {
  setObjectName(QStringLiteral("commandSections"));
  layout_ = new QBoxLayout(QBoxLayout::TopToBottom, this);
  layout_->setContentsMargins(0, 0, 0, 0);
  layout_->setSpacing(16);
  layout_->addWidget(first, 7, Qt::AlignTop);
  layout_->addWidget(second, 5, Qt::AlignTop);
}

// Read from the layout itself, so there is no second flag to keep in line.
bool SectionsRow::sideBySide() const { return layout_->direction() == QBoxLayout::LeftToRight; }

void SectionsRow::resizeEvent(QResizeEvent* event) {
  const auto want = sectionsSideBySide(event->size().width()) ? QBoxLayout::LeftToRight : QBoxLayout::TopToBottom;
  // Acts only when the width crosses the limit; other resizes leave the layout alone.
  if (layout_->direction() != want) {
    layout_->setDirection(want);
    // Side by side, the top alignment lets a short card keep its own height instead of stretching
    // to match its neighbour.
    const Qt::Alignment align = want == QBoxLayout::LeftToRight ? Qt::AlignTop : Qt::Alignment();
    for (int i = 0; i < layout_->count(); ++i) layout_->setAlignment(layout_->itemAt(i)->widget(), align);
  }
  QWidget::resizeEvent(event);
}

// Builds the fixed frame once. Afterwards render touches only the title, subtitle, metrics and
// what lies inside tagHost_ and the three holders.
ExecutionWorkspace::ExecutionWorkspace(QWidget* parent) : QScrollArea(parent) {
  setObjectName(QStringLiteral("executionWorkspace"));
  setFrameShape(QFrame::NoFrame);
  // The body takes the viewport's width, which is how window resizes reach the metrics grid and
  // the two sections and switch their forms.
  setWidgetResizable(true);
  setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  auto* body = new QWidget;
  auto* l = new QVBoxLayout(body);
  l->setContentsMargins(24, 20, 24, 24);
  l->setSpacing(18);

  auto* head = new QHBoxLayout;
  auto* texts = new QVBoxLayout;
  texts->setSpacing(4);
  texts->addWidget(plainLabel(QStringLiteral("任务指挥台"), core::appFont(12, 600), AppColors::primaryBlue));
  title_ = plainLabel(QStringLiteral("项目指挥台"), core::appFont(22, 700), AppColors::primaryText);
  title_->setObjectName(QStringLiteral("workspaceTitle"));
  texts->addWidget(title_);
  subtitle_ = plainLabel(QString(), core::appFont(13), AppColors::secondaryText, Wrap::Yes);
  subtitle_->setObjectName(QStringLiteral("workspaceSubtitle"));
  texts->addWidget(subtitle_);
  head->addLayout(texts, 1);
  // An own widget for the status tag, so that render can replace the tag without disturbing the
  // header layout.
  tagHost_ = new QWidget;
  auto* tagLayout = new QHBoxLayout(tagHost_);
  tagLayout->setContentsMargins(0, 0, 0, 0);
  head->addWidget(tagHost_, 0, Qt::AlignTop);
  l->addLayout(head);

  metrics_ = new MetricsGrid;
  l->addWidget(metrics_);

  // The holders are made first because the section cards below take them in as content; the
  // members keep pointing at them for render.
  assignments_ = holder("assignmentList");
  active_ = holder("activeTaskList");
  sections_ = new SectionsRow(
      commandSection(QStringLiteral("group"), QStringLiteral("任务分配情况"), QStringLiteral("按负责人查看当前职责、状态和负载"),
                     assignments_),
      commandSection(QStringLiteral("track_changes"), QStringLiteral("正在进行"),
                     QStringLiteral("聚焦当前步骤、阻塞点和下一步动作"), active_));
  l->addWidget(sections_);

  auto* refresh = new widgets::ZoIconBtn(QStringLiteral("refresh"), QStringLiteral("刷新产出物"),
                                         widgets::ZoIconBtnVariant::ghost, 32);
  refresh->setObjectName(QStringLiteral("refreshDeliverables"));
  refresh->setOnPressed([this] { emit refreshPressed(); });
  auto* folder = new widgets::ZoIconBtn(QStringLiteral("folder_open"), QStringLiteral("打开工作目录"),
                                        widgets::ZoIconBtnVariant::ghost, 32);
  folder->setObjectName(QStringLiteral("openWorkFolder"));
  folder->setOnPressed([this] { emit openFolderPressed(); });
  deliverables_ = holder("deliverableList");
  l->addWidget(commandSection(QStringLiteral("inventory_2"), QStringLiteral("产出物"),
                              QStringLiteral("文档、代码、报告和数据结果在这里集中管理"), deliverables_, {refresh, folder}));
  // Collects spare height at the bottom when the viewport is taller than the content.
  l->addStretch();
  // The scroll area takes ownership of body here. The layout has to be set on body before this
  // call.
  setWidget(body);
}

// Rebuilds tag, metrics and all three lists on each call without comparing to the last state. Row
// widgets are therefore short-lived, and nothing outside should hold on to them between renders.
void ExecutionWorkspace::render(const ProjectChatPageState& page, const QList<TaskStep>& steps) {
  const bool tasks = hasTasks(steps);
  title_->setText(page.teamName.isEmpty() ? QStringLiteral("项目指挥台") : page.teamName);
  subtitle_->setText(tasks ? QStringLiteral("集中查看任务分配、执行进度和交付产出。")
                           : QStringLiteral("通过右侧输入框下达任务，系统会在这里展示分派、进度和产出物。"));
  const StepCounts counts = stepCounts(steps);
  clearLayout(tagHost_->layout());
  // Only a running step counts as executing: with two pending steps and none running the tag still
  // reads "等待任务".
  auto* tag = counts.running > 0 ? new widgets::ZoStatusTag(QStringLiteral("执行中"), AppColors::warningAmber)
                                 : new widgets::ZoStatusTag(QStringLiteral("等待任务"), AppColors::secondaryText);
  tag->setObjectName(QStringLiteral("workspaceTag"));
  addShown(tagHost_->layout(), tag);
  // The order is fixed by the tiles in MetricsGrid::setValues. The deliverables figure is the full
  // number, even though the list below stops at six.
  metrics_->setValues({counts.running, counts.pending, counts.done, counts.blocked, int(page.deliverables.size()),
                       int(page.inputFiles.size())});

  // Who does what.
  QLayout* rows = assignments_->layout();
  clearLayout(rows);
  const QList<models::ChatAgent> members = sortAgents(page.members);
  if (members.isEmpty()) {
    addShown(rows, commandEmpty(QStringLiteral("group"), QStringLiteral("还没有分配智能体"),
                                 QStringLiteral("先添加团队，任务下达后会在这里显示负责人和当前职责。")));
  }
  const MemberAppearance look = memberAppearance(AgentStatus::online);
  // Computed once outside the loop, since the text depends on the steps alone and is the same in
  // each row.
  const QString task = taskNameForAgent(steps);
  for (const models::ChatAgent& m : members) {
    auto* row = new QWidget;
    row->setObjectName(QStringLiteral("assignmentRow"));
    auto* r = new QHBoxLayout(row);
    r->setContentsMargins(0, 4, 0, 4);
    r->addWidget(iconLabel(QStringLiteral("smart_toy"), look.color, 20));
    auto* who = new QVBoxLayout;
    who->setSpacing(0);
    who->addWidget(plainLabel(m.name, core::appFont(13, 600), AppColors::primaryText));
    who->addWidget(plainLabel(m.role.isEmpty() ? QStringLiteral("智能体成员") : m.role, core::appFont(11),
                              AppColors::secondaryText));
    r->addLayout(who, 1);
    auto* taskLabel = plainLabel(task, core::appFont(12), AppColors::primaryText);
    taskLabel->setObjectName(QStringLiteral("memberTask"));
    r->addWidget(taskLabel);
    r->addWidget(new widgets::ZoStatusTag(look.label, look.color));
    addShown(rows, row);
  }

  // The steps in progress.
  QLayout* cards = active_->layout();
  clearLayout(cards);
  // The check on tasks matters: activeTaskList falls back to the first three steps, so the lone
  // idle step would otherwise get a card. With tasks the result has at least one step, so the
  // empty box below appears exactly when there are none.
  const QList<TaskStep> active = tasks ? activeTaskList(steps) : QList<TaskStep>{};
  if (active.isEmpty()) {
    addShown(cards, commandEmpty(QStringLiteral("checklist"), QStringLiteral("当前没有执行中的任务"),
                                  QStringLiteral("下达任务后，执行步骤、阻塞提醒和进度会显示在这里。")));
  }
  for (const TaskStep& s : active) {
    const StepAppearance a = stepAppearance(s.status);
    QColor border = a.color;
    // The border is a half transparent form of the status colour, while icon, tag and bar use it
    // at full strength.
    border.setAlphaF(0.5f);
    QFrame* card = borderedBox(border, "stepCard");
    auto* c = new QVBoxLayout(card);
    c->setContentsMargins(12, 10, 12, 10);
    c->setSpacing(6);
    auto* top = new QHBoxLayout;
    top->addWidget(iconLabel(a.icon, a.color, 18));
    auto* title = plainLabel(s.title, core::appFont(13, 600), AppColors::primaryText);
    title->setObjectName(QStringLiteral("stepTitle"));
    top->addWidget(title, 1);
    auto* stepTag = new widgets::ZoStatusTag(a.label, a.color);
    stepTag->setObjectName(QStringLiteral("stepTag"));
    top->addWidget(stepTag);
    c->addLayout(top);
    // The bar's length stands for the status, not for measured progress: each running step shows
    // 0.58.
    c->addWidget(new ProgressLine(a.bar, a.color));
    // The detail is optional; absent or empty, it gets no label, so the card has no blank line.
    if (s.detail && !s.detail->isEmpty()) {
      auto* detail = plainLabel(*s.detail, core::appFont(12), AppColors::secondaryText, Wrap::Yes);
      detail->setObjectName(QStringLiteral("stepDetail"));
      // Caps the wrapped text at two lines and cuts off the rest. A line spacing of 15 px gives 30
      // px.
      detail->setMaximumHeight(detail->fontMetrics().lineSpacing() * 2);
      c->addWidget(detail);
    }
    addShown(cards, card);
  }

  // The deliverables: the first six.
  QLayout* list = deliverables_->layout();
  clearLayout(list);
  // While loading, the spinner stands alone, even if the page still holds earlier deliverables;
  // the loop below tests the flag again for that reason.
  if (page.loadingDeliverables) {
    addShown(list, new widgets::ZoLoading(28));
  } else if (page.deliverables.isEmpty()) {
    addShown(list, commandEmpty(QStringLiteral("folder_open"), QStringLiteral("暂无产出物"),
                                 QStringLiteral("任务完成后，文档、代码、报告会出现在这里。")));
  }
  // Eight deliverables give six rows, in the order the page holds them.
  for (int i = 0; !page.loadingDeliverables && i < page.deliverables.size() && i < 6; ++i) {
    const models::Artifact& d = page.deliverables[i];
    auto* row = new QWidget;
    row->setObjectName(QStringLiteral("deliverableRow"));
    auto* r = new QHBoxLayout(row);
    r->setContentsMargins(0, 4, 0, 4);
    r->addWidget(iconLabel(QStringLiteral("insert_drive_file"), AppColors::accentViolet, 20));
    auto* texts = new QVBoxLayout;
    texts->setSpacing(0);
    texts->addWidget(plainLabel(d.name, core::appFont(13, 600), AppColors::primaryText));
    // A deliverable without an update time shows the moment of this render. The parts are joined
    // as they are, so an empty kind or source still leaves its separator.
    auto* meta = plainLabel(QStringList{d.kind, d.source, shortDate(d.updatedAt.value_or(QDateTime::currentDateTime()))}
                                .join(QStringLiteral(" · ")),
                            core::appFont(11), AppColors::secondaryText);
    meta->setObjectName(QStringLiteral("deliverableMeta"));
    texts->addWidget(meta);
    r->addLayout(texts, 1);
    r->addWidget(new widgets::ZoStatusTag(QStringLiteral("待验收"), AppColors::warningAmber));
    addShown(list, row);
  }
}

}  // namespace orbilune::app::screens::chat
