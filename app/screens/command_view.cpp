/*
 * Builds the Qt widgets of an operations console: a task centre that sorts jobs into lanes, and a
 * command deck with a chat workspace. Data comes in through the panels' setInputs methods, which
 * compare it with the inputs kept from the last call and rebuild only when something they draw has
 * changed. The deck passes its inputs to the workspace, which spreads them over the session rail,
 * the timeline and the preset buttons. Presses travel back out through std::function callbacks.
 * Such a callback may bring in new inputs while the press is still being handled, so replaced
 * panels and tiles are detached at once and deleted later.
 */
#include "app/screens/command_view.h"

#include <QBoxLayout>
#include <QClipboard>
#include <QLabel>
#include <QPainter>
#include <QPainterPath>
#include <QPushButton>
#include <QResizeEvent>
#include <QScrollArea>
#include <QScrollBar>
#include <QTimer>
#include <QVariantAnimation>

#include <algorithm>
#include <utility>

#include "app/core/app_theme.h"
#include "app/models/json_read.h"
#include "app/screens/console_palette.h"
#include "app/screens/ops_compute.h"
#include "app/screens/ops_task_centre.h"
#include "app/widgets/accessible_control.h"
#include "app/widgets/columns_layout.h"
#include "app/widgets/flow_layout.h"
#include "app/widgets/icons.h"
#include "app/widgets/labels.h"

namespace orbilune::app::screens::command {

namespace {

using core::Json;

namespace palette = console_palette;

// Replaces the colour's own alpha, from 0 to 1, rather than scaling it. The parameter is a copy,
// so the shared palette colour passed in stays unchanged.
QColor alpha(QColor c, qreal a) {
  c.setAlphaF(float(a));
  return c;
}

// The label comes back without a parent; the layout that takes it in gives it one, and with it an
// owner.
QLabel* text(const QString& t, int px, int weight, const QColor& colour, bool wrap = false) {
  // Titles, chat texts and packages come from outside: never markup.
  return widgets::plainLabel(t, core::appFont(px, weight), colour, wrap ? widgets::Wrap::Yes : widgets::Wrap::No);
}

// For texts whose length the data decides, such as job titles and mission values. Callers ask for
// two lines where a title is the main content of the card.
QLabel* elided(const QString& t, int px, int weight, const QColor& colour, int lines = 1) {
  return new widgets::ElidedLabel(t, core::appFont(px, weight), colour, lines);
}

// The widget is a fixed square, so its width also serves as the icon size passed to paintIcon.
class Icon : public QWidget {
 public:
  Icon(const QString& name, QColor colour, int size = 18) : name_(name), colour_(colour) { setFixedSize(size, size); }

 protected:
  void paintEvent(QPaintEvent*) override {
    QPainter p(this);
    widgets::paintIcon(p, rect(), name_, colour_, width());
  }

 private:
  QString name_;
  QColor colour_;
};

// A pill of coloured runs on a tint: the console's chips, badges and tags.
class Pill : public QWidget {
 public:
  // One stretch of text with its own colour and weight. A pill draws its runs from left to right
  // on a single line.
  struct Run {
    QString text;
    QColor colour;
    int weight;
  };
  // The fixed size policy keeps a layout from stretching the pill beyond sizeHint, which would
  // leave empty tint after the last run.
  Pill(std::vector<Run> runs, QColor tone, bool dot, int px = 11) : runs_(std::move(runs)), tone_(tone), dot_(dot) {
    setFont(core::appFont(px, 700));
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    QStringList parts;
    // Reads runs_, not the parameter: the parameter was moved from in the initialiser list. Runs
    // "待审核" and "3" give the accessible name "待审核 3".
    for (const Run& r : runs_) parts << r.text;
    setAccessibleName(parts.join(QLatin1Char(' ')));
  }
  // The accessible name is the one stored copy of the joined text, so changing that name changes
  // this result too.
  QString text() const { return accessibleName(); }
  QSize sizeHint() const override {
    // Must add up to the same advances as paintEvent: 8 pixels of padding at both ends, 12 for the
    // dot, and 5 after each run. With a dot and runs 30 and 10 wide this gives 16 + 12 + 35 + 15 =
    // 78. If the two drift apart, the last run is cut off or the pill ends in a gap.
    int w = 16 + (dot_ ? 12 : 0);
    for (const Run& r : runs_) w += QFontMetrics(core::appFont(font().pixelSize(), r.weight)).horizontalAdvance(r.text) + 5;
    return {w, QFontMetrics(font()).height() + 8};
  }
  // Equal to the size hint, so a tight layout cannot squeeze the pill and cut its text.
  QSize minimumSizeHint() const override { return sizeHint(); }

 protected:
  void paintEvent(QPaintEvent*) override {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    // A 1 pixel pen is centred on its path, so the half pixel inset puts the border on whole
    // pixels and keeps it inside the widget.
    const QRectF r = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
    p.setPen(QPen(alpha(tone_, 0.3), 1));
    p.setBrush(alpha(tone_, 0.1));
    p.drawRoundedRect(r, r.height() / 2, r.height() / 2);
    qreal x = 8;
    if (dot_) {
      p.setPen(Qt::NoPen);
      p.setBrush(alpha(tone_, 0.35));
      // The centre lies at 11, so the faint halo covers 6 to 16 and the solid core 8 to 14. After
      // the dot x moves to 20, where the first run starts.
      p.drawEllipse(QPointF(x + 3, r.center().y()), 5, 5);
      p.setBrush(tone_);
      p.drawEllipse(QPointF(x + 3, r.center().y()), 3, 3);
      x += 12;
    }
    for (const Run& run : runs_) {
      // Measured in the run's own weight, as in sizeHint, because a bolder weight is usually wider
      // than a lighter one.
      const QFont f = core::appFont(font().pixelSize(), run.weight);
      p.setFont(f);
      p.setPen(run.colour);
      const int w = QFontMetrics(f).horizontalAdvance(run.text);
      // The spare pixel of width keeps the last glyph from being clipped when the measured advance
      // falls slightly short of what is drawn.
      p.drawText(QRectF(x, 0, w + 1, height()), Qt::AlignVCenter | Qt::AlignLeft, run.text);
      x += w + 5;
    }
  }

 private:
  std::vector<Run> runs_;
  QColor tone_;
  bool dot_;
};

// Label and value are separate runs so that the value can stand out: a slate label in weight 600,
// then the value in the chip's colour in weight 900.
Pill* statusChip(const QString& label, const QString& value, QColor colour) {
  auto* chip = new Pill({{label, palette::slate, 600}, {value, colour, 900}}, colour, true, 12);
  chip->setObjectName(QStringLiteral("opsStatusChip"));
  return chip;
}
Pill* inlineTag(const QString& label, QColor colour) {
  auto* tag = new Pill({{label, colour, 700}}, colour, false);
  tag->setObjectName(QStringLiteral("opsInlineTag"));
  return tag;
}

// A rounded card: a fill, a border and an optional tint of a colour.
class Card : public QFrame {
 public:
  // Also used for small dots: an 8 by 8 card with radius 4 and the same colour for fill and border
  // draws as a circle.
  Card(QColor fill, QColor border, qreal radius = 12) : fill_(fill), border_(border), radius_(radius) {}
  // The update call is needed because changing the two fields does not repaint the widget.
  void setLook(QColor fill, QColor border) {
    fill_ = fill;
    border_ = border;
    update();
  }

 protected:
  void paintEvent(QPaintEvent*) override {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(QPen(border_, 1));
    p.setBrush(fill_);
    p.drawRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), radius_, radius_);
  }

 private:
  QColor fill_, border_;
  qreal radius_;
};

// The console panel look: the panel colour, an accent border and wash.
void paintFrame(QWidget* w, const QColor& accent) {
  QPainter p(w);
  p.setRenderHint(QPainter::Antialiasing);
  const QRectF r = QRectF(w->rect()).adjusted(0.5, 0.5, -0.5, -0.5);
  QPainterPath path;
  path.addRoundedRect(r, 12, 12);
  // The layers go from back to front: an opaque-path fill in the panel colour, then the accent
  // wash fading from the top left to the bottom right, then the border. Drawing the border last
  // keeps the wash from tinting it.
  p.fillPath(path, palette::panel);
  QLinearGradient wash(r.topLeft(), r.bottomRight());
  wash.setColorAt(0, alpha(accent, 0.10));
  wash.setColorAt(1, Qt::transparent);
  p.fillPath(path, wash);
  p.setPen(QPen(alpha(accent, 0.45), 1));
  p.drawPath(path);
}

