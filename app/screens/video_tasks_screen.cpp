/*
 * Builds the video task list, the review dialog and the task detail page out of shared panel, tag
 * and header helpers. Both pages keep a fixed header and a body; a changed signal from the
 * controller makes render empty the body and build it anew from the state. On the detail page a
 * stage button opens the dialog through openReview, an accepted decision goes to the controller,
 * and its state changes bring the next render. The read-back accessors search for object names and
 * properties set while building, so the two must be renamed together.
 */
#include "app/screens/video_tasks_screen.h"

#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QMouseEvent>
#include <QPainter>
#include <QProgressBar>
#include <QPushButton>
#include <QFontDatabase>
#include <QRadialGradient>
#include <QScrollArea>
#include <QTextLayout>
#include <QVBoxLayout>

#include "app/core/app_theme.h"
#include "app/providers/app_providers.h"
#include "app/widgets/accessible_control.h"
#include "app/widgets/dialog_fields.h"
#include "app/widgets/flow_layout.h"
#include "app/widgets/icons.h"
#include "app/widgets/labels.h"
#include "app/widgets/page_load.h"
#include "app/widgets/refresh_area.h"
#include "app/widgets/snack_bar.h"
#include "app/widgets/zo_button.h"
#include "app/widgets/zo_outline_button.h"

namespace orbilune::app::screens {

using core::AppColors;
using core::Json;
using widgets::plainLabel;
using widgets::Wrap;

namespace {

// Takes the colour by value, so setting the alpha leaves the shared constant untouched. The alpha
// is a fraction from 0 to 1; the accent gives "rgba(45,212,191," followed by it.
QString rgba(QColor c, qreal alpha) {
  c.setAlphaF(static_cast<float>(alpha));
  return QStringLiteral("rgba(%1,%2,%3,%4)").arg(c.red()).arg(c.green()).arg(c.blue()).arg(c.alphaF());
}

QFont videoFont(int px, int weight = 400) { return core::appFont(px, weight); }

// The panel look of the video cards: dark, a thin border in the colour.
void decorate(QFrame* panel, const QColor& color, int radius = 20) {
  // The id selector keeps the border off the labels inside the panel. It also ties the style to
  // this name: a caller that renames the panel has to rewrite the selector as well, as the summary
  // panel does.
  panel->setObjectName(QStringLiteral("videoPanel"));
  panel->setStyleSheet(QStringLiteral("#videoPanel { background: rgba(17,19,24,0.92); border: 1px solid %1; border-radius: %2px; }")
                           .arg(rgba(color, 0.35))
                           .arg(radius));
}

QLabel* iconBox(const QString& icon, const QColor& color, bool large = false) {
  const int side = large ? 54 : 42;
  QLabel* box = widgets::iconLabel(icon, color, large ? 28 : 22);
  box->setFixedSize(side, side);
  box->setAlignment(Qt::AlignCenter);
  box->setStyleSheet(QStringLiteral("background: %1; border: 1px solid %2; border-radius: 12px;")
                         .arg(rgba(color, 0.14), rgba(color, 0.30)));
  return box;
}

// QProgressBar ignores a value outside its range, so the percent must already lie in 0..100, as
// the clamped model values do. The bar draws no text; the accessible name states the number in its
// place.
QProgressBar* progressBar(int percent, const QColor& color) {
  auto* bar = new QProgressBar;
  bar->setRange(0, 100);
  bar->setValue(percent);
  bar->setTextVisible(false);
  bar->setFixedHeight(6);
  bar->setAccessibleName(QStringLiteral("进度 %1%").arg(percent));
  bar->setStyleSheet(QStringLiteral("QProgressBar { background: rgba(255,255,255,0.08); border: none; border-radius: 3px; }"
                                    "QProgressBar::chunk { background: %1; border-radius: 3px; }")
                         .arg(color.name()));
  return bar;
}

QWidget* tagRow(const std::vector<VideoTag>& tags) {
  auto* row = new QWidget;
  auto* flow = new widgets::FlowLayout(row, 8, 8);
  flow->setContentsMargins(0, 0, 0, 0);
  for (const VideoTag& t : tags) flow->addWidget(videoTag(t));
  return row;
}

// A panel in its colour: an icon box, the bold title, the message.
QFrame* infoCard(const QString& title, const QString& message, const QString& icon, const QColor& color) {
  auto* card = new QFrame;
  decorate(card, color);
  // Read back by infoTitle and infoMessage, which tell this card from other frames by the presence
  // of the property.
  card->setProperty("infoTitle", title);
  card->setProperty("infoMessage", message);
  auto* row = new QHBoxLayout(card);
  row->setContentsMargins(18, 18, 18, 18);
  row->setSpacing(14);
  row->addWidget(iconBox(icon, color), 0, Qt::AlignTop);
  auto* column = new QVBoxLayout;
  column->addWidget(plainLabel(title, videoFont(16, 700), AppColors::primaryText, Wrap::Yes));
  column->addWidget(plainLabel(message, videoFont(13), AppColors::secondaryText, Wrap::Yes));
  row->addLayout(column, 1);
  return card;
}

// The frame of both pages: near black, a dark diagonal gradient and a
// faint accent glow from the upper right.
class VideoPageShell : public QWidget {
 public:
  explicit VideoPageShell(QWidget* child) {
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(child);
  }

