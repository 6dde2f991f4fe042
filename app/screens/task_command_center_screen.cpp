/*
 * Assembles the page from literals: free functions each build one column or panel as a widget
 * tree, and the constructor sets the three columns side by side. Small structs carry the rows'
 * texts, fractions and colours, which the tile, queue and bubble builders decode from UTF-8 and
 * turn into labels, tags and bars. Two small widgets paint themselves, the score ring and the chat
 * avatar; the rest is put together from the shared cc controls. Nothing here changes a widget once
 * the page is built, and the composer is the one child whose pointer the screen keeps, handed out
 * through chatConsole.
 */
#include "app/screens/task_command_center_screen.h"

#include <QBoxLayout>
#include <QGridLayout>
#include <QLabel>
#include <QPainter>
#include <QPainterPath>
#include <QPlainTextEdit>
#include <QScrollArea>

#include "app/core/app_theme.h"
#include "app/screens/command_centre_controls.h"
#include "app/widgets/page_load.h"
#include "app/widgets/zo_button.h"

namespace orbilune::app::screens {

namespace {

using cc::Box;
using cc::BoxStyle;
using cc::column;
using cc::elided;
using cc::Hairlined;
using cc::label;
using cc::Panel;
using cc::row;
using cc::scrolling;
using cc::Tag;
using cc::Tint;
namespace tone = cc::tone;

// --- the left column -------------------------------------------------------------------

class RingScore : public QWidget {
 public:
  static constexpr int kSize = 118;
  static constexpr int kStroke = 13;
  // The ring is filled this far whatever the text says.
  static constexpr qreal kFill = 0.78;

  explicit RingScore(const QString& score) : score_(score) {
    setFixedSize(kSize, kSize);
    // The score is painted rather than held in a label, so the accessible name is what lets a
    // screen reader announce it.
    setAccessibleName(score);
  }

 protected:
  void paintEvent(QPaintEvent*) override {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    // A pen paints half its width on either side of the path, so the rectangle is pulled in by 6.5
    // px on each side: 118 becomes a 105 px circle whose 13 px stroke ends at the widget's edge
    // instead of being clipped.
    const QRectF r = QRectF(rect()).adjusted(kStroke / 2.0, kStroke / 2.0, -kStroke / 2.0, -kStroke / 2.0);
    // The faint full circle is the track; it has to be drawn first so the green arc lies on top of
    // it.
    p.setPen(QPen(QColor(255, 255, 255, 20), kStroke));
    p.drawEllipse(r);
    // The round cap reaches half a stroke, 6.5 px, beyond each end of the arc, so the ring looks
    // slightly fuller than its exact angle.
    p.setPen(QPen(tone::green, kStroke, Qt::SolidLine, Qt::RoundCap));
    // Qt counts arc angles in sixteenths of a degree, counter-clockwise from three o'clock. 90 *
    // 16 therefore starts at the top and the minus sign runs clockwise: 0.78 * 360 * 16 is 4492.8,
    // cut to 4492, or about 281 degrees.
    p.drawArc(r, 90 * 16, -int(kFill * 360 * 16));
    p.setFont(core::appFont(26, 800));
    p.setPen(tone::green);
    p.drawText(rect(), Qt::AlignCenter, score_);
  }