// Returned without an owner. The caller must hand it to addLayout or setLayout, and may then
// replace the zero margins, as missionNode does.
QBoxLayout* hbox(int spacing = 8) {
  auto* b = new QHBoxLayout;
  b->setContentsMargins(0, 0, 0, 0);
  b->setSpacing(spacing);
  return b;
}

// Installs itself on the widget, so the widget must not have a layout yet: Qt refuses a second
// one. All four margins are equal; callers that need others build their layout by hand.
QVBoxLayout* vbox(QWidget* on, int margin, int spacing) {
  auto* b = new QVBoxLayout(on);
  b->setContentsMargins(margin, margin, margin, margin);
  b->setSpacing(spacing);
  return b;
}

// The header of a console panel: icon, title over subtitle, the trailing
// control at the right.
QWidget* panelHeader(const QString& icon, QColor colour, const QString& title, const QString& subtitle,
                     QWidget* trailing = nullptr) {
  auto* w = new QWidget;
  auto* row = new QHBoxLayout(w);
  row->setContentsMargins(0, 0, 0, 0);
  row->setSpacing(12);
  auto* box = new Card(alpha(colour, 0.14), alpha(colour, 0.35), 10);
  box->setFixedSize(38, 38);
  auto* inner = new QVBoxLayout(box);
  // Margins of 9 in a box of 38 leave 38 - 18 = 20 pixels, exactly the size of the icon.
  inner->setContentsMargins(9, 9, 9, 9);
  inner->addWidget(new Icon(icon, colour, 20));
  row->addWidget(box, 0, Qt::AlignTop);
  auto* texts = new QVBoxLayout;
  texts->setSpacing(3);
  texts->addWidget(text(title, 17, 800, Qt::white));
  QLabel* sub = text(subtitle, 12, 400, palette::slate, true);
  sub->setObjectName(QStringLiteral("opsPanelSubtitle"));
  texts->addWidget(sub);
  // The stretch gives the texts all spare width, which pushes the trailing control to the right
  // edge.
  row->addLayout(texts, 1);
  if (trailing) row->addWidget(trailing, 0, Qt::AlignTop);
  return w;
}

// Takes a widget out of its panel at once, and deletes it once whatever
// signal it is in the middle of (a press of one of its buttons) has ended.
void retire(QWidget* w) {
  w->hide();
  // Losing its parent also removes the widget from the parent's layout, so a replacement can be
  // added to that layout in the same call without the two standing side by side.
  w->setParent(nullptr);
  w->deleteLater();
}

// Empties a layout but keeps the layout itself, so its owner can fill it again. The loop ends when
// takeAt finds nothing at index 0 and returns null.
void clearLayout(QLayout* layout) {
  while (QLayoutItem* item = layout->takeAt(0)) {
    if (QWidget* w = item->widget()) retire(w);
    // Widgets in a nested layout are children of the surrounding widget, not of the layout.
    // Deleting the layout alone would leave them on screen, so they have to be retired through
    // this recursion.
    if (QLayout* l = item->layout()) clearLayout(l);
    // A nested layout is its own item, so this deletes it and must come after the recursion above.
    // For a widget the item is just a wrapper, and the widget lives on until its deferred delete.
    delete item;
  }
}

QString jobTitle(const Json& job, const QString& fallback) { return ops::jobText(job, "title", fallback); }

QColor stageColour(ops::QueueStage stage) {
  // There is no default case, so a compiler that warns about unhandled enumerators will point here
  // when a stage is added. The done stage leaves the switch and takes the final return.
  switch (stage) {
    case ops::QueueStage::planned: return palette::blue;
    case ops::QueueStage::review: return palette::pink;
    case ops::QueueStage::confirm: return palette::amber;
    case ops::QueueStage::done: break;
  }
  return palette::green;
}

// A missing or null platform gives the generic word, while an id outside the table is shown as it
// stands: "bilibili" becomes "B站", and an unlisted "abc" stays "abc".
QString platformLabel(const Json& job) {
  auto it = job.find("platform");
  if (it == job.end() || it->is_null()) return QStringLiteral("平台");
  const QString id = models::textForm(*it);
  static const std::pair<const char*, const char*> labels[] = {
      {"douyin", "抖音"}, {"kuaishou", "快手"}, {"xiaohongshu", "小红书"}, {"weibo", "微博"},         {"bilibili", "B站"},
      {"zhihu", "知乎"},  {"toutiao", "头条"},  {"baidu", "百度"},         {"video_account", "视频号"}};
  for (const auto& [key, label] : labels) {
    if (id == QLatin1String(key)) return QString::fromUtf8(label);
  }
  return id;
}

// Takes the raw id, not the label from platformLabel. Several platforms share a colour, so the
// colour alone does not tell them apart, and an unlisted or empty id gets slate.
QColor platformColour(const QString& id) {
  if (id == QLatin1String("douyin") || id == QLatin1String("video_account")) return palette::cyan;
  if (id == QLatin1String("kuaishou") || id == QLatin1String("baidu")) return palette::blue;
  if (id == QLatin1String("xiaohongshu") || id == QLatin1String("toutiao")) return palette::pink;
  if (id == QLatin1String("weibo")) return palette::amber;
  if (id == QLatin1String("bilibili")) return palette::violet;
  if (id == QLatin1String("zhihu")) return palette::green;
  return palette::slate;
}

// Month-day hour:minute in local time; a text that is no date as it is.
QString formatTime(const Json& job, const char* key) {
  auto it = job.find(key);
  // A missing key, a null and a blank text all give an empty string, which means "no time".
  // progressCard then writes a placeholder, and PublishRow leaves the line out.
  if (it == job.end() || it->is_null()) return {};
  const QString raw = models::textForm(*it);
  if (raw.trimmed().isEmpty()) return {};
  const std::optional<QDateTime> at = models::parseIso8601(raw.toStdString());
  if (!at) return raw;
  return at->toLocalTime().toString(QStringLiteral("MM-dd HH:mm"));
}

// --- task centre parts -------------------------------------------------------------------------

QWidget* insightRow(const QString& title, const QString& subtitle, QColor colour, const QString& tag) {
  auto* row = new Card(palette::card, palette::line, 10);
  row->setObjectName(QStringLiteral("opsNextJob"));
  auto* b = new QHBoxLayout(row);
  b->setContentsMargins(12, 8, 12, 8);
  b->setSpacing(10);
  // Half the side as radius turns the square card into a round dot.
  auto* dot = new Card(colour, colour, 4);
  dot->setFixedSize(8, 8);
  b->addWidget(dot, 0, Qt::AlignVCenter);
  auto* texts = new QVBoxLayout;
  texts->setSpacing(2);
  texts->addWidget(elided(title, 13, 700, Qt::white));
  texts->addWidget(elided(subtitle, 11, 400, palette::slate));
  b->addLayout(texts, 1);
  b->addWidget(inlineTag(tag, colour));
  return row;
}

// Shows either a note or the list of next jobs, not both. The percentage and the bar stay in place
// in both cases.
QWidget* progressCard(double progress, const std::vector<Json>& next, bool sourceConfigured) {
  auto* card = new Card(palette::card, palette::line);
  card->setObjectName(QStringLiteral("opsQueueProgressCard"));
  auto* b = vbox(card, 14, 10);
  auto* top = hbox();
  top->addWidget(text(QStringLiteral("计划推进"), 13, 700, Qt::white));
  top->addStretch(1);
  QLabel* percent = text(QString::number(ops::progressPercent(progress)) + QLatin1Char('%'), 18, 900, palette::cyan);
  percent->setObjectName(QStringLiteral("opsQueuePercent"));
  top->addWidget(percent);
  b->addLayout(top);
  // Clamped because the bar fills its width times this value: 1.2 on a bar 200 wide would ask for
  // 240 pixels.
  auto* bar = new AnimatedBar(std::clamp(progress, 0.0, 1.0), palette::cyan, 700);
  bar->setObjectName(QStringLiteral("opsQueueBar"));
  b->addWidget(bar);
  QString note;
  // A source that is not configured takes precedence, even over a non-empty list: the note is set,
  // and the early return below skips the jobs.
  if (!sourceConfigured) {
    note = QStringLiteral("当前还未接入中心热点库，计划任务会在接入后开始蓄水。");
  } else if (next.empty()) {
    note = QStringLiteral("当前没有待推进的任务。");
  }
  if (!note.isEmpty()) {
    QLabel* l = text(note, 12, 400, palette::slate, true);
    l->setObjectName(QStringLiteral("opsProgressNote"));
    b->addWidget(l);
    return card;
  }
  for (const Json& job : next) {
    const ops::QueueStage stage = ops::queueStage(job);
    QString when = formatTime(job, "scheduled_at");
    if (when.isEmpty()) when = QStringLiteral("等待排期");
    b->addWidget(insightRow(jobTitle(job, QStringLiteral("未命名任务")),
                            ops::queueStageLabel(stage) + QStringLiteral(" · ") + when, stageColour(stage),
                            platformLabel(job)));
  }
  return card;
}