 protected:
  // Paints beneath the child, whose scroll area is styled transparent to let this show. The glow
  // is centred on the top right corner with a radius of 0.6 of the longer side, 600 for a page of
  // 1000 by 700. It goes on second because it blends over the opaque gradient.
  void paintEvent(QPaintEvent*) override {
    QPainter p(this);
    QLinearGradient base(rect().topLeft(), rect().bottomRight());
    base.setColorAt(0, QColor(0x07, 0x0A, 0x0F));
    base.setColorAt(1, QColor(0x0B, 0x12, 0x16));
    p.fillRect(rect(), base);
    QRadialGradient glow(QPointF(width(), 0), std::max(width(), height()) * 0.6);
    QColor accent = VideoColors::accent;
    accent.setAlphaF(0.10f);
    glow.setColorAt(0, accent);
    glow.setColorAt(1, Qt::transparent);
    p.fillRect(rect(), glow);
  }
};

// Icon box, title and subtitle, and the action: at the row's end from
// 680 wide on, under the title row below.
class VideoHeroHeader : public QWidget {
 public:
  VideoHeroHeader(QLabel* title, const QString& subtitle, QWidget* action) : title_(title), action_(action) {
    grid_ = new QGridLayout(this);
    grid_->setContentsMargins(0, 0, 0, 0);
    grid_->setHorizontalSpacing(16);
    grid_->addWidget(iconBox(QStringLiteral("video_settings"), VideoColors::accent, true), 0, 0, Qt::AlignTop);
    auto* column = new QVBoxLayout;
    column->addWidget(title_);
    column->addWidget(plainLabel(subtitle, videoFont(13), AppColors::secondaryText, Wrap::Yes));
    grid_->addLayout(column, 0, 1);
    grid_->setColumnStretch(1, 1);
    place(true);
  }

 protected:
  void resizeEvent(QResizeEvent* event) override {
    QWidget::resizeEvent(event);
    place(width() >= 680);
  }