 private:
  QString score_;
};

class MetricLine : public Hairlined {
 public:
  MetricLine(const QString& name, const QString& value, const QColor& colour) : Hairlined(Edge::bottom) {
    auto* r = new QHBoxLayout(this);
    // The 8 px above and below are the whole gap between two lines, because the panel that holds
    // them sets its own spacing to 0.
    r->setContentsMargins(0, 8, 0, 8);
    r->addWidget(label(name, 13, 400, tone::secondary));
    r->addStretch(1);
    r->addWidget(label(value, 22, 800, colour));
  }
};

// One agent's tile, used by both the left rail and the chat column. The pointers refer to string
// literals, so nothing is owned; load is a fraction that goes to the progress bar, and tone
// colours both the bar and the status tag.
struct LoadRow {
  const char* name;
  const char* duties;
  const char* status;
  qreal load;
  QColor tone;
};

// A tile: name with the status tag, duties, then the load bar.
Box* agentTile(const LoadRow& r, bool elide) {
  auto* tile = new Box(BoxStyle::tile());
  auto* c = column(tile, 12, 8);
  auto* top = row();
  // The elided name takes the stretch itself, so it gives way when a tile is narrow, as in the
  // chat's two-column grid. The plain label keeps its full width and a separate stretch pushes the
  // tag to the right edge.
  if (elide) {
    top->addWidget(elided(QString::fromUtf8(r.name), 13, 700, tone::light), 1);
  } else {
    top->addWidget(label(QString::fromUtf8(r.name), 13, 700, tone::light));
    top->addStretch(1);
  }
  top->addWidget(new Tag(QString::fromUtf8(r.status), r.tone));
  c->addLayout(top);
  c->addWidget(label(QString::fromUtf8(r.duties), 12, 400, tone::secondary));
  c->addWidget(new cc::ProgressBar(r.load, r.tone));
  return tile;
}

// The score and situation panels keep their natural height; the load panel is added with a stretch
// and takes what is left, so a short window shrinks the scrolling agent list first.
QWidget* leftRail() {
  auto* rail = new QWidget;
  rail->setObjectName(QStringLiteral("ccLeftStatusRail"));
  rail->setFixedWidth(TaskCommandCenterScreen::kLeftWidth);
  auto* c = column(rail, 0, TaskCommandCenterScreen::kGap);

  auto* score = new Panel(18);
  score->setObjectName(QStringLiteral("ccScorePanel"));
  score->content()->addWidget(cc::sectionTitle(QStringLiteral("今日执行稳定度")));
  // This text and RingScore::kFill are independent: 78% agrees with 0.78 only because both were
  // written that way, so change them together.
  score->content()->addWidget(new RingScore(QStringLiteral("78%")), 0, Qt::AlignHCenter);
  QLabel* note = label(QStringLiteral("队列健康，1 个发布前阻塞需要处理"), 12, 400, tone::secondary, true);
  note->setAlignment(Qt::AlignHCenter);
  score->content()->addWidget(note);
  c->addWidget(score);

  auto* situation = new Panel(18);
  // With the panel's spacing at 0, the gap under the title comes from the explicit 6 px and the
  // gaps between the lines from their own margins.
  situation->content()->setSpacing(0);
  situation->content()->addWidget(cc::sectionTitle(QStringLiteral("关键态势")));
  situation->content()->addSpacing(6);
  situation->content()->addWidget(new MetricLine(QStringLiteral("进行中"), QStringLiteral("2"), tone::amber));
  situation->content()->addWidget(new MetricLine(QStringLiteral("待你确认"), QStringLiteral("1"), tone::red));
  situation->content()->addWidget(new MetricLine(QStringLiteral("今日产出"), QStringLiteral("7"), tone::green));
  c->addWidget(situation);

  auto* load = new Panel(18);
  load->setObjectName(QStringLiteral("ccAgentLoadPanel"));
  load->content()->addWidget(cc::sectionTitle(QStringLiteral("智能体负载")));
  auto* list = new QWidget;
  auto* lc = column(list, 0, 10);
  const LoadRow rows[] = {{"协调者", "拆解任务 / 分派验收", "忙", 0.72, tone::amber},
                          {"内容策略", "选题 / 结构 / 复盘", "忙", 0.64, tone::amber},
                          {"文案生产", "正文 / 标题 / 封面文案", "待命", 0.28, tone::blue},
                          {"验收智能体", "检查清单 / 报告导出", "可用", 0.18, tone::green}};
  for (const LoadRow& r : rows) lc->addWidget(agentTile(r, false));
  // The trailing stretch soaks up spare height, so the tiles stay packed at the top instead of
  // spreading over the list.
  lc->addStretch(1);
  load->content()->addWidget(scrolling(list), 1);
  c->addWidget(load, 1);
  return rail;
}

// --- the middle column ---------------------------------------------------------------------

QWidget* heroPanel() {
  Panel* hero = cc::heroPanel(
      22, 220,
      {.eyebrow = QStringLiteral("任务指挥台 V2"),
       .headline = QStringLiteral("把任务推进、阻塞处理和交付验收收束到一条主线。"),
       .line = QStringLiteral("主视图优先回答：现在谁在做什么、卡在哪里、下一步要点哪里。聊天窗口承担指令、回执和智能体状态。")},
      cc::statusPod(220, QStringLiteral("当前主任务"), QStringLiteral("87%"), QStringLiteral("内容增长计划正在验收前收尾")));
  hero->setObjectName(QStringLiteral("ccHeroCommandPanel"));
  return hero;
}

QWidget* kpiCard(const QString& name, const QString& value, const QColor& colour) {
  auto* card = new Panel(16, 96);
  card->content()->setSpacing(4);
  card->content()->addWidget(label(name, 12, 400, tone::secondary));
  card->content()->addWidget(label(value, 26, 800, colour));
  return card;
}

// percent is the text shown and fraction is what the bar gets. Neither is computed from the other,
// so a row that says 74% must also carry 0.74.
struct QueueItem {
  const char* title;
  const char* detail;
  const char* status;
  const char* percent;
  qreal fraction;
  QColor tone;
};

Box* queueRow(const QueueItem& q) {
  auto* tile = new Box(BoxStyle::tile());
  // Each row gets the same object name, so a lookup by name has to use findChildren to reach more
  // than the first.
  tile->setObjectName(QStringLiteral("ccQueueRow"));
  auto* r = new QHBoxLayout(tile);
  r->setContentsMargins(14, 12, 14, 12);
  r->setSpacing(12);
  auto* left = new QVBoxLayout;
  left->setSpacing(6);
  // Title and detail are both elided, and the left side holds the row's stretch, so long texts
  // give way before the status and percentage do.
  left->addWidget(elided(QString::fromUtf8(q.title), 13, 700, tone::light));
  left->addWidget(elided(QString::fromUtf8(q.detail), 12, 400, tone::secondary));
  auto* bar = new cc::ProgressBar(q.fraction, q.tone);
  // A fixed width gives the bars of all rows the same length, so their fills can be compared by
  // eye.
  bar->setFixedWidth(160);
  left->addWidget(bar);
  r->addLayout(left, 1);
  auto* right = new QVBoxLayout;
  right->setSpacing(6);
  // Right alignment keeps the tag at its own size; without it the layout would stretch the tag
  // over the column's width.
  right->addWidget(new Tag(QString::fromUtf8(q.status), q.tone), 0, Qt::AlignRight);
  QLabel* percent = label(QString::fromUtf8(q.percent), 20, 800, tone::light);
  percent->setObjectName(QStringLiteral("ccQueuePercent"));
  percent->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
  right->addWidget(percent);
  r->addLayout(right);
  return tile;
}

QWidget* queuePanel() {
  auto* panel = new cc::ListPanel(new cc::PanelHeader(QStringLiteral("执行队列"), QStringLiteral("只展示会影响交付的任务"),
                                                      new Tag(QStringLiteral("2 个执行中"), tone::amber)),
                                  cc::ListPanel::Rows::scrolling);
  panel->setObjectName(QStringLiteral("ccQueuePanel"));
  const QueueItem items[] = {
      {"生成 12 个可发布选题", "内容策略  /  预计 8 分钟完成", "执行中", "74%", 0.74, tone::amber},
      {"补齐发布前检查清单", "验收智能体  /  缺少价格区间", "阻塞", "58%", 0.58, tone::red},
      {"撰写高优先级选题正文", "文案生产  /  等待选题确认", "已分配", "16%", 0.16, tone::blue},
      {"整理线索跟进话术", "线索运营  /  等待最终验收", "待验收", "92%", 0.92, tone::green}};
  for (const QueueItem& q : items) panel->addRow(queueRow(q));
  return panel;
}

struct Artifact {
  const char* badge;
  const char* file;
  const char* description;
  const char* status;
  QColor tone;
};

QWidget* artifactsPanel() {
  auto* panel = new cc::ListPanel(new cc::PanelHeader(QStringLiteral("产出物"), QStringLiteral("最近可验收文件")),
                                  cc::ListPanel::Rows::scrolling);
  panel->setObjectName(QStringLiteral("ccArtifactsPanel"));
  // The width is fixed here and the queue beside it has the stretch, so resizing the window
  // changes the queue alone. At the middle column's minimum of 560 px the queue gets 254 px less
  // one gap.
  panel->setFixedWidth(306);
  const Artifact items[] = {{"MD", "content_topics.md", "12 个选题矩阵\n内容策略生成", "待验收", tone::amber},
                            {"CSV", "lead_followup.csv", "高意向线索跟进\n线索运营生成", "已验收", tone::green},
                            {"RPT", "delivery_report.md", "交付报告草稿\n等待汇总", "草稿", tone::violet}};
  for (const Artifact& a : items) {
    auto* tile = new Box(BoxStyle::tile());
    auto* tc = column(tile, 12, 6);
    auto* top = row();
    top->addWidget(label(QString::fromUtf8(a.badge), 12, 800, tone::cyan));
    top->addStretch(1);
    top->addWidget(new Tag(QString::fromUtf8(a.status), a.tone));
    tc->addLayout(top);
    tc->addWidget(elided(QString::fromUtf8(a.file), 13, 700, tone::light));
    // The description literals contain a line break, so each one takes at least two lines.
    tc->addWidget(label(QString::fromUtf8(a.description), 12, 400, tone::secondary, true));
    panel->addRow(tile);
  }
  return panel;
}

// The hero panel and the row of figures keep their natural height, and the lower row with the
// queue and the artefacts has the stretch and fills the rest of the column.
QWidget* commandMain() {
  auto* main = new QWidget;
  main->setObjectName(QStringLiteral("ccCommandMain"));
  auto* c = column(main, 0, TaskCommandCenterScreen::kGap);
  c->addWidget(heroPanel());
  auto* kpis = row(TaskCommandCenterScreen::kGap);
  // The same stretch of 1 on each of the four cards shares the row's width among them, whatever
  // the length of their values.
  kpis->addWidget(kpiCard(QStringLiteral("执行队列"), QStringLiteral("5"), tone::light), 1);
  kpis->addWidget(kpiCard(QStringLiteral("待验收产物"), QStringLiteral("3"), tone::violet), 1);
  kpis->addWidget(kpiCard(QStringLiteral("账号托管风险"), QStringLiteral("中"), tone::amber), 1);
  kpis->addWidget(kpiCard(QStringLiteral("平均响应"), QStringLiteral("18ms"), tone::green), 1);
  c->addLayout(kpis);
  auto* lower = row(TaskCommandCenterScreen::kGap);
  lower->addWidget(queuePanel(), 1);
  lower->addWidget(artifactsPanel());
  c->addLayout(lower, 1);
  return main;
}

// --- the right column ------------------------------------------------------------------------

class Avatar : public QWidget {
 public:
  // systemNote also uses this size for its left inset, so a change here moves the notes along with
  // the bubbles.
  static constexpr int kSize = 28;
  Avatar(const QString& letter, bool mine) : letter_(letter), mine_(mine) { setFixedSize(kSize, kSize); }