QWidget* emptySlot(QColor colour) {
  // The slot uses the lane's own colour, faint enough that it reads as background beside real task
  // cards.
  auto* slot = new Card(alpha(colour, 0.05), alpha(colour, 0.25), 10);
  slot->setObjectName(QStringLiteral("opsEmptySlot"));
  auto* b = vbox(slot, 14, 4);
  b->addWidget(new Icon(QStringLiteral("inbox"), colour, 20), 0, Qt::AlignHCenter);
  QLabel* title = text(QStringLiteral("当前无任务"), 12, 700, Qt::white);
  title->setAlignment(Qt::AlignHCenter);
  b->addWidget(title);
  QLabel* sub = text(QStringLiteral("这里会随着命令推进自动补位。"), 11, 400, palette::slate, true);
  sub->setAlignment(Qt::AlignHCenter);
  b->addWidget(sub);
  return slot;
}

// The colour is the lane's, so the icon, bar and stage label match the lane the card lies in. The
// two tags are coloured by the job's status texts instead.
QWidget* taskCard(const Json& job, QColor colour) {
  auto* card = new Card(palette::card, palette::line, 10);
  card->setObjectName(QStringLiteral("opsTaskCard"));
  auto* b = vbox(card, 10, 6);
  auto* top = hbox();
  top->addWidget(new Icon(QStringLiteral("check_circle_outline"), colour, 16), 0, Qt::AlignTop);
  auto* texts = new QVBoxLayout;
  texts->setSpacing(2);
  texts->addWidget(elided(jobTitle(job, QStringLiteral("未命名任务")), 12, 700, Qt::white, 2));
  auto content = job.find("content_type");
  // A job without a content type passes a null Json on, so contentLabel picks the wording for the
  // unknown case and this code needs no fallback of its own.
  texts->addWidget(text(platformLabel(job) + QStringLiteral(" · ") +
                            ops::contentLabel(content == job.end() ? Json() : *content),
                        11, 400, palette::slate));
  top->addLayout(texts, 1);
  b->addLayout(top);
  // Created without a parent because addLayout places it inside the card's layout below. Giving it
  // the card would try to install it as the card's main layout, which is already set.
  auto* tags = new widgets::FlowLayout(nullptr, 6, 6);
  // The defaults stand in for fields the job lacks, and they also decide the tag colour: a missing
  // review status is drawn amber like any pending one.
  const QString review = ops::jobText(job, "review_status", QStringLiteral("pending"));
  const QString publish = ops::jobText(job, "publish_status", QStringLiteral("draft"));
  tags->addWidget(inlineTag(QStringLiteral("审核 ") + review, reviewTagColor(review)));
  tags->addWidget(inlineTag(QStringLiteral("发布 ") + publish, publishTagColor(publish)));
  b->addLayout(tags);
  const ops::QueueStage stage = ops::queueStage(job);
  auto* barRow = hbox();
  // The length depends on the stage alone, so two jobs in the same stage have bars of equal
  // length.
  auto* bar = new AnimatedBar(ops::queueStageProgress(stage), colour, 650);
  bar->setObjectName(QStringLiteral("opsTaskBar"));
  barRow->addWidget(bar, 1);
  barRow->addWidget(text(ops::queueStageLabel(stage), 11, 700, colour));
  b->addLayout(barRow);
  return card;
}

QWidget* taskLane(const QString& title, const QString& subtitle, QColor colour, const std::vector<Json>& jobs) {
  auto* lane = new Card(alpha(palette::card, 0.7), palette::line);
  lane->setObjectName(QStringLiteral("opsTaskLane"));
  lane->setAccessibleName(title);
  auto* b = vbox(lane, 12, 8);
  auto* top = hbox();
  auto* dot = new Card(colour, colour, 4);
  dot->setFixedSize(8, 8);
  top->addWidget(dot, 0, Qt::AlignVCenter);
  top->addWidget(text(title, 13, 800, Qt::white));
  top->addStretch(1);
  // Counts all jobs of the lane, while at most four cards are built below: with nine jobs the tag
  // says 9 above four cards.
  top->addWidget(inlineTag(QString::number(jobs.size()), colour));
  b->addLayout(top);
  b->addWidget(text(subtitle, 11, 400, palette::dim, true));
  if (jobs.empty()) {
    b->addWidget(emptySlot(colour));
  } else {
    for (size_t i = 0; i < jobs.size() && i < 4; ++i) b->addWidget(taskCard(jobs[i], colour));
  }
  // Takes up the spare height when the lane is made taller than its content, so the cards stay
  // together at the top.
  b->addStretch(1);
  return lane;
}

// The lanes' breakpoints, from laneColumns: n columns from 206 n - 10.
std::vector<widgets::ColumnBreakpoint> laneBreakpoints() {
  std::vector<widgets::ColumnBreakpoint> out;
  // Each lane gets at least 196 pixels and the gaps are 10, so n lanes need 196n + 10(n - 1) =
  // 206n - 10: 402 for two, 608 for three and 814 for four. The 10 must match the spacing given to
  // ColumnsLayout in rebuild.
  for (int n = 2; n <= 4; ++n) out.push_back({206 * n - 10, n});
  return out;
}

// A row of the newest jobs: the texts beside the actions from 460, the
// actions under them below.
class PublishRow : public Card {
 public:
  static constexpr int kWideWidth = 460;

  PublishRow(const Json& job, bool busy, std::function<void()> onPrepare, std::function<void()> onApprove,
             std::function<void()> onCopy, std::vector<QWidget*>& busyButtons)
      : Card(palette::card, palette::line) {
    setObjectName(QStringLiteral("opsPublishRow"));
    const QString review = ops::jobText(job, "review_status", QStringLiteral("pending_review"));
    const QString publish = ops::jobText(job, "publish_status", QStringLiteral("draft"));
    // One colour for the icon, its box and the main button, so the row shows its state before any
    // text is read.
    const QColor status = statusColor(review, publish);
    // Installed on the row at once. It starts sideways, and resizeEvent turns it as soon as the
    // row has a real width.
    box_ = new QBoxLayout(QBoxLayout::LeftToRight, this);
    box_->setContentsMargins(12, 12, 12, 12);
    box_->setSpacing(10);

    auto* main = hbox(10);
    auto* icon = new Card(alpha(status, 0.14), alpha(status, 0.4), 10);
    icon->setFixedSize(36, 36);
    auto* iconBox = new QVBoxLayout(icon);
    iconBox->setContentsMargins(8, 8, 8, 8);
    iconBox->addWidget(new Icon(QStringLiteral("campaign"), status, 20));
    main->addWidget(icon, 0, Qt::AlignTop);
    auto* texts = new QVBoxLayout;
    texts->setSpacing(6);
    QLabel* title = elided(jobTitle(job, QStringLiteral("未命名发布任务")), 13, 700, Qt::white, 2);
    title->setObjectName(QStringLiteral("opsPublishTitle"));
    texts->addWidget(title);
    auto* tags = new widgets::FlowLayout(nullptr, 6, 6);
    // The label is the readable name, but the colour needs the raw id, so the field is read a
    // second time.
    tags->addWidget(inlineTag(platformLabel(job), platformColour(ops::jobText(job, "platform"))));
    auto content = job.find("content_type");
    tags->addWidget(inlineTag(ops::contentLabel(content == job.end() ? Json() : *content), palette::blue));
    tags->addWidget(inlineTag(QStringLiteral("审核 ") + review, reviewTagColor(review)));
    tags->addWidget(inlineTag(QStringLiteral("发布 ") + publish, publishTagColor(publish)));
    texts->addLayout(tags);
    const QString when = formatTime(job, "scheduled_at");
    if (!when.isEmpty()) texts->addWidget(text(QStringLiteral("计划时间 ") + when, 11, 400, palette::slate));
    main->addLayout(texts, 1);
    box_->addLayout(main, 1);

    auto* actions = hbox(8);
    // Pushes the buttons to the right edge, both beside the texts and in a line of their own under
    // them.
    actions->addStretch(1);
    // The button exists only when there is a package text to copy, so it needs no disabled state.
    if (!ops::jobText(job, "manual_package").isEmpty()) {
      auto* copy = new QPushButton;
      copy->setObjectName(QStringLiteral("opsCopyPackage"));
      copy->setIcon(widgets::makeIcon(QStringLiteral("content_copy"), palette::cyan));
      copy->setToolTip(QStringLiteral("复制发布包"));
      copy->setAccessibleName(QStringLiteral("复制发布包"));
      copy->setFixedSize(34, 34);
      // Copying waits for nothing: it stays on while an action runs.
      QObject::connect(copy, &QPushButton::clicked, copy, [onCopy] { onCopy(); });
      actions->addWidget(copy);
    }
    // Just the exact text "approved" offers to rebuild the package. Any other review status,
    // "rejected" included, offers approval.
    const bool approved = review == QLatin1String("approved");
    auto* primary = new QPushButton(approved ? QStringLiteral("重建发布包") : QStringLiteral("审核通过"));
    primary->setObjectName(QStringLiteral("opsPublishAction"));
    primary->setStyleSheet(QStringLiteral("QPushButton { background: %1; color: #08111E; border: none; border-radius: "
                                          "8px; padding: 7px 14px; font-weight: 700; }"
                                          "QPushButton:disabled { background: #213650; color: #627792; }")
                               .arg(status.name()));
    primary->setEnabled(!busy);
    // Only the callback that fits the label is kept, so the button's text and its action are
    // chosen by the same test and cannot disagree.
    auto act = approved ? std::move(onPrepare) : std::move(onApprove);
    QObject::connect(primary, &QPushButton::clicked, primary, [act] { act(); });
    actions->addWidget(primary);
    // The panel keeps this pointer to switch the button when busy changes, without a rebuild. The
    // pointer is good until the panel's next rebuild, which empties the list.
    busyButtons.push_back(primary);
    box_->addLayout(actions);
  }