 private:
  void place(bool wide) {
    // The constructor's first call asks for wide while wide_ is already true, so placed_ is what
    // lets it through. Later calls return early unless the 680 limit was crossed, which spares
    // moving the action on each resize step and keeps the font change below from causing another
    // placing.
    if (wide == wide_ && placed_) return;
    placed_ = true;
    wide_ = wide;
    grid_->removeWidget(action_);
    if (wide) {
      grid_->addWidget(action_, 0, 2, Qt::AlignTop | Qt::AlignRight);
    } else {
      grid_->addWidget(action_, 1, 1, Qt::AlignLeft);
    }
    title_->setFont(videoFont(wide ? 28 : 23, 700));
  }
  QLabel* title_;
  QWidget* action_;
  QGridLayout* grid_;
  bool wide_ = true;
  bool placed_ = false;
};

QWidget* metricChip(const QString& label, int value, const QColor& color) {
  auto* chip = new QFrame;
  decorate(chip, color, 16);
  chip->setMinimumWidth(140);
  auto* column = new QVBoxLayout(chip);
  column->setContentsMargins(16, 12, 16, 12);
  column->addWidget(plainLabel(QString::number(value), videoFont(24, 700), color));
  column->addWidget(plainLabel(label, videoFont(12), AppColors::secondaryText));
  chip->setAccessibleName(label + QLatin1Char(' ') + QString::number(value));
  return chip;
}

// The output text cut after 12 lines as laid out at `width`, with "…".
QString cutToLines(const QString& text, const QFont& f, int width, int lines = 12) {
  if (width <= 0) return text;
  QString out;
  int used = 0;
  const QStringList paragraphs = text.split(QLatin1Char('\n'));
  for (qsizetype i = 0; i < paragraphs.size(); ++i) {
    QTextLayout layout(paragraphs[i], f);
    layout.beginLayout();
    // Wrapped pieces are joined without a break, since the label wraps them again by itself;
    // newlines come from the source text alone. The limit is tested on a line beyond it, so 12
    // short non-blank paragraphs get no mark, while 13 give 12 of them, a newline and "…".
    for (QTextLine line = layout.createLine(); line.isValid(); line = layout.createLine()) {
      // The width must be set before the line is read, because it decides how much text the line
      // takes and so what textLength reports.
      line.setLineWidth(width);
      if (used == lines) {
        layout.endLayout();
        return out + QStringLiteral("…");
      }
      out += paragraphs[i].mid(line.textStart(), line.textLength());
      ++used;
    }
    layout.endLayout();
    if (paragraphs[i].isEmpty()) {
      if (used == lines) return out + QStringLiteral("…");
      ++used;
    }
    if (i + 1 < paragraphs.size()) out += QLatin1Char('\n');
  }
  return out;
}

class OutputBox : public QLabel {
 public:
  explicit OutputBox(QString text) : full_(std::move(text)) {
    setTextFormat(Qt::PlainText);
    setWordWrap(true);
    QFont mono = QFontDatabase::systemFont(QFontDatabase::FixedFont);
    mono.setPixelSize(12);
    setFont(mono);
    setTextInteractionFlags(Qt::TextSelectableByMouse);
    setStyleSheet(QStringLiteral("color: %1; background: rgba(0,0,0,0.35); border-radius: 10px; padding: 10px;")
                      .arg(AppColors::primaryText.name()));
    setText(full_);
  }

 protected:
  void resizeEvent(QResizeEvent* event) override {
    QLabel::resizeEvent(event);
    // Cuts from full_, not from the text on show, so a wider box brings lines back. The 20 answers
    // to the 10px padding on both sides.
    const QString cut = cutToLines(full_, font(), contentsRect().width() - 20);
    // Setting the text can change the label's size hint and start another layout pass; skipping an
    // equal text lets the resizing settle.
    if (cut != text()) setText(cut);
  }