 protected:
  void paintEvent(QPaintEvent*) override {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(Qt::NoPen);
    p.setBrush(mine_ ? tone::cyan : QColor(255, 255, 255, 20));
    p.drawRoundedRect(QRectF(rect()), 8, 8);
    p.setFont(core::appFont(12, 800));
    // The letter's colour is the reverse of the tile's: page colour on a cyan tile for the user,
    // cyan on a faint white tile for an agent.
    p.setPen(mine_ ? tone::page : tone::cyan);
    p.drawText(rect(), Qt::AlignCenter, letter_);
  }

 private:
  QString letter_;
  bool mine_;
};

// One chat message. mine decides the side the avatar stands on, the bubble's and avatar's colours
// and the object name; sender and avatar are plain texts and decide nothing.
struct Bubble {
  const char* avatar;
  const char* sender;
  const char* time;
  const char* text;
  bool mine;
};

QWidget* chatBubble(const Bubble& b) {
  auto* line = new QWidget;
  line->setObjectName(b.mine ? QStringLiteral("ccMineBubble") : QStringLiteral("ccAgentBubble"));
  auto* r = new QHBoxLayout(line);
  r->setContentsMargins(0, 0, 0, 0);
  r->setSpacing(9);
  auto* bubble = new Tint(b.mine ? cc::withAlpha(tone::cyan, 30) : QColor(255, 255, 255, 10),
                          b.mine ? cc::withAlpha(tone::cyan, 60) : QColor(255, 255, 255, 16));
  auto* bc = column(bubble, 10, 4);
  auto* head = row(8);
  head->addWidget(label(QString::fromUtf8(b.sender), 12, 700, tone::light));
  head->addWidget(label(QString::fromUtf8(b.time), 11, 400, tone::faint));
  head->addStretch(1);
  bc->addLayout(head);
  QLabel* text = label(QString::fromUtf8(b.text), 13, 400, tone::light, true);
  // A label's text cannot be selected by default; this lets the user mark and copy a message.
  text->setTextInteractionFlags(Qt::TextSelectableByMouse);
  bc->addWidget(text);
  auto* avatar = new Avatar(QString::fromUtf8(b.avatar), b.mine);
  // Items are laid out in the order they are added, so adding the bubble first puts the user's
  // avatar on the right. Top alignment keeps the avatar beside the first line of a long message.
  if (b.mine) {
    r->addWidget(bubble, 1);
    r->addWidget(avatar, 0, Qt::AlignTop);
  } else {
    r->addWidget(avatar, 0, Qt::AlignTop);
    r->addWidget(bubble, 1);
  }
  return line;
}

QWidget* systemNote(const QString& text) {
  auto* holder = new QWidget;
  auto* r = new QHBoxLayout(holder);
  // In line with the bubbles: the avatar's width and the gap.
  r->setContentsMargins(Avatar::kSize + 9, 0, 0, 0);
  auto* note = new Tint(cc::withAlpha(tone::amber, 20), cc::withAlpha(tone::amber, 56));
  note->setObjectName(QStringLiteral("ccSystemNote"));
  column(note, 10, 0)->addWidget(label(text, 12, 400, tone::secondary, true));
  r->addWidget(note);
  return holder;
}

// Builds the header, the scrolling conversation and the composer from top to bottom. composerOut
// is written without a check, so it must not be null; the edit it receives belongs to the returned
// panel's widget tree and must not be deleted by the caller.
QWidget* chatConsole(QPlainTextEdit** composerOut) {
  auto* panel = new Panel(0);
  panel->setObjectName(QStringLiteral("ccAgentChatConsole"));
  panel->setFixedWidth(TaskCommandCenterScreen::kRightWidth);
  // Header, body and composer touch each other; each brings its own inner margins, and the
  // hairlines under the header and above the composer separate them.
  panel->content()->setSpacing(0);

  auto* header = new Hairlined(Hairlined::Edge::bottom);
  auto* hr = new QHBoxLayout(header);
  hr->setContentsMargins(18, 14, 18, 14);
  auto* ht = new QVBoxLayout;
  ht->setSpacing(2);
  ht->addWidget(label(QStringLiteral("协作聊天"), 15, 700, tone::light));
  ht->addWidget(label(QStringLiteral("智能体状态、任务回执和你的指令集中在这里。"), 12, 400, tone::secondary, true));
  hr->addLayout(ht, 1);
  hr->addWidget(new Tag(QStringLiteral("4 在线"), tone::green), 0, Qt::AlignVCenter);
  panel->content()->addWidget(header);

  auto* body = new QWidget;
  auto* bc = column(body, 14, 10);
  auto* grid = new QGridLayout;
  grid->setSpacing(8);
  const LoadRow cards[] = {{"协调者", "拆解任务 / 分派验收", "调度中", 0.72, tone::amber},
                           {"内容策略", "选题矩阵 / 转化排序", "执行", 0.74, tone::amber},
                           {"验收智能体", "检查清单 / 风险校验", "阻塞", 0.58, tone::red},
                           {"文案生产", "正文 / 标题 / 封面文案", "待命", 0.16, tone::blue}};
  // Fills a grid of two columns row by row: index 2 goes to row 1, column 0 and index 3 to row 1,
  // column 1. The bound of 4 must follow the length of cards.
  for (int i = 0; i < 4; ++i) grid->addWidget(agentTile(cards[i], true), i / 2, i % 2);
  bc->addLayout(grid);

  auto* handoff = new Tint(cc::withAlpha(tone::cyan, 18), cc::withAlpha(tone::cyan, 46));
  auto* hc = column(handoff, 12, 4);
  hc->addWidget(label(QStringLiteral("当前接力"), 13, 700, tone::light));
  hc->addWidget(label(QStringLiteral("内容策略正在生成选题矩阵；验收智能体等待你补充主推产品价格区间。"), 12, 400,
                      tone::secondary, true));
  bc->addWidget(handoff);

  auto* messages = new QWidget;
  messages->setObjectName(QStringLiteral("ccMessageList"));
  auto* mc = column(messages, 0, 12);
  const Bubble bubbles[] = {
      {"你", "你", "刚刚", "请基于当前品牌定位和历史内容表现，规划本周小红书内容增长任务。", true},
      {"协", "协调者", "1 分钟前", "已拆成 5 个子任务：选题、正文、封面、标签、发布前检查。内容策略和验收智能体已接单。", false},
      {"策", "内容策略", "执行中", "正在按转化潜力排序 12 个选题，预计 8 分钟内提交可验收矩阵。", false}};
  for (const Bubble& b : bubbles) mc->addWidget(chatBubble(b));
  mc->addWidget(systemNote(QStringLiteral("阻塞回执：发布检查清单缺少“本周主推产品价格区间”。补充后验收智能体会继续执行。")));
  mc->addStretch(1);
  // Only the messages scroll: the agent tiles and the handoff note above them stay in view, and
  // the list takes the height that remains.
  bc->addWidget(scrolling(messages), 1);
  panel->content()->addWidget(body, 1);

  auto* composer = new Hairlined(Hairlined::Edge::top);
  auto* cc2 = column(composer, 14, 10);
  auto* tags = row(8);
  tags->addWidget(new Tag(QStringLiteral("自动分派"), tone::amber));
  tags->addWidget(new Tag(QStringLiteral("回应阻塞"), tone::red));
  tags->addWidget(new Tag(QStringLiteral("附加资料"), tone::blue));
  tags->addStretch(1);
  cc2->addLayout(tags);
  auto* edit = new QPlainTextEdit(QStringLiteral("主推产品价格区间为 399-699 元，优先强调本地部署、交付可追踪和人工审核边界。"));
  edit->setObjectName(QStringLiteral("ccComposer"));
  edit->setAccessibleName(QStringLiteral("给智能体的指令"));
  // Tab would otherwise insert a tab character and keep keyboard users from reaching the send
  // button.
  edit->setTabChangesFocus(true);
  // The font has to be set before the height is worked out below, since that uses the edit's own
  // font metrics.
  edit->setFont(core::appFont(13));
  // Three lines inside the theme's field padding (14) and border (2 when
  // focused).
  const int frame = 2 * (14 + 2 + int(edit->document()->documentMargin()));
  // With a document margin of 4, frame is 2 * (14 + 2 + 4) = 40, so a line spacing of 18 gives 3 *
  // 18 + 40 = 94 px. A change to the theme's padding or border has to be repeated in frame.
  edit->setFixedHeight(3 * edit->fontMetrics().lineSpacing() + frame);
  cc2->addWidget(edit);
  auto* send = row(10);
  send->addWidget(label(QStringLiteral("发送后会自动带给验收智能体，并更新执行队列。"), 11, 400, tone::faint, true), 1);
  auto* button = new widgets::ZoButton(QStringLiteral("发送给智能体"), widgets::ZoButtonVariant::accent,
                                       widgets::ZoButtonSize::small);
  button->setObjectName(QStringLiteral("ccSendButton"));
  // Enabled, and on purpose without an effect: the page is a showcase.
  button->setOnPressed([] {});
  send->addWidget(button);
  cc2->addLayout(send);
  panel->content()->addWidget(composer);
  *composerOut = edit;
  return panel;
}

}  // namespace

TaskCommandCenterScreen::TaskCommandCenterScreen(QWidget* parent) : QWidget(parent) {
  setObjectName(QStringLiteral("TaskCommandCenterScreen"));
  // The minimum width is the sum of the parts: two margins, two gaps and 292 + 364 + 560 = 1216 px
  // of columns. A new column or gap has to be added to this sum as well.
  QHBoxLayout* columns = cc::columnsPage(
      this, QStringLiteral("ccPageScroll"),
      {2 * kMargin + kLeftWidth + kRightWidth + 2 * kGap + kMinMiddleWidth, kMinHeight});
  columns->addWidget(leftRail());
  // The middle column alone has a stretch; the other two set fixed widths, so extra window width
  // goes to the middle.
  columns->addWidget(commandMain(), 1);
  // This call also sets composer_, which is null until then.
  columns->addWidget(chatConsole(&composer_));
  widgets::PageLoad::markLoaded(this);
}

}  // namespace orbilune::app::screens