 protected:
  void resizeEvent(QResizeEvent* e) override {
    Card::resizeEvent(e);
    box_->setDirection(e->size().width() >= kWideWidth ? QBoxLayout::LeftToRight : QBoxLayout::TopToBottom);
  }

 private:
  QBoxLayout* box_;
};

// --- the deck's parts ------------------------------------------------------------------------

QString sessionIcon(const QString& id) {
  // The ids mix platforms and kinds of content. An id that is not listed gets the general
  // dashboard icon, just as sessionColour gives it cyan.
  if (id == QLatin1String("douyin")) return QStringLiteral("music_note");
  if (id == QLatin1String("kuaishou")) return QStringLiteral("ondemand_video");
  if (id == QLatin1String("xiaohongshu")) return QStringLiteral("local_florist");
  if (id == QLatin1String("video")) return QStringLiteral("movie_creation");
  if (id == QLatin1String("article")) return QStringLiteral("article");
  return QStringLiteral("dashboard");
}

// A mapping separate from platformColour, and the two differ: douyin is pink here and cyan there.
QColor sessionColour(const QString& id) {
  if (id == QLatin1String("douyin")) return palette::pink;
  if (id == QLatin1String("kuaishou")) return palette::amber;
  if (id == QLatin1String("xiaohongshu")) return palette::green;
  if (id == QLatin1String("video")) return palette::blue;
  if (id == QLatin1String("article")) return palette::violet;
  return palette::cyan;
}

QWidget* missionNode(const QString& title, const QString& value, const QString& icon, QColor colour) {
  auto* node = new Card(alpha(colour, 0.08), alpha(colour, 0.3), 10);
  node->setObjectName(QStringLiteral("opsMissionNode"));
  auto* b = hbox(10);
  b->setContentsMargins(12, 10, 12, 10);
  // This attaches the layout to the card. Until then the layout has no owner, and its widgets have
  // no parent.
  node->setLayout(b);
  b->addWidget(new Icon(icon, colour, 20), 0, Qt::AlignVCenter);
  auto* texts = new QVBoxLayout;
  texts->setSpacing(2);
  texts->addWidget(elided(title, 13, 700, Qt::white));
  QLabel* v = elided(value, 12, 400, palette::slate);
  v->setObjectName(QStringLiteral("opsMissionValue"));
  texts->addWidget(v);
  b->addLayout(texts, 1);
  return node;
}

}  // namespace

// A session tile: icon, title and count, the last message; its selected
// look fades in over 160 ms.
class ChatSessionTile : public QWidget {
 public:
  static constexpr int kFadeMs = 160;
  static constexpr int kHorizontalWidth = 172;

  ChatSessionTile(const OpsChatSession& session, bool selected, std::function<void()> onTap, bool horizontal)
      : session_(session), selected_(selected), onTap_(std::move(onTap)) {
    setObjectName(QStringLiteral("opsChatSessionTile"));
    setCursor(Qt::PointingHandCursor);
    // The width is fixed only in the sideways row, where tiles keep their size and the row
    // scrolls. In a column the tile follows the width of the rail.
    if (horizontal) setFixedWidth(kHorizontalWidth);
    setFixedHeight(64);
    // Starts at the final look, so a tile built as selected appears selected at once. Only a later
    // setSelected fades.
    look_ = selected ? 1 : 0;
    fade_ = new QVariantAnimation(this);
    fade_->setDuration(kFadeMs);
    connect(fade_, &QVariantAnimation::valueChanged, this, [this](const QVariant& v) {
      look_ = v.toDouble();
      update();
    });
    // The name and checked entries are functions, so assistive technology reads the current state
    // with each query. Its press goes through the same tap as the mouse.
    widgets::makeAccessible(this, {.role = QAccessible::Button,
                                   .press = [this] { tap(); },
                                   .name = [this] { return session_.title; },
                                   .checked = [this] { return selected_; }});
  }
  QString sessionId() const { return session_.id; }
  bool selected() const { return selected_; }

 protected:
  void mouseReleaseEvent(QMouseEvent*) override { tap(); }
  void paintEvent(QPaintEvent*) override {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const QRectF r = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
    // From the card colour toward a lighter one as the selection fades in.
    const QColor from = palette::card, to{0x1A, 0x33, 0x52};
    // A straight mix for each channel: look_ 0 gives the card colour, 1 the lighter one, and 0.5
    // the halfway point.
    const QColor fill = QColor::fromRgbF(float(from.redF() + (to.redF() - from.redF()) * look_),
                                         float(from.greenF() + (to.greenF() - from.greenF()) * look_),
                                         float(from.blueF() + (to.blueF() - from.blueF()) * look_));
    QColor border = palette::line;
    // The cyan border grows from alpha 0.3 to 0.8 as look_ goes from 0 to 1, passing 0.55 halfway.
    // At exactly 0 the plain line colour is used.
    if (look_ > 0) border = alpha(palette::cyan, 0.3 + 0.5 * look_);
    p.setPen(QPen(border, 1));
    p.setBrush(fill);
    p.drawRoundedRect(r, 10, 10);
    // The dashed ring sits 3 pixels inside the border, so keyboard focus and selection can both be
    // seen on one tile.
    if (hasFocus()) {
      p.setPen(QPen(alpha(palette::cyan, 0.8), 1, Qt::DashLine));
      p.setBrush(Qt::NoBrush);
      p.drawRoundedRect(r.adjusted(3, 3, -3, -3), 8, 8);
    }
    const QColor colour = sessionColour(session_.id);
    const QRectF iconBox(10, (height() - 30) / 2.0, 30, 30);
    p.setPen(Qt::NoPen);
    p.setBrush(alpha(colour, 0.16));
    p.drawRoundedRect(iconBox, 8, 8);
    widgets::paintIcon(p, iconBox, sessionIcon(session_.id), colour, 18);
    // The icon box ends at 40, so the texts start 10 pixels after it and stop 10 before the right
    // edge. A tile 172 wide leaves them 112.
    const qreal x = 50, w = width() - x - 10;
    const QString count = QString::number(session_.messages.size());
    QFont bold = core::appFont(13, 700);
    p.setFont(bold);
    const int countW = QFontMetrics(bold).horizontalAdvance(count);
    // Text colours follow selected_ and switch at once, while fill and border follow look_ and
    // fade.
    p.setPen(selected_ ? palette::cyan : palette::dim);
    p.drawText(QRectF(x, 12, w, 18), Qt::AlignRight | Qt::AlignVCenter, count);
    p.setPen(selected_ ? Qt::white : palette::slate);
    // The title gives way to the count on the same line. With 112 available and a count 14 wide,
    // the title is elided to 112 - 14 - 6 = 92.
    p.drawText(QRectF(x, 12, w - countW - 6, 18), Qt::AlignLeft | Qt::AlignVCenter,
               QFontMetrics(bold).elidedText(session_.title, Qt::ElideRight, int(w - countW - 6)));
    const QFont small = core::appFont(11);
    p.setFont(small);
    p.setPen(palette::dim);
    // The empty check is required because last() must not be called on an empty list.
    const QString last = session_.messages.isEmpty() ? QStringLiteral("暂无消息") : session_.messages.last().text;
    // simplified() turns line breaks into single spaces, so a message of several lines fits on
    // this one line before it is elided.
    p.drawText(QRectF(x, 34, w, 18), Qt::AlignLeft | Qt::AlignVCenter,
               QFontMetrics(small).elidedText(last.simplified(), Qt::ElideRight, int(w)));
  }