 private:
  QString full_;
};

// The scrolled column both video pages stand on: the hero, then the body
// the page fills on each render, then the space left.
struct VideoColumn {
  QScrollArea* scroll;
  QVBoxLayout* column;
  QVBoxLayout* body;
};

// The body sits in a holder of its own so that a render can empty it without touching the header.
// Pages insert their header at index 0, above the holder, and the stretch after it pushes short
// content to the top. The scroll area owns the content but has no parent itself until the page
// lays it out.
VideoColumn videoColumn() {
  auto* content = new QWidget;
  auto* column = new QVBoxLayout(content);
  column->setContentsMargins(28, 28, 28, 28);
  column->setSpacing(18);
  auto* bodyHolder = new QWidget;
  auto* body = new QVBoxLayout(bodyHolder);
  body->setContentsMargins(0, 0, 0, 0);
  body->setSpacing(14);
  column->addWidget(bodyHolder);
  column->addStretch(1);
  auto* scroll = new QScrollArea;
  scroll->setWidgetResizable(true);
  scroll->setFrameShape(QFrame::NoFrame);
  scroll->setStyleSheet(QStringLiteral("QScrollArea, QScrollArea > QWidget > QWidget { background: transparent; }"));
  scroll->setWidget(content);
  return {scroll, column, body};
}

}  // namespace

QLabel* videoTag(const VideoTag& tag) {
  auto* label = plainLabel(tag.text, videoFont(12, 600), tag.color);
  // Appended, since assigning would drop whatever sheet plainLabel has set. The added rule has no
  // selector, so it survives a change of object name, which the stage cards make.
  label->setStyleSheet(label->styleSheet() + QStringLiteral("background: %1; border: 1px solid %2; border-radius: 10px; padding: 2px 10px;")
                                                 .arg(rgba(tag.color, 0.12), rgba(tag.color, 0.30)));
  label->setMaximumWidth(320);
  label->setObjectName(QStringLiteral("videoTag"));
  return label;
}

// --- list ------------------------------------------------------------------

VideoTaskCard::VideoTaskCard(const VideoTaskCardModel& model, Go go, QWidget* parent)
    : QFrame(parent), model_(model), go_(std::move(go)) {
  decorate(this, model_.tone);
  setObjectName(QStringLiteral("videoPanel"));
  auto* column = new QVBoxLayout(this);
  column->setContentsMargins(18, 16, 18, 16);
  column->setSpacing(12);
  auto* row = new QHBoxLayout;
  row->setSpacing(14);
  row->addWidget(iconBox(QStringLiteral("movie"), model_.tone), 0, Qt::AlignTop);
  auto* middle = new QVBoxLayout;
  QLabel* title = plainLabel(model_.title, videoFont(16, 700), AppColors::primaryText, Wrap::Yes);
  // Room for two lines of title and 2 pixels of slack: a line spacing of 20 gives 42.
  title->setMaximumHeight(QFontMetrics(title->font()).lineSpacing() * 2 + 2);
  middle->addWidget(title);
  middle->addWidget(tagRow(model_.tags));
  row->addLayout(middle, 1);
  row->addWidget(widgets::iconLabel(QStringLiteral("arrow_forward_ios"), AppColors::secondaryText, 16), 0, Qt::AlignVCenter);
  column->addLayout(row);
  auto* progress = new QHBoxLayout;
  progress->addWidget(progressBar(model_.progress, model_.tone), 1);
  progress->addWidget(plainLabel(QStringLiteral("%1%").arg(model_.progress), videoFont(13, 700), model_.tone));
  column->addLayout(progress);
  // A card without a target gets neither the hand cursor nor an accessible press action, though it
  // is drawn like the others.
  if (!model_.target.isEmpty()) {
    setCursor(Qt::PointingHandCursor);
    widgets::makeAccessible(this, {.press = [this] { open(); }, .name = [this] { return model_.title; }});
  }
}

void VideoTaskCard::open() {
  if (!model_.target.isEmpty()) go_(model_.target);
}

// A click counts when the left button is released inside the card, so dragging off before the
// release cancels it. open tests the target again because this event also reaches cards without
// one.
void VideoTaskCard::mouseReleaseEvent(QMouseEvent* event) {
  if (event->button() == Qt::LeftButton && rect().contains(event->position().toPoint())) open();
  QFrame::mouseReleaseEvent(event);
}

VideoTasksScreen::VideoTasksScreen(core::AppProviders& providers, Go go, QWidget* parent)
    : QWidget(parent), controller_(providers.read(providers::saasServiceProvider), this), go_(std::move(go)) {
  const VideoColumn page = videoColumn();
  body_ = page.body;
  refresh_ = new widgets::ZoButton(QStringLiteral("刷新"));
  refresh_->setIcon(QStringLiteral("refresh"));
  QLabel* title = plainLabel(QStringLiteral("视频任务中心"), videoFont(28, 700), AppColors::primaryText, Wrap::Yes);
  page.column->insertWidget(0, new VideoHeroHeader(title, QStringLiteral("逐阶段复核脚本、分镜、素材、配音、字幕、合成规格和最终发布包。"), refresh_));
  metricsBar_ = new QWidget;
  new widgets::FlowLayout(metricsBar_, 12, 12);
  metricsBar_->layout()->setContentsMargins(0, 0, 0, 0);
  page.column->insertWidget(1, metricsBar_);
  area_ = new widgets::RefreshArea(page.scroll);
  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(0, 0, 0, 0);
  layout->addWidget(new VideoPageShell(area_));
  // A pull starts a load even while one runs; the newest decides.
  connect(area_, &widgets::RefreshArea::refreshRequested, &controller_, &VideoTasksController::load);
  // Connected before loading so that no change is missed. render is still called by hand: load's
  // first state equals the controller's initial one, loading with the rest empty, so the first
  // drawing must not depend on a change signal.
  connect(&controller_, &core::Notifier::changed, this, &VideoTasksScreen::render);
  controller_.load();
  render();
}

QList<VideoTaskCard*> VideoTasksScreen::cards() const { return findChildren<VideoTaskCard*>(); }

// The first frame carrying the property is the info card, of which render adds at most one. With
// task cards on show there is none and the result is empty.
QString VideoTasksScreen::infoTitle() const {
  for (QFrame* f : findChildren<QFrame*>()) {
    if (f->property("infoTitle").isValid()) return f->property("infoTitle").toString();
  }
  return {};
}

void VideoTasksScreen::render() {
  const VideoTasksState& s = controller_.state();
  area_->setRefreshing(false);
  // An empty function while loading leaves the button without an action. A pull is not held back
  // this way, so loads can still overlap from there.
  refresh_->setOnPressed(s.loading ? std::function<void()>() : std::function<void()>([this] { controller_.load(); }));
  const VideoMetrics m = VideoTaskLogic::metrics(s.tasks);
  // metrics_ starts out equal to the metrics of an empty list, so comparing alone would leave the
  // bar empty at first; the count covers that. After that the chips are rebuilt when a number has
  // changed, not on each render.
  if (m != metrics_ || metricsBar_->layout()->count() == 0) {
    metrics_ = m;
    // takeAt hands over the layout item, which does not own its widget, so both are deleted, the
    // widget first while the item can still name it.
    while (QLayoutItem* item = metricsBar_->layout()->takeAt(0)) {
      delete item->widget();
      delete item;
    }
    metricsBar_->layout()->addWidget(metricChip(QStringLiteral("全部任务"), m.total, VideoColors::accent));
    metricsBar_->layout()->addWidget(metricChip(QStringLiteral("审核推进中"), m.inReview, VideoColors::amber));
    metricsBar_->layout()->addWidget(metricChip(QStringLiteral("退回修改"), m.returned, VideoColors::red));
    metricsBar_->layout()->addWidget(metricChip(QStringLiteral("全部通过"), m.approved, VideoColors::green));
  }
  while (QLayoutItem* item = body_->takeAt(0)) {
    delete item->widget();
    delete item;
  }
  // The branch order decides what is shown: loading hides the previous list, and a failure puts
  // the error in its place, while the counters above still come from the last tasks received.
  if (s.loading) {
    body_->addWidget(infoCard(QStringLiteral("正在加载视频任务"), QStringLiteral("正在读取待审核的视频流水线。"),
                              QStringLiteral("hourglass_empty"), VideoColors::accent));
  } else if (s.failed) {
    body_->addWidget(infoCard(QStringLiteral("视频任务加载失败"), s.error, QStringLiteral("warning_amber"), VideoColors::red));
  } else if (s.tasks.empty()) {
    body_->addWidget(infoCard(QStringLiteral("还没有视频任务"),
                              QStringLiteral("从热点或内容计划里创建视频任务后，这里会出现可逐阶段审核的流水线。"),
                              QStringLiteral("movie"), VideoColors::accent));
  } else {
    for (const Json& task : s.tasks) body_->addWidget(new VideoTaskCard(VideoTaskLogic::taskCard(task), go_));
  }
  // settled stays true after the first answer, good or bad, so a failed load marks the page too,
  // and later renders repeat the call.
  if (s.settled) widgets::PageLoad::markLoaded(this);
}

// --- review dialog ---------------------------------------------------------

StageReviewDialog::StageReviewDialog(const Json& stage, bool approving, QWidget* parent)
    : widgets::FormDialog(approving ? QStringLiteral("通过阶段") : QStringLiteral("退回修改"),
                          approving ? QStringLiteral("确认通过") : QStringLiteral("确认退回"), parent),
      stage_(stage),
      approving_(approving) {
  setObjectName(QStringLiteral("stageReviewDialog"));
  const QColor tone = approving ? VideoColors::green : VideoColors::red;
  submitButton()->setVariant(approving ? widgets::ZoButtonVariant::accent : widgets::ZoButtonVariant::danger);
  auto* heading = new QHBoxLayout;
  heading->addWidget(widgets::iconLabel(approving ? QStringLiteral("check_circle_outline") : QStringLiteral("replay"), tone, 22));
  heading->addWidget(plainLabel(QStringLiteral("阶段：") + VideoTaskLogic::dialogStageName(stage_), videoFont(14, 700),
                                AppColors::primaryText, Wrap::Yes),
                     1);
  content()->addLayout(heading);
  auto* chips = new QWidget;
  auto* flow = new widgets::FlowLayout(chips, 8, 8);
  flow->setContentsMargins(0, 0, 0, 0);
  const auto presets = VideoTaskLogic::presets(approving);
  for (int i = 0; i < static_cast<int>(presets.size()); ++i) {
    const StageReviewPreset& p = presets[static_cast<size_t>(i)];
    auto* chip = new QPushButton(QString::fromUtf16(p.label.data(), static_cast<qsizetype>(p.label.size())));
    chip->setObjectName(QStringLiteral("presetChip"));
    chip->setIcon(widgets::makeIcon(QString::fromLatin1(p.icon.data(), static_cast<qsizetype>(p.icon.size())), tone, 16));
    // The chip captures its index, not the preset. usePreset looks it up again under the same
    // approving value, so the index refers to the table the chips were built from: 3 entries for
    // approving, 4 for returning.
    connect(chip, &QPushButton::clicked, this, [this, i] { usePreset(i); });
    flow->addWidget(chip);
  }
  content()->addWidget(chips);
  note_ = new widgets::DialogTextField(approving ? QStringLiteral("审核备注") : QStringLiteral("修改要求"), {.maxLines = 4});
  note_->setText(VideoTaskLogic::prefilledNote(stage_, approving));
  content()->addWidget(note_);
  setOnSubmit([this] { submitDecision(); });
  setMinimumWidth(520);
  resize(560, 460);
}

// Replaces the whole note, including what was typed. Index 3 exists when returning but is ignored
// when approving, which has 0 to 2. fail gets an empty message because the new note has not been
// checked yet, so an earlier refusal no longer applies to it.
void StageReviewDialog::usePreset(int index) {
  const auto presets = VideoTaskLogic::presets(approving_);
  if (index < 0 || index >= static_cast<int>(presets.size())) return;
  note_->setText(VideoTaskLogic::presetNote(stage_, presets[static_cast<size_t>(index)]));
  fail({});
}

// The note is trimmed once, so the text that was checked is the text that is sent. decision_ must
// be filled before succeed, because the screen reads it when the dialog finishes; a refusal
// returns before either step.
void StageReviewDialog::submitDecision() {
  const QString note = note_->text().trimmed();
  if (const auto refused = VideoTaskLogic::validateNote(note, approving_)) return fail(*refused);
  decision_ = StageReviewDecision{approving_ ? QStringLiteral("approved") : QStringLiteral("changes_requested"), note};
  succeed();
}

// --- detail ----------------------------------------------------------------

VideoTaskDetailScreen::VideoTaskDetailScreen(core::AppProviders& providers, Go go, QString jobId, QWidget* parent)
    : QWidget(parent),
      controller_(providers.read(providers::saasServiceProvider), std::move(jobId), this),
      go_(std::move(go)) {
  const VideoColumn page = videoColumn();
  body_ = page.body;
  auto* back = new widgets::ZoOutlineButton(QStringLiteral("返回列表"), QStringLiteral("arrow_back"));
  back->setOnPressed([this] { go_(QStringLiteral("/video-tasks")); });
  title_ = plainLabel(QStringLiteral("视频任务审核"), videoFont(28, 700), AppColors::primaryText, Wrap::Yes);
  page.column->insertWidget(0, new VideoHeroHeader(title_, QStringLiteral("每个阶段都需要留下审核结论和备注，全部通过后才进入可发布包。"), back));
  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(0, 0, 0, 0);
  layout->addWidget(new VideoPageShell(page.scroll));
  connect(&controller_, &VideoTaskDetailController::snack, this, [this](const QString& text, bool isFailure) {
    widgets::showSnackBar(this, text, isFailure ? widgets::SnackKind::error : widgets::SnackKind::success);
  });
  connect(&controller_, &core::Notifier::changed, this, &VideoTaskDetailScreen::render);
  controller_.load();
  render();
}

QString VideoTaskDetailScreen::headerTitle() const { return title_->text(); }

QString VideoTaskDetailScreen::infoTitle() const {
  for (QFrame* f : findChildren<QFrame*>()) {
    if (f->property("infoTitle").isValid()) return f->property("infoTitle").toString();
  }
  return {};
}

QString VideoTaskDetailScreen::infoMessage() const {
  for (QFrame* f : findChildren<QFrame*>()) {
    if (f->property("infoMessage").isValid()) return f->property("infoMessage").toString();
  }
  return {};
}

// The hint is built after a successful load alone; during loading or after a failed load the
// lookup finds nothing and the result is empty.
QString VideoTaskDetailScreen::hintText() const {
  auto* hint = findChild<QLabel*>(QStringLiteral("stageHint"));
  return hint ? hint->text() : QString();
}

// Searches inside the summary panel; the stage cards' tags carry another name and are read by
// stageReviewTags.
QStringList VideoTaskDetailScreen::summaryTags() const {
  QStringList out;
  if (auto* panel = findChild<QFrame*>(QStringLiteral("summaryPanel"))) {
    for (QLabel* l : panel->findChildren<QLabel*>(QStringLiteral("videoTag"))) out << l->text();
  }
  return out;
}

QStringList VideoTaskDetailScreen::stageTitles() const {
  QStringList out;
  for (QLabel* l : findChildren<QLabel*>(QStringLiteral("stageTitle"))) out << l->text();
  return out;
}

QStringList VideoTaskDetailScreen::stageReviewTags() const {
  QStringList out;
  for (QLabel* l : findChildren<QLabel*>(QStringLiteral("stageReviewTag"))) out << l->text();
  return out;
}

QList<widgets::ZoButton*> VideoTaskDetailScreen::approveButtons() const {
  return findChildren<widgets::ZoButton*>(QStringLiteral("approveStage"));
}

QList<widgets::ZoButton*> VideoTaskDetailScreen::returnButtons() const {
  return findChildren<widgets::ZoButton*>(QStringLiteral("returnStage"));
}

// Looks the row up afresh in the current state, so a button built for an older detail cannot index
// past the end. A missing detail counts as an object with no stages. Null means that no dialog was
// opened; otherwise the pointer is good until the dialog closes and is deleted.
StageReviewDialog* VideoTaskDetailScreen::openReview(int row, bool approving) {
  if (controller_.state().busy) return nullptr;
  const std::vector<Json> stages = VideoTaskLogic::stages(controller_.state().detail.value_or(Json::object()));
  if (row < 0 || row >= static_cast<int>(stages.size())) return nullptr;
  // A copy, because the controller may replace the detail while the dialog is open, and the
  // decision must go to the stage the user was shown.
  const Json stage = stages[static_cast<size_t>(row)];
  auto* dialog = new StageReviewDialog(stage, approving, this);
  dialog->setAttribute(Qt::WA_DeleteOnClose);
  // WA_DeleteOnClose deletes through deleteLater, so the dialog is still alive in this handler.
  // Cancelling gives a result other than Accepted and sends nothing. open, unlike exec, returns at
  // once, hence the answer comes by signal.
  connect(dialog, &QDialog::finished, this, [this, dialog, stage](int result) {
    if (result == QDialog::Accepted && dialog->decision()) controller_.review(stage, *dialog->decision());
  });
  dialog->open();
  return dialog;
}

void VideoTaskDetailScreen::render() {
  const VideoTaskDetailState& s = controller_.state();
  // Without a detail an empty object goes through the same code, giving the default title and,
  // once loaded, the dash tags, with no separate branch.
  const Json detail = s.detail.value_or(Json::object());
  title_->setText(VideoTaskLogic::detailTitle(detail));
  while (QLayoutItem* item = body_->takeAt(0)) {
    delete item->widget();
    delete item;
  }
  if (s.loading) {
    body_->addWidget(infoCard(QStringLiteral("正在加载审核详情"), QStringLiteral("正在读取视频流水线的阶段产物。"),
                              QStringLiteral("hourglass_empty"), VideoColors::accent));
  } else if (s.failed) {
    body_->addWidget(infoCard(QStringLiteral("审核详情加载失败"), s.error, QStringLiteral("warning_amber"), VideoColors::red));
  } else {
    // The summary.
    const auto it = detail.find("summary");
    const VideoSummaryModel summary =
        VideoTaskLogic::summary(it != detail.end() && it->is_object() ? *it : Json::object());
    auto* panel = new QFrame;
    decorate(panel, summary.barColor);
    panel->setObjectName(QStringLiteral("summaryPanel"));
    // decorate wrote its rule for #videoPanel; after the rename that rule would match nothing and
    // the panel would lose its background and border.
    panel->setStyleSheet(panel->styleSheet().replace(QStringLiteral("#videoPanel"), QStringLiteral("#summaryPanel")));
    auto* pc = new QVBoxLayout(panel);
    pc->setContentsMargins(18, 16, 18, 16);
    pc->addWidget(tagRow(summary.tags));
    pc->addWidget(progressBar(summary.progress, summary.barColor));
    body_->addWidget(panel);
    // What to review next.
    const std::vector<Json> stages = VideoTaskLogic::stages(detail);
    auto* hint = new QFrame;
    decorate(hint, VideoColors::amber, 16);
    auto* hr = new QHBoxLayout(hint);
    hr->setContentsMargins(16, 12, 16, 12);
    hr->addWidget(widgets::iconLabel(QStringLiteral("route"), VideoColors::amber, 20));
    QLabel* hintText = plainLabel(VideoTaskLogic::timelineHint(stages), videoFont(13), VideoColors::amber, Wrap::Yes);
    hintText->setObjectName(QStringLiteral("stageHint"));
    hr->addWidget(hintText, 1);
    body_->addWidget(hint);
    // One card per stage.
    for (int row = 0; row < static_cast<int>(stages.size()); ++row) {
      const VideoStageCardModel m = VideoTaskLogic::stageCard(stages[static_cast<size_t>(row)]);
      auto* card = new QFrame;
      decorate(card, m.tone);
      auto* cc = new QVBoxLayout(card);
      cc->setContentsMargins(18, 16, 18, 16);
      cc->setSpacing(10);
      auto* header = new QHBoxLayout;
      header->addWidget(iconBox(m.icon, m.tone), 0, Qt::AlignTop);
      auto* names = new QVBoxLayout;
      QLabel* title = plainLabel(m.title, videoFont(15, 700), AppColors::primaryText, Wrap::Yes);
      title->setObjectName(QStringLiteral("stageTitle"));
      names->addWidget(title);
      names->addWidget(plainLabel(m.statusLine, videoFont(12), AppColors::secondaryText, Wrap::Yes));
      header->addLayout(names, 1);
      QLabel* tag = videoTag(m.reviewTag);
      tag->setObjectName(QStringLiteral("stageReviewTag"));
      header->addWidget(tag, 0, Qt::AlignTop);
      cc->addLayout(header);
      cc->addWidget(new OutputBox(m.output));
      // showNote is true whenever there is a review time, so the time can be nested here without
      // being lost.
      if (m.showNote) {
        cc->addWidget(plainLabel(m.note, videoFont(13), m.tone, Wrap::Yes));
        if (!m.reviewedAt.isEmpty()) cc->addWidget(plainLabel(m.reviewedAt, videoFont(12), AppColors::secondaryText, Wrap::Yes));
      }
      auto* buttons = new QHBoxLayout;
      auto* approve = new widgets::ZoButton(QStringLiteral("通过本阶段"), widgets::ZoButtonVariant::accent);
      approve->setObjectName(QStringLiteral("approveStage"));
      approve->setIcon(QStringLiteral("check"));
      auto* giveBack = new widgets::ZoButton(QStringLiteral("退回修改"), widgets::ZoButtonVariant::danger);
      giveBack->setObjectName(QStringLiteral("returnStage"));
      giveBack->setIcon(QStringLiteral("replay"));
      // Raising and lowering busy each change the state and so lead to a render: the handlers are
      // gone while a review is being sent and return afterwards. They hold the row, not the stage;
      // openReview resolves it at press time.
      if (!s.busy) {
        approve->setOnPressed([this, row] { openReview(row, true); });
        giveBack->setOnPressed([this, row] { openReview(row, false); });
      }
      buttons->addWidget(approve);
      buttons->addWidget(giveBack);
      buttons->addStretch(1);
      cc->addLayout(buttons);
      body_->addWidget(card);
    }
  }
  if (s.settled) widgets::PageLoad::markLoaded(this);
}

}  // namespace orbilune::app::screens