 private:
  void tap() {
    if (onTap_) onTap_();
  }
  // Lets the rail change the selection while setSelected stays private to everyone else.
  friend class ChatSessionRail;
  void setSelected(bool selected) {
    if (selected == selected_) return;
    selected_ = selected;
    // Restarts from the look on screen rather than from 0 or 1, so a selection reversed in
    // mid-fade turns around without a jump.
    fade_->stop();
    fade_->setStartValue(look_);
    fade_->setEndValue(selected ? 1.0 : 0.0);
    fade_->start();
    // The fade is visible only, so the new checked state has to be announced to assistive
    // technology as well.
    widgets::notifyStateChanged(this);
  }

  OpsChatSession session_;
  bool selected_;
  std::function<void()> onTap_;
  QVariantAnimation* fade_;
  double look_ = 0;
};

// The sessions, a column or a sideways row.
class ChatSessionRail : public QWidget {
 public:
  ChatSessionRail() {
    setObjectName(QStringLiteral("opsChatSessionRail"));
    auto* b = vbox(this, 12, 8);
    auto* head = hbox();
    head->addWidget(text(QStringLiteral("对话"), 12, 600, palette::dim));
    head->addStretch(1);
    head->addWidget(new Icon(QStringLiteral("history"), palette::dim, 16));
    b->addLayout(head);
    scroll_ = new QScrollArea;
    scroll_->setFrameShape(QFrame::NoFrame);
    scroll_->setWidgetResizable(true);
    // Both the viewport and the scroll area are made transparent, so the background painted by the
    // workspace shows through.
    scroll_->viewport()->setAutoFillBackground(false);
    scroll_->setStyleSheet(QStringLiteral("QScrollArea { background: transparent; }"));
    b->addWidget(scroll_, 1);
  }
  void setSessions(const QList<OpsChatSession>& sessions, const QString& activeId,
                   const std::function<void(const QString&)>& onSelect, bool horizontal) {
    // The tiles can be kept only if direction, number, order and content all match what they were
    // built from. The length test comes first, so the loop below never indexes past tiles_ or
    // sessions_.
    bool same = horizontal == horizontal_ && sessions.size() == int(tiles_.size());
    for (int i = 0; same && i < sessions.size(); ++i) {
      same = tiles_[size_t(i)]->sessionId() == sessions[i].id && !sessionsChanged(sessions[i], i);
    }
    if (same) {
      // Only the selection moved: let the tiles fade.
      for (ChatSessionTile* tile : tiles_) tile->setSelected(tile->sessionId() == activeId);
      return;
    }
    horizontal_ = horizontal;
    sessions_ = sessions;
    // Drops only the pointers. The old tiles stay alive inside the old content widget until it is
    // retired below.
    tiles_.clear();
    auto* content = new QWidget;
    content->setAutoFillBackground(false);
    // The cast gives both branches the common base type, without which the conditional expression
    // would not compile.
    QBoxLayout* b = horizontal ? static_cast<QBoxLayout*>(new QHBoxLayout(content)) : new QVBoxLayout(content);
    b->setContentsMargins(0, 0, 0, 0);
    b->setSpacing(8);
    for (const OpsChatSession& s : sessions) {
      // The id is copied because the tile's callback outlives this loop, and s refers to an
      // element of the caller's list.
      const QString id = s.id;
      auto* tile = new ChatSessionTile(s, s.id == activeId, [onSelect, id] { onSelect(id); }, horizontal);
      tiles_.push_back(tile);
      b->addWidget(tile);
    }
    b->addStretch(1);
    scroll_->setHorizontalScrollBarPolicy(horizontal ? Qt::ScrollBarAsNeeded : Qt::ScrollBarAlwaysOff);
    scroll_->setVerticalScrollBarPolicy(horizontal ? Qt::ScrollBarAlwaysOff : Qt::ScrollBarAsNeeded);
    // The tapped tile may be the one asking for this: not deleted under it.
    if (QWidget* old = scroll_->takeWidget()) retire(old);
    scroll_->setWidget(content);
  }
  const std::vector<ChatSessionTile*>& tiles() const { return tiles_; }

 private:
  // sessions_ is the list the present tiles were built from, so index i names the same session
  // there and in tiles_.
  bool sessionsChanged(const OpsChatSession& s, int i) const { return !(sessions_[i] == s); }

  QScrollArea* scroll_;
  QList<OpsChatSession> sessions_;
  std::vector<ChatSessionTile*> tiles_;
  bool horizontal_ = false;
};

// The open session's messages, oldest first, anchored at the bottom: an
// append scrolls into view unless the user has scrolled up.
class ChatTimeline : public QScrollArea {
 public:
  static constexpr int kBubbleMaxWidth = 560;

  ChatTimeline() {
    setObjectName(QStringLiteral("opsChatTimeline"));
    setFrameShape(QFrame::NoFrame);
    setWidgetResizable(true);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    viewport()->setAutoFillBackground(false);
    setStyleSheet(QStringLiteral("QScrollArea { background: transparent; }"));
    // New bubbles change the scroll range only once they are laid out, so the jump to the end
    // waits for this signal. Scrolling straight after adding them would still use the old maximum.
    connect(verticalScrollBar(), &QScrollBar::rangeChanged, this, [this](int, int max) {
      if (stickToBottom_) verticalScrollBar()->setValue(max);
    });
    connect(verticalScrollBar(), &QScrollBar::valueChanged, this, [this](int value) {
      // Within 4 pixels of the end counts as the bottom: with a maximum of 1000, 996 still sticks
      // and 995 does not. Scrolling back down switches the sticking on again.
      stickToBottom_ = value >= verticalScrollBar()->maximum() - 4;
    });
  }

  void setMessages(const QString& sessionId, const QList<OpsChatMessage>& messages) {
    // An update is an append if the session is the same and the messages already shown are an
    // unchanged start of the new list. An edited or removed message forces a rebuild. So does the
    // first message after an empty list, because the placeholder must go.
    const bool extends = sessionId == sessionId_ && messages.size() >= messages_.size() && content_ &&
                         messages.mid(0, messages_.size()) == messages_ && !messages_.isEmpty();
    if (extends) {
      // With three messages shown and five passed in, only bubbles 3 and 4 are built. An identical
      // list adds nothing and leaves the scroll position alone.
      for (qsizetype i = messages_.size(); i < messages.size(); ++i) list_->addWidget(bubble(messages[i]));
      messages_ = messages;
      return;
    }
    sessionId_ = sessionId;
    messages_ = messages;
    // A rebuild starts at the newest message, even if the user had scrolled up in the messages
    // shown before.
    stickToBottom_ = true;
    content_ = new QWidget;
    content_->setAutoFillBackground(false);
    list_ = vbox(content_, 14, 10);
    if (messages.isEmpty()) {
      list_->addStretch(1);
      QLabel* empty = text(QStringLiteral("等待你的第一条运营指令"), 13, 400, palette::dim);
      empty->setObjectName(QStringLiteral("opsChatEmpty"));
      empty->setAlignment(Qt::AlignCenter);
      list_->addWidget(empty);
      list_->addStretch(1);
      messages_.clear();
    } else {
      // The stretch above keeps a short conversation at the bottom.
      list_->addStretch(1);
      for (const OpsChatMessage& m : messages) list_->addWidget(bubble(m));
    }
    // The scroll area takes ownership and deletes the content it held. Unlike the rail's tiles,
    // bubbles have no callbacks into this code, so no deferred delete is needed.
    setWidget(content_);
  }

 private:
  static QWidget* bubble(const OpsChatMessage& m) {
    auto* row = new QWidget;
    row->setObjectName(QStringLiteral("opsChatBubble"));
    // Keeps the role on the widget by name, so it can be read without knowing the message behind
    // it.
    row->setProperty("role", opsChatRoleName(m.role));
    auto* b = new QHBoxLayout(row);
    b->setContentsMargins(0, 0, 0, 0);
    const QColor tone = m.role == OpsChatRole::user     ? palette::cyan
                        : m.role == OpsChatRole::system ? palette::pink
                                                        : palette::blue;
    auto* card = new Card(alpha(tone, 0.14), alpha(tone, 0.35), 12);
    card->setMaximumWidth(kBubbleMaxWidth);
    auto* inner = vbox(card, 12, 0);
    QLabel* t = text(m.text, 13, 400, Qt::white, true);
    t->setTextInteractionFlags(Qt::TextSelectableByMouse);
    inner->addWidget(t);
    // The position comes from the side of the stretch: before the card it pushes user messages to
    // the right, after it the others stay on the left.
    if (m.role == OpsChatRole::user) b->addStretch(1);
    b->addWidget(card);
    if (m.role != OpsChatRole::user) b->addStretch(1);
    return row;
  }

  QString sessionId_;
  QList<OpsChatMessage> messages_;
  QWidget* content_ = nullptr;
  QVBoxLayout* list_ = nullptr;
  bool stickToBottom_ = true;
};

// The three preset commands, in a row from 720, one under another below.
class PresetActionBar : public QWidget {
 public:
  static constexpr int kRowWidth = 720;

  PresetActionBar() {
    setObjectName(QStringLiteral("opsPresetActionBar"));
    auto* b = vbox(this, 14, 8);
    b->addWidget(text(QStringLiteral("按顺序点这 3 个按钮就能跑起来"), 12, 700, palette::slate));
    buttons_ = new QBoxLayout(QBoxLayout::LeftToRight);
    buttons_->setSpacing(8);
    b->addLayout(buttons_);
    b->addWidget(text(QStringLiteral("不用填写任务。先选动作，系统会自动匹配热点、内容类型、发布包和模型。"), 11, 400,
                      palette::dim, true));
    // Matched to the presets by position, so both lists must have the same length and order. A
    // fourth preset without a fourth icon here would read past the end of the array.
    const char* icons[] = {"play_circle_outline", "fact_check", "insights"};
    int i = 0;
    for (const PresetCommand& preset : presetCommands()) {
      auto* button = new FlowButton(QString::fromLatin1(icons[i++]), preset.title, preset.subtitle);
      const QString command = preset.command;
      // The handler is looked up at the moment of the press, so setInputs can exchange it without
      // touching the buttons. Until the first setInputs it is empty and a press does nothing.
      button->onTap = [this, command] {
        if (onCommand_) onCommand_(command);
      };
      buttons_->addWidget(button, 1);
      flow_.push_back(button);
    }
  }
  void setInputs(bool busy, std::function<void(const QString&)> onCommand) {
    onCommand_ = std::move(onCommand);
    // While busy all presets are off together, so a second command cannot be started from this
    // bar.
    for (FlowButton* b : flow_) b->setActive(!busy);
  }

 protected:
  void paintEvent(QPaintEvent*) override {
    QPainter p(this);
    // A hairline along the top edge separates the bar from the timeline above it.
    p.fillRect(QRect(0, 0, width(), 1), palette::line);
  }
  void resizeEvent(QResizeEvent* e) override {
    QWidget::resizeEvent(e);
    buttons_->setDirection(e->size().width() >= kRowWidth ? QBoxLayout::LeftToRight : QBoxLayout::TopToBottom);
  }

 private:
  // A preset button: icon, title, a two-line subtitle; dark and inert while
  // disabled.
  class FlowButton : public QWidget {
   public:
    FlowButton(const QString& icon, const QString& title, const QString& subtitle)
        : icon_(icon), title_(title), subtitle_(subtitle) {
      setObjectName(QStringLiteral("opsPrimaryFlowButton"));
      setMinimumHeight(76);
      setCursor(Qt::PointingHandCursor);
      // The enabled state is read from active_, the same flag that decides the colours and whether
      // a press counts.
      widgets::makeAccessible(this, {.role = QAccessible::Button,
                                     .press = [this] { press(); },
                                     .name = [this] { return title_; },
                                     .enabled = [this] { return active_; }});
    }
    std::function<void()> onTap;
    void setActive(bool active) {
      if (active == active_) return;
      active_ = active;
      // setEnabled makes Qt withhold mouse and key input, while active_ changes the painting and
      // guards press.
      setEnabled(active);
      update();
    }

   protected:
    void mouseReleaseEvent(QMouseEvent*) override { press(); }
    void paintEvent(QPaintEvent*) override {
      QPainter p(this);
      p.setRenderHint(QPainter::Antialiasing);
      const QRectF r = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
      p.setPen(QPen(active_ ? alpha(palette::cyan, 0.7) : palette::line, 1));
      p.setBrush(active_ ? alpha(palette::blue, 0.18) : alpha(palette::card, 0.9));
      p.drawRoundedRect(r, 12, 12);
      if (hasFocus()) {
        p.setPen(QPen(alpha(palette::cyan, 0.9), 1, Qt::DashLine));
        p.setBrush(Qt::NoBrush);
        p.drawRoundedRect(r.adjusted(3, 3, -3, -3), 9, 9);
      }
      widgets::paintIcon(p, QRectF(12, 12, 22, 22), icon_, palette::cyan, 22);
      p.setFont(core::appFont(14, 800));
      p.setPen(Qt::white);
      p.drawText(QRectF(42, 12, width() - 54, 22), Qt::AlignLeft | Qt::AlignVCenter, title_);
      const QFont small = core::appFont(11);
      p.setFont(small);
      p.setPen(palette::dim);
      // The subtitle may fill two lines, so it is elided to twice the text width less 20 pixels, a
      // reserve for the space lost where the first line breaks between words. At a width of 240
      // that is 2 × 216 - 20 = 412.
      const QString sub = QFontMetrics(small).elidedText(subtitle_, Qt::ElideRight, 2 * (width() - 24) - 20);
      p.drawText(QRectF(12, 40, width() - 24, height() - 46), Qt::TextWordWrap | Qt::AlignLeft | Qt::AlignTop, sub);
    }

   private:
    void press() {
      // The test is needed although the widget is disabled too, because a press can also arrive
      // through the accessibility interface.
      if (active_ && onTap) onTap();
    }
    QString icon_, title_, subtitle_;
    bool active_ = true;
  };

  QBoxLayout* buttons_;
  std::vector<FlowButton*> flow_;
  std::function<void(const QString&)> onCommand_;
};

// --- free functions -------------------------------------------------------------------------------

QColor statusColor(const QString& review, const QString& publish) {
  // The publish state is tested before the review, so an approved job with "needs_manual" is
  // amber, not cyan. Whatever matches none of the three tests is pink.
  if (publish == QLatin1String("published")) return palette::green;
  if (publish == QLatin1String("needs_manual")) return palette::amber;
  if (review == QLatin1String("approved")) return palette::cyan;
  return palette::pink;
}

// Any text other than the two final decisions counts as still open and is amber, including one
// this code does not know.
QColor reviewTagColor(const QString& review) {
  if (review == QLatin1String("approved")) return palette::green;
  if (review == QLatin1String("rejected")) return palette::pink;
  return palette::amber;
}

// Unknown states and plain drafts share slate, so only the three listed states stand out.
QColor publishTagColor(const QString& publish) {
  if (publish == QLatin1String("published")) return palette::green;
  if (publish == QLatin1String("needs_manual")) return palette::amber;
  if (publish == QLatin1String("ready")) return palette::cyan;
  return palette::slate;
}

// Built once on the first call and kept until the program ends, so callers may hold the reference.
// The entries hold title, subtitle and command; their order is the numbering shown to the user and
// picks the icon in PresetActionBar.
const std::vector<PresetCommand>& presetCommands() {
  static const std::vector<PresetCommand> presets{
      {QStringLiteral("1 开始一轮"), QStringLiteral("找热点，生成草稿和发布包"),
       QStringLiteral("自动跑一轮今日闭环：同步热点，选择最适合的 3 个选题，生成内容草稿和待审核发布包。")},
      {QStringLiteral("2 审核发布"), QStringLiteral("只准备，不自动公开发布"),
       QStringLiteral("推进所有待审核发布任务：检查风险，生成发布包，等待我人工确认，不要自动公开发布。")},
      {QStringLiteral("3 看复盘"), QStringLiteral("告诉我下一步做什么"),
       QStringLiteral("复盘最近一轮内容表现，用简单清单告诉我有效选题、低效内容、下一步动作和要跟进的线索。")},
  };
  return presets;
}

// --- AnimatedBar ------------------------------------------------------------------------------------

AnimatedBar::AnimatedBar(double value, QColor colour, int durationMs, QWidget* parent)
    : QWidget(parent), value_(value), colour_(colour) {
  setFixedHeight(6);
  setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
  animation_ = new QVariantAnimation(this);
  animation_->setDuration(durationMs);
  // The bar grows from empty to the value. Paint uses shown_, which each animation step moves on,
  // and not value_ itself.
  animation_->setStartValue(0.0);
  animation_->setEndValue(value);
  animation_->setEasingCurve(QEasingCurve::OutCubic);
  connect(animation_, &QVariantAnimation::valueChanged, this, [this](const QVariant& v) {
    shown_ = v.toDouble();
    update();
  });
}

void AnimatedBar::showEvent(QShowEvent* event) {
  QWidget::showEvent(event);
  // A widget is shown again whenever its page returns, and this flag keeps the bar from replaying.
  // Starting here rather than in the constructor means the growth is not over before it can be
  // seen.
  if (started_) return;
  started_ = true;
  animation_->start();
}

void AnimatedBar::paintEvent(QPaintEvent*) {
  QPainter p(this);
  p.setRenderHint(QPainter::Antialiasing);
  p.setPen(Qt::NoPen);
  p.setBrush(palette::line);
  p.drawRoundedRect(QRectF(rect()), 3, 3);
  // At zero only the track remains; there is no filled part to draw.
  if (shown_ <= 0) return;
  p.setBrush(colour_);
  p.drawRoundedRect(QRectF(0, 0, width() * shown_, height()), 3, 3);
}

// --- TaskCenterPanel ------------------------------------------------------------------------------

TaskCenterPanel::TaskCenterPanel(QWidget* parent) : QFrame(parent) {
  setObjectName(QStringLiteral("opsTaskCenter"));
  box_ = vbox(this, 18, 0);
}

void TaskCenterPanel::paintEvent(QPaintEvent*) { paintFrame(this, palette::blue); }

void TaskCenterPanel::setInputs(TaskCenterInputs inputs) {
  // Callbacks and busy are left out of the comparison because neither needs new widgets. Callbacks
  // are read from inputs_ at press time, and busy is handled below.
  const bool same = built_ && inputs.jobs == inputs_.jobs && inputs.summary == inputs_.summary &&
                    inputs.sourceConfigured == inputs_.sourceConfigured && inputs.autoChain == inputs_.autoChain;
  // Has to be worked out before the move, which overwrites the old busy value.
  const bool busyChanged = inputs.busy != inputs_.busy;
  inputs_ = std::move(inputs);
  if (same) {
    if (busyChanged) {
      // Switching the existing buttons avoids a rebuild, which would create new bars that run up
      // from zero again each time an action starts or ends.
      for (QWidget* b : busyButtons_) b->setEnabled(!inputs_.busy);
    }
    return;
  }
  rebuild();
}

void TaskCenterPanel::rebuild() {
  built_ = true;
  // Emptied before the old body is retired, since its pointers lead to buttons in that body. The
  // new rows fill the list again.
  busyButtons_.clear();
  // The rebuild may be caused by a button inside this very body, so the body is detached now and
  // deleted after the click has ended.
  if (body_) retire(body_);
  body_ = new QWidget;
  box_->addWidget(body_);
  auto* b = vbox(body_, 0, 14);
  const TaskCenterInputs& in = inputs_;
  // Sorted once per rebuild, so the chips and the lanes below show the same numbers.
  const ops::Lanes lanes = ops::laneJobs(in.jobs);

  auto* badge = in.autoChain ? new Pill({{QStringLiteral("AUTO"), palette::green, 900}}, palette::green, false)
                             : new Pill({{QStringLiteral("MANUAL"), palette::amber, 900}}, palette::amber, false);
  badge->setObjectName(QStringLiteral("opsStateBadge"));
  b->addWidget(panelHeader(QStringLiteral("route"), palette::blue, QStringLiteral("任务推进中心"),
                           in.autoChain ? QStringLiteral("命令、审核、发布和回流在这里汇合")
                                        : QStringLiteral("当前由人工逐步确认推进"),
                           badge));
  auto* chips = new widgets::FlowLayout(nullptr, 8, 8);
  chips->addWidget(statusChip(QStringLiteral("热点池"), QString::number(ops::numAt(in.summary, "trends")), palette::pink));
  chips->addWidget(statusChip(QStringLiteral("待审核"), QString::number(lanes.review.size()), palette::amber));
  chips->addWidget(statusChip(QStringLiteral("待确认"), QString::number(lanes.confirm.size()), palette::cyan));
  chips->addWidget(statusChip(QStringLiteral("已完成"), QString::number(lanes.done.size()), palette::green));
  b->addLayout(chips);

  b->addWidget(progressCard(ops::queueProgress(in.jobs), ops::nextJobs(in.jobs), in.sourceConfigured));

  auto* laneGrid = new QWidget;
  // The columns follow the width of this grid, not of the window, so the lanes rearrange when the
  // panel itself is narrowed.
  auto* grid = new widgets::ColumnsLayout(laneBreakpoints(), laneGrid, 10, 10);
  grid->setContentsMargins(0, 0, 0, 0);
  grid->addWidget(taskLane(QStringLiteral("计划中"),
                           in.sourceConfigured ? QStringLiteral("热点入池，等待内容展开") : QStringLiteral("等待接入中心热点库"),
                           palette::blue, lanes.planned));
  grid->addWidget(taskLane(QStringLiteral("待审核"), QStringLiteral("草稿、脚本与标题等待人工把关"), palette::pink,
                           lanes.review));
  grid->addWidget(taskLane(QStringLiteral("待确认"), QStringLiteral("发布包已准备好，等待最终点击"), palette::amber,
                           lanes.confirm));
  grid->addWidget(taskLane(QStringLiteral("已完成"), QStringLiteral("已发布或已完成复盘的数据任务"), palette::green,
                           lanes.done));
  b->addWidget(laneGrid);

  b->addWidget(text(QStringLiteral("待发布任务"), 15, 800, Qt::white));
  if (in.jobs.empty()) {
    auto* empty = new Card(palette::card, palette::line);
    empty->setObjectName(QStringLiteral("opsNoPublishJobs"));
    auto* eb = vbox(empty, 16, 6);
    eb->addWidget(text(QStringLiteral("还没有发布任务"), 14, 800, Qt::white));
    eb->addWidget(text(QStringLiteral("从热点生成内容后，任务会自动进入这里等待审核和发布。"), 12, 400, palette::slate, true));
    b->addWidget(empty);
  } else {
    // Takes the first four in the order given and does no sorting here, so the caller's order
    // decides which jobs get buttons.
    for (size_t i = 0; i < in.jobs.size() && i < 4; ++i) {
      // Copied because the callbacks below outlive this loop, and the next setInputs replaces the
      // list the element lives in.
      const Json job = in.jobs[i];
      // The callbacks look up their handler in inputs_ when pressed, so handlers changed without a
      // rebuild still take effect. An empty handler makes the press do nothing.
      b->addWidget(new PublishRow(
          job, in.busy, [this, job] { if (inputs_.onPrepare) inputs_.onPrepare(job); },
          [this, job] { if (inputs_.onApprove) inputs_.onApprove(job); },
          [this, job] { if (inputs_.onCopy) inputs_.onCopy(job); }, busyButtons_));
    }
  }
}

// --- ChatWorkspace ---------------------------------------------------------------------------------

ChatWorkspace::ChatWorkspace(QWidget* parent) : QFrame(parent) {
  setObjectName(QStringLiteral("opsChatWorkspace"));
  // The widget is built in its wide form. The first resize to a narrower width calls place, which
  // turns it.
  setFixedHeight(kWideHeight);
  box_ = new QBoxLayout(QBoxLayout::LeftToRight, this);
  box_->setContentsMargins(0, 0, 0, 0);
  box_->setSpacing(0);
  rail_ = new ChatSessionRail;
  rail_->setFixedWidth(kRailWidth);
  divider_ = new QFrame;
  divider_->setFixedWidth(1);
  divider_->setStyleSheet(QStringLiteral("background: #213650;"));

  auto* pane = new QWidget;
  pane->setObjectName(QStringLiteral("opsChatConversationPane"));
  auto* pb = vbox(pane, 0, 0);
  auto* header = new QWidget;
  header->setObjectName(QStringLiteral("opsChatConversationHeader"));
  header->setFixedHeight(58);
  auto* hb = new QHBoxLayout(header);
  hb->setContentsMargins(16, 0, 16, 0);
  hb->setSpacing(10);
  auto* texts = new QVBoxLayout;
  texts->setSpacing(2);
  // Title and scope stay empty until setInputs fills them from the open session.
  title_ = text({}, 14, 800, Qt::white);
  title_->setObjectName(QStringLiteral("opsChatTitle"));
  scope_ = text({}, 11, 400, palette::slate);
  scope_->setObjectName(QStringLiteral("opsChatScope"));
  texts->addStretch(1);
  texts->addWidget(title_);
  texts->addWidget(scope_);
  texts->addStretch(1);
  hb->addLayout(texts, 1);
  hb->addWidget(inlineTag(QStringLiteral("SAVED"), palette::green));
  pb->addWidget(header);
  auto* line = new QFrame;
  line->setFixedHeight(1);
  line->setStyleSheet(QStringLiteral("background: #213650;"));
  pb->addWidget(line);
  timeline_ = new ChatTimeline;
  // The only stretching part of the pane, so the timeline takes the height left over by the header
  // and the presets.
  pb->addWidget(timeline_, 1);
  presets_ = new PresetActionBar;
  pb->addWidget(presets_);

  box_->addWidget(rail_);
  box_->addWidget(divider_);
  box_->addWidget(pane, 1);
}

void ChatWorkspace::paintEvent(QPaintEvent*) {
  QPainter p(this);
  p.setRenderHint(QPainter::Antialiasing);
  p.setPen(QPen(palette::line, 1));
  p.setBrush(QColor(0x07, 0x10, 0x1C));
  p.drawRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), 14, 14);
}

void ChatWorkspace::resizeEvent(QResizeEvent* event) {
  QFrame::resizeEvent(event);
  const bool horizontal = event->size().width() < kWideWidth;
  // Acts only when the width crosses the limit. place changes the fixed height and so can cause
  // another resize, which this test stops from starting it again.
  if (horizontal != horizontal_) place(horizontal);
}

void ChatWorkspace::place(bool horizontal) {
  // Set before the sizes change, so a resize caused by the lines below already finds the new
  // state.
  horizontal_ = horizontal;
  box_->setDirection(horizontal ? QBoxLayout::TopToBottom : QBoxLayout::LeftToRight);
  if (horizontal) {
    // setFixedWidth had set both the minimum and the maximum, so both must be released before the
    // rail can span the full width. The divider needs the same, as it turns from a vertical into a
    // horizontal line.
    rail_->setMinimumWidth(0);
    rail_->setMaximumWidth(QWIDGETSIZE_MAX);
    rail_->setFixedHeight(kRailHeight);
    divider_->setMinimumWidth(0);
    divider_->setMaximumWidth(QWIDGETSIZE_MAX);
    divider_->setFixedHeight(1);
  } else {
    // The reverse of the branch above: the fixed heights are released so that rail and divider can
    // follow the height of the workspace.
    rail_->setMinimumHeight(0);
    rail_->setMaximumHeight(QWIDGETSIZE_MAX);
    rail_->setFixedWidth(kRailWidth);
    divider_->setMinimumHeight(0);
    divider_->setMaximumHeight(QWIDGETSIZE_MAX);
    divider_->setFixedWidth(1);
  }
  setFixedHeight(horizontal ? kNarrowHeight : kWideHeight);
  // The direction is part of the rail's comparison, so this call rebuilds its tiles from the
  // inputs kept from the last setInputs.
  rail_->setSessions(inputs_.sessions, inputs_.activeSessionId, inputs_.onSelectSession, horizontal);
}

void ChatWorkspace::setInputs(const DeckInputs& inputs) {
  inputs_ = inputs;
  // Points into inputs_.sessions, so inputs_ must be assigned first, and the pointer must not be
  // kept beyond this call.
  const OpsChatSession* open = nullptr;
  for (const OpsChatSession& s : inputs_.sessions) {
    if (s.id == inputs_.activeSessionId) {
      open = &s;
      break;
    }
  }
  // An active id that matches no session opens the first one. With no sessions at all the pointer
  // stays null, and the lines below show an empty title and a count of 0.
  if (!open && !inputs_.sessions.isEmpty()) open = &inputs_.sessions.first();
  rail_->setSessions(inputs_.sessions, open ? open->id : QString(), inputs_.onSelectSession, horizontal_);
  title_->setText(open ? open->title : QString());
  scope_->setText(QStringLiteral("%1 · %2 条记录 · 本地保存")
                      .arg(open ? open->scope : QString())
                      .arg(open ? open->messages.size() : 0));
  // The id goes along so that the timeline can tell an append to the open session from a switch to
  // another one.
  timeline_->setMessages(open ? open->id : QString(), inputs_.messages);
  presets_->setInputs(inputs_.busy, inputs_.onCommand);
}

// --- CommandDeck -----------------------------------------------------------------------------------

CommandDeck::CommandDeck(QWidget* parent) : QFrame(parent) {
  setObjectName(QStringLiteral("opsCommandDeck"));
  auto* b = vbox(this, 18, 14);
  b->addWidget(panelHeader(QStringLiteral("forum"), palette::violet, QStringLiteral("任务对话中枢"),
                           QStringLiteral("这里是主操作入口。命令下达后，右侧任务中心会同步映射并持续推进。")));
  // The figures have a widget of their own so they can be rebuilt while the workspace below keeps
  // its tiles, bubbles and scroll position.
  figures_ = new QWidget;
  figuresBox_ = vbox(figures_, 0, 14);
  b->addWidget(figures_);
  workspace_ = new ChatWorkspace;
  b->addWidget(workspace_);
}

void CommandDeck::paintEvent(QPaintEvent*) { paintFrame(this, palette::violet); }

void CommandDeck::setInputs(const DeckInputs& inputs) {
  // Runs on every call, before the comparison below, because sessions, messages, busy and
  // callbacks can change while summary and jobs stay the same.
  workspace_->setInputs(inputs);
  if (built_ && inputs.summary == lastSummary_ && inputs.jobs == lastJobs_) return;
  built_ = true;
  lastSummary_ = inputs.summary;
  lastJobs_ = inputs.jobs;
  // Empties the box but keeps it, so the new chips and mission card take the same place above the
  // workspace.
  clearLayout(figuresBox_);
  const ops::Lanes lanes = ops::laneJobs(inputs.jobs);
  // Read once for both the chip and the first mission node, so the two cannot show different
  // numbers.
  const int64_t trends = ops::numAt(inputs.summary, "trends");
  auto* chips = new widgets::FlowLayout(nullptr, 8, 8);
  chips->addWidget(statusChip(QStringLiteral("计划"), QString::number(lanes.planned.size()), palette::blue));
  chips->addWidget(statusChip(QStringLiteral("待审"), QString::number(lanes.review.size()), palette::pink));
  chips->addWidget(statusChip(QStringLiteral("待确认"), QString::number(lanes.confirm.size()), palette::amber));
  chips->addWidget(statusChip(QStringLiteral("已完成"), QString::number(lanes.done.size()), palette::green));
  chips->addWidget(statusChip(QStringLiteral("热点池"), QString::number(trends), palette::cyan));
  figuresBox_->addLayout(chips);

  auto* mission = new Card(palette::card, palette::line);
  mission->setObjectName(QStringLiteral("opsMissionBox"));
  auto* mb = vbox(mission, 14, 10);
  auto* head = hbox();
  head->addWidget(new Icon(QStringLiteral("auto_awesome"), palette::violet, 16));
  head->addWidget(text(QStringLiteral("任务编排摘要"), 13, 800, Qt::white));
  head->addStretch(1);
  // Counts all jobs passed in, finished ones included, so it can be larger than the number still
  // waiting for work.
  QLabel* online = text(QStringLiteral("%1 个任务在线").arg(inputs.jobs.size()), 12, 600, palette::slate);
  online->setObjectName(QStringLiteral("opsTasksOnline"));
  head->addWidget(online);
  mb->addLayout(head);
  auto* nodes = new QWidget;
  // Two nodes abreast from 420 and four from 720. The step to three is left out because it would
  // leave the fourth node alone in a second row.
  auto* grid = new widgets::ColumnsLayout({{420, 2}, {720, 4}}, nodes, 10, 10);
  grid->setContentsMargins(0, 0, 0, 0);
  grid->addWidget(missionNode(QStringLiteral("热点发现"), QStringLiteral("%1 条候选").arg(trends),
                              QStringLiteral("track_changes"), palette::pink));
  grid->addWidget(missionNode(QStringLiteral("内容生成"), QStringLiteral("%1 条待展开").arg(lanes.planned.size()),
                              QStringLiteral("edit_calendar"), palette::blue));
  grid->addWidget(missionNode(QStringLiteral("人工确认"), QStringLiteral("%1 条待点击").arg(lanes.confirm.size()),
                              QStringLiteral("fact_check"), palette::amber));
  grid->addWidget(missionNode(QStringLiteral("数据回流"),
                              QStringLiteral("%1 播放").arg(ops::numAt(inputs.summary, "total_views")),
                              QStringLiteral("insights"), palette::green));
  mb->addWidget(nodes);
  figuresBox_->addWidget(mission);
}

}  // namespace orbilune::app::screens::command
