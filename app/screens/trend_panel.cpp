/*
 * Builds the console's trend panel once, then updates it from successive input sets. The
 * constructor lays out the fixed controls and three slots and calls setInputs with defaults for a
 * first fill. setInputs compares the new inputs with the last ones, refreshes the fixed controls
 * in place and rebuilds just the heat strip, list or quick cards whose inputs differ. Clicks and
 * choices leave through the TrendPanelActions callbacks; the config is not edited here, so its new
 * state comes back through the next setInputs. Trend rows rearrange themselves when their width
 * crosses a limit.
 */
#include "app/screens/trend_panel.h"

#include <QBoxLayout>
#include <QComboBox>
#include <QGridLayout>
#include <QLabel>

#include <algorithm>

#include "app/core/app_theme.h"
#include "app/screens/ops_compute.h"
#include "app/widgets/flow_layout.h"
#include "app/widgets/icons.h"
#include "app/widgets/labels.h"
#include "app/widgets/width_layout.h"

namespace orbilune::app::screens::console {

using core::Json;

namespace {

// 18 must stay in this list, because limitMenuValue falls back to it and setInputs looks for a
// menu entry with that value. All entries lie within TrendConfig's 6..60, so decoding a saved
// choice does not change it.
constexpr int64_t kLimitEntries[] = {6, 12, 18, 30, 45, 60};
// Rows beyond these caps are not built; the first ones are taken in the order received.
constexpr size_t kRowsPerMode = 6;
constexpr size_t kCategoryRows = 8;
constexpr size_t kQuickCards = 4;
constexpr int kQuickCardWidth = 220;

// The fallback is static so that the returned reference stays valid after the call. Otherwise the
// result may refer into obj, which must then outlive its use.
const Json& listAt(const Json& obj, const char* key) {
  static const Json empty = Json::array();
  const Json& v = valueAt(obj, key);
  return v.is_array() ? v : empty;
}

// The square heat block: "HEAT" over the number.
QWidget* heatBlock(int64_t heat) {
  QFrame* block = valueBox(QString::number(heat), QStringLiteral("HEAT"), 16, palette::dim);
  block->setFixedSize(72, 72);
  // The caption sits above the number.
  auto* box = static_cast<QVBoxLayout*>(block->layout());
  // Depends on valueBox giving the block a QVBoxLayout and a label named "caption"; a change to
  // either there must be matched here.
  QWidget* caption = block->findChild<QLabel*>(QStringLiteral("caption"));
  // Taking the label out of the layout leaves it a child of the block, so inserting it again at 0
  // just moves it.
  box->removeWidget(caption);
  box->insertWidget(0, caption);
  return block;
}

QWidget* categoryRow(const Json& group) {
  auto* row = new QFrame;
  row->setObjectName(QStringLiteral("categoryRow"));
  // The selector names this one frame because QLabel is itself a QFrame: a bare QFrame rule would
  // draw the border round the labels too.
  row->setStyleSheet(QStringLiteral("QFrame#categoryRow { background: %1; border: 1px solid %2; border-radius: 10px; }")
                         .arg(palette::card.name(), palette::line.name()));
  auto* line = new QHBoxLayout(row);
  line->setContentsMargins(14, 10, 14, 10);
  line->setSpacing(12);
  auto* text = new QVBoxLayout;
  text->setSpacing(2);
  text->addWidget(
      widgets::plainLabel(textAt(group, "category", QStringLiteral("未分类")), core::appFont(14, 700), Qt::white));
  const int64_t heat = ops::numAt(group, "heat");
  text->addWidget(widgets::plainLabel(
      QStringLiteral("热度 %1 · 热点数 %2").arg(heat).arg(ops::numAt(group, "count")), core::appFont(12), palette::slate));
  line->addLayout(text, 1);
  // A heat of 1000 counts as a full bar: 250 fills a quarter and 1500 is held at full.
  auto* bar = new FillBar(barFill(heat, 1000), palette::cyan);
  bar->setFixedWidth(140);
  line->addWidget(bar, 0, Qt::AlignVCenter);
  return row;
}

QWidget* quickCard(const Json& trend, bool busy, const TrendPanelActions& actions) {
  const QColor colour = platformColor(valueAt(trend, "platform"));
  auto* card = new QFrame;
  card->setObjectName(QStringLiteral("quickTrendCard"));
  card->setFixedWidth(kQuickCardWidth);
  card->setStyleSheet(QStringLiteral("QFrame#quickTrendCard { background: %1; border: 1px solid %2; border-radius: 10px; }")
                          .arg(palette::card.name(), colour.name()));
  auto* box = new QVBoxLayout(card);
  box->setContentsMargins(12, 12, 12, 12);
  box->setSpacing(10);
  QLabel* title = widgets::plainLabel(trendTitle(trend, QStringLiteral("热点")), core::appFont(13, 700), Qt::white,
                                      widgets::Wrap::Yes);
  title->setObjectName(QStringLiteral("quickTitle"));
  // Room for two lines and 2 pixels more; with a line spacing of 18 the title gets at most 38
  // pixels, however long it is.
  title->setMaximumHeight(QFontMetrics(title->font()).lineSpacing() * 2 + 2);
  box->addWidget(title);
  auto* buttons = new QHBoxLayout;
  buttons->setSpacing(8);
  auto* article = new ConsoleButton(QStringLiteral("图文"), {}, palette::slate, ConsoleButton::Fill::outlined);
  auto* video = new ConsoleButton(QStringLiteral("视频"), {}, colour, ConsoleButton::Fill::filled);
  // The lambdas copy the callback and the trend, so a click does not depend on the inputs the card
  // was built from. While busy the buttons get no action; fillQuick builds new cards when busy
  // changes, which brings the actions back.
  if (!busy && actions.onGenerate) {
    article->setAction([gen = actions.onGenerate, trend] { gen(trend, QStringLiteral("article")); });
    video->setAction([gen = actions.onGenerate, trend] { gen(trend, QStringLiteral("short_video")); });
  }
  article->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
  video->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
  buttons->addWidget(article, 1);
  buttons->addWidget(video, 1);
  box->addLayout(buttons);
  return card;
}

QWidget* heatStrip(const Json& distribution) {
  QVBoxLayout* box = nullptr;
  QWidget* strip = columnWidget(10, &box);
  strip->setObjectName(QStringLiteral("platformHeatStrip"));
  const auto entries = heatStripEntries(distribution);
  if (entries.empty()) {
    box->addWidget(widgets::plainLabel(QStringLiteral("暂无热度分布数据"), core::appFont(12), palette::slate));
    return strip;
  }
  // Bars are measured against the reported total, not the sum of the entries shown: 50 out of 200
  // fills a quarter even when the other platforms are cut off. With a total of 0 the bars stay
  // empty while the numbers still show.
  const int64_t total = ops::numAt(distribution, "total_heat");
  for (const auto& [id, value] : entries) {
    // The label and colour helpers are given JSON values, so the id is wrapped as a JSON string
    // again.
    const Json platform = id.toStdString();
    auto* line = new QHBoxLayout;
    line->addWidget(widgets::plainLabel(platformLabel(platform), core::appFont(12, 600), Qt::white), 1);
    line->addWidget(widgets::plainLabel(QString::number(value), core::appFont(12, 700), palette::slate));
    box->addLayout(line);
    box->addWidget(new FillBar(barFill(value, total), platformColor(platform)));
  }
  return strip;
}

QLabel* caption(const QString& text) { return widgets::plainLabel(text, core::appFont(12, 700), palette::dim); }

}  // namespace

// --- pure helpers -------------------------------------------------------------------------

QString requestSummary(const TrendConfig& config) {
  // Starts from the "all" label, so a category outside the catalogue reads as 全部分类 in the summary.
  QString category = trendCategoryOptions().front().labelText();
  for (const TrendFilterOption& o : trendCategoryOptions()) {
    if (config.category == QLatin1String(o.id.data(), qsizetype(o.id.size()))) {
      category = o.labelText();
      break;
    }
  }
  return QStringLiteral("当前请求：%1 个渠道 · %2 · %3 条").arg(config.platforms.size()).arg(category).arg(config.limit);
}

QString trendTitle(const Json& item, const QString& fallback) {
  const QString title = textAt(item, "title");
  if (!title.isEmpty()) return title;
  const Json& keyword = valueAt(item, "keyword");
  // Reached for an empty title as well as an absent one, so a blank title does not hide a usable
  // keyword.
  if (!keyword.is_null()) return textAt(item, "keyword");
  return fallback;
}

// Affects just what the menu shows: a stored 20 appears as 18 there, while the config and
// requestSummary keep 20.
int64_t limitMenuValue(int64_t limit) {
  return std::find(std::begin(kLimitEntries), std::end(kLimitEntries), limit) != std::end(kLimitEntries) ? limit : 18;
}

std::vector<int64_t> limitMenuEntries() { return {std::begin(kLimitEntries), std::end(kLimitEntries)}; }

std::vector<std::pair<QString, int64_t>> heatStripEntries(const Json& distribution) {
  std::vector<std::pair<QString, int64_t>> entries;
  const Json& byPlatform = valueAt(distribution, "by_platform");
  // A by_platform that is absent or not an object gives no entries, and heatStrip then shows its
  // "no data" text.
  if (!byPlatform.is_object()) return entries;
  for (auto it = byPlatform.begin(); it != byPlatform.end(); ++it) {
    entries.emplace_back(QString::fromStdString(it.key()), ops::num(it.value()));
  }
  std::stable_sort(entries.begin(), entries.end(), [](const auto& a, const auto& b) { return a.second > b.second; });
  // The cut must follow the sort, or a high value late in the object would be lost. Values a=5,
  // b=9, c=9, d=1, e=3 give b, c, a, e.
  if (entries.size() > 4) entries.resize(4);
  return entries;
}

qreal barFill(int64_t value, int64_t total) {
  if (total <= 0) return 0;
  // Both sides become qreal before dividing, since integer division would give 0 for 30 of 120
  // instead of 0.25. A negative value clamps to 0, and the check above keeps a zero total out of
  // the division.
  return std::clamp(qreal(value) / qreal(total), 0.0, 1.0);
}

// --- the row ------------------------------------------------------------------------------

TrendRow::TrendRow(const Json& item, bool busy, const TrendPanelActions& actions, QWidget* parent) : QFrame(parent) {
  setObjectName(QStringLiteral("trendRow"));
  setStyleSheet(QStringLiteral("QFrame#trendRow { background: %1; border: 1px solid %2; border-radius: 10px; }")
                    .arg(palette::card.name(), palette::line.name()));
  // The grid stays empty during this setup; relayout puts heat_, text_ and actions_ into it once a
  // width is known.
  grid_ = new QGridLayout(this);
  grid_->setContentsMargins(12, 12, 12, 12);
  grid_->setHorizontalSpacing(12);
  grid_->setVerticalSpacing(10);
  heat_ = heatBlock(ops::numAt(item, "heat_score"));

  QVBoxLayout* textBox = nullptr;
  text_ = columnWidget(8, &textBox);
  QLabel* title = widgets::plainLabel(trendTitle(item, QStringLiteral("未命名热点")), core::appFont(14, 700), Qt::white,
                                      widgets::Wrap::Yes);
  title->setObjectName(QStringLiteral("trendTitle"));
  title->setMaximumHeight(QFontMetrics(title->font()).lineSpacing() * 2 + 2);
  textBox->addWidget(title);
  auto* tags = new QWidget;
  auto* tagFlow = new widgets::FlowLayout(tags, 6, 6);
  const Json& platform = valueAt(item, "platform");
  tagFlow->addWidget(inlineTag(platformLabel(platform), platformColor(platform)));
  tagFlow->addWidget(inlineTag(textAt(item, "category", QStringLiteral("未分类")), palette::blue));
  const Json& risk = valueAt(item, "risk_level");
  tagFlow->addWidget(inlineTag(riskLabel(risk), riskColor(risk)));
  const QString forecast = textAt(item, "forecast_label");
  // Items without a forecast label get three tags, the others four. A label "上升" with a score of
  // 80 reads "上升 · 置信 80%"; the last percent sign has no digit after it, so arg leaves it alone.
  if (!forecast.isEmpty()) {
    tagFlow->addWidget(inlineTag(
        QStringLiteral("%1 · 置信 %2%").arg(forecast).arg(ops::numAt(item, "confidence_score")), palette::green));
  }
  textBox->addWidget(tags);

  actions_ = new QWidget;
  auto* buttons = new QHBoxLayout(actions_);
  buttons->setContentsMargins(0, 0, 0, 0);
  buttons->setSpacing(8);
  auto* open = new ConsoleButton({}, QStringLiteral("open_in_new"), palette::slate, ConsoleButton::Fill::outlined);
  open->setToolTip(QStringLiteral("打开热点"));
  open->setObjectName(QStringLiteral("trendOpen"));
  // Opening a link is no server action: it stays enabled while busy.
  if (actions.onOpenUrl) open->setAction([fn = actions.onOpenUrl, url = textAt(item, "url")] { fn(url); });
  auto* article = new ConsoleButton(QStringLiteral("图文"), {}, palette::slate, ConsoleButton::Fill::outlined);
  auto* video = new ConsoleButton(QStringLiteral("视频"), {}, palette::pink, ConsoleButton::Fill::filled);
  // As on the quick cards, the item is copied into the lambdas, because the reference passed in
  // need not outlive the constructor. Busy is fixed for the life of a row: fillList makes new rows
  // when it changes.
  if (!busy && actions.onGenerate) {
    article->setAction([gen = actions.onGenerate, item] { gen(item, QStringLiteral("article")); });
    video->setAction([gen = actions.onGenerate, item] { gen(item, QStringLiteral("short_video")); });
  }
  buttons->addWidget(open);
  buttons->addWidget(article);
  buttons->addWidget(video);

  // Comes last so that relayout finds the grid and its three parts set, however early the first
  // width is reported.
  new widgets::WidthLayout(this, [this](int w) { relayout(w); });
}

void TrendRow::relayout(int width) {
  const bool wide = width >= kWideWidth;
  // Most resizes stay on one side of the limit and need no work. The count test lets the first
  // call through: wide_ starts false, so a first width of 400 would otherwise match it and leave
  // the grid empty.
  if (wide == wide_ && grid_->count() > 0) return;
  wide_ = wide;
  // All parts are taken out before being placed again, so none keeps its old cell. On the first
  // call there is nothing to take out.
  grid_->removeWidget(heat_);
  grid_->removeWidget(text_);
  grid_->removeWidget(actions_);
  grid_->addWidget(heat_, 0, 0, Qt::AlignTop);
  grid_->addWidget(text_, 0, 1);
  if (wide) {
    grid_->addWidget(actions_, 0, 2, Qt::AlignRight | Qt::AlignVCenter);
  } else {
    // Spans both columns, so the buttons start under the heat block rather than under the text.
    grid_->addWidget(actions_, 1, 0, 1, 2, Qt::AlignLeft);
  }
  // Spare width goes to the text column in both arrangements.
  grid_->setColumnStretch(1, 1);
}

// --- the panel ----------------------------------------------------------------------------

TrendOpsPanel::TrendOpsPanel(TrendPanelActions actions, QWidget* parent)
    : PanelFrame(palette::pink, PanelTone::secondary, parent), actions_(std::move(actions)) {
  setObjectName(QStringLiteral("opsTrendPanel"));
  auto* box = new QVBoxLayout(body());
  box->setContentsMargins(0, 0, 0, 0);
  box->setSpacing(16);

  // Gets the same onSync callback as the sync_ button in the query card; setInputs sets both.
  headerSync_ = new ConsoleButton({}, QStringLiteral("refresh"), palette::cyan, ConsoleButton::Fill::outlined);
  headerSync_->setToolTip(QStringLiteral("同步中心热点库"));
  headerSync_->setObjectName(QStringLiteral("trendHeaderSync"));
  box->addWidget(panelHeader(QStringLiteral("travel_explore"), QStringLiteral("热点总控"),
                             QStringLiteral("把来源状态、实时热点、预测队列和一键生成动作收在同一块，减少来回切换。"),
                             headerSync_));

  auto* infos = new QWidget;
  auto* infoFlow = new widgets::FlowLayout(infos, 10, 10);
  // The order is fixed: setInputs writes to infos_ by index, with 0 for the state, 1 the provider,
  // 2 the last sync and 3 the total heat.
  for (const char16_t* label : {u"状态", u"来源", u"同步", u"总热度"}) {
    auto* info = new MiniInfo(QString::fromUtf16(label), {});
    infoFlow->addWidget(info);
    infos_.push_back(info);
  }
  box->addWidget(infos);

  // The query configuration card.
  auto* config = new QFrame;
  config->setObjectName(QStringLiteral("trendQueryConfig"));
  // HexArgb keeps the 0.42 alpha in the colour string; the plain name() would drop it and paint
  // the card opaque.
  config->setStyleSheet(QStringLiteral("QFrame#trendQueryConfig { background: %1; border: 1px solid %2; border-radius: 12px; }")
                            .arg(withAlpha(palette::page, 0.42).name(QColor::HexArgb), palette::line.name()));
  auto* configBox = new QVBoxLayout(config);
  configBox->setContentsMargins(14, 14, 14, 14);
  configBox->setSpacing(10);
  auto* top = new QHBoxLayout;
  top->setSpacing(10);
  top->addWidget(widgets::iconLabel(QStringLiteral("tune"), palette::cyan, 20), 0, Qt::AlignTop);
  auto* titles = new QVBoxLayout;
  titles->setSpacing(2);
  titles->addWidget(widgets::plainLabel(QStringLiteral("热点获取配置"), core::appFont(14, 700), Qt::white));
  summary_ = widgets::plainLabel({}, core::appFont(12), palette::slate, widgets::Wrap::Yes);
  summary_->setObjectName(QStringLiteral("trendRequestSummary"));
  titles->addWidget(summary_);
  top->addLayout(titles, 1);
  limitMenu_ = new QComboBox;
  limitMenu_->setObjectName(QStringLiteral("trendLimitMenu"));
  limitMenu_->setAccessibleName(QStringLiteral("热点条数"));
  // The number travels as item data, so the handler and setInputs compare values and need not
  // parse the "18 条" text.
  for (int64_t n : kLimitEntries) limitMenu_->addItem(QStringLiteral("%1 条").arg(n), qlonglong(n));
  // activated, not currentIndexChanged: choosing the entry already shown
  // (18 for a stored 20) must still set the limit.
  connect(limitMenu_, &QComboBox::activated, this, [this](int index) {
    // activated is also silent when code moves the index, so setInputs can select an entry without
    // calling back into onLimitChanged.
    if (actions_.onLimitChanged) actions_.onLimitChanged(limitMenu_->itemData(index).toLongLong());
  });
  top->addWidget(limitMenu_, 0, Qt::AlignTop);
  configBox->addLayout(top);

  // Builds one captioned row of chips and records them by id in the given member list. The chips
  // get no selection or action here; setInputs walks the lists for that, and platformChip and
  // categoryChip search them.
  auto chipRow = [&](const QString& title, std::span<const TrendFilterOption> options,
                     std::vector<std::pair<QString, ChoiceChip*>>& chips, bool platforms) {
    configBox->addWidget(caption(title));
    auto* row = new QWidget;
    auto* flow = new widgets::FlowLayout(row, 8, 8);
    for (const TrendFilterOption& o : options) {
      const QString id = QString::fromLatin1(o.id.data(), qsizetype(o.id.size()));
      auto* chip = new ChoiceChip(ChoiceChip::Kind::filter, o.labelText(),
                                  QString::fromLatin1(o.icon.data(), qsizetype(o.icon.size())));
      // Gives names such as "platformChip_weibo" and "categoryChip_all"; the prefix keeps the two
      // rows apart.
      chip->setObjectName((platforms ? QStringLiteral("platformChip_") : QStringLiteral("categoryChip_")) + id);
      flow->addWidget(chip);
      chips.emplace_back(id, chip);
    }
    configBox->addWidget(row);
  };
  chipRow(QStringLiteral("渠道"), trendPlatformOptions(), platformChips_, true);
  chipRow(QStringLiteral("分类"), trendCategoryOptions(), categoryChips_, false);

  auto* buttons = new QHBoxLayout;
  buttons->setSpacing(10);
  query_ = new ConsoleButton(QStringLiteral("按配置查询"), QStringLiteral("search"), palette::cyan,
                             ConsoleButton::Fill::filled);
  sync_ = new ConsoleButton(QStringLiteral("同步最新"), QStringLiteral("cloud_sync"), palette::cyan,
                            ConsoleButton::Fill::outlined);
  buttons->addWidget(query_);
  buttons->addWidget(sync_);
  buttons->addStretch(1);
  configBox->addLayout(buttons);
  box->addWidget(config);

  // Choosing a mode just reports it. The list follows when the owner passes the new mode to
  // setInputs, which also sets the switch.
  modes_ = console::modeSwitch<TrendConsoleMode>({{TrendConsoleMode::live, QStringLiteral("实时热点")},
                                         {TrendConsoleMode::predict, QStringLiteral("趋势预测")},
                                         {TrendConsoleMode::category, QStringLiteral("分类动向")}},
                                        TrendConsoleMode::live, [this](TrendConsoleMode mode) {
                                          if (actions_.onModeChanged) actions_.onModeChanged(mode);
                                        });
  box->addWidget(modes_);

  // The slots hold the parts that are rebuilt, so strip, list and quick cards keep their places in
  // the column while their contents are replaced.
  strip_ = new Slot;
  list_ = new Slot;
  quick_ = new Slot;
  box->addWidget(strip_);
  box->addWidget(list_);
  box->addWidget(quick_);
  // Must come last, as it writes to the widgets made above. last_ is still unset, so neither the
  // equality check nor the change tests can skip the first fill.
  setInputs(TrendPanelInputs{});
}

// Returns null for an id with no chip, so callers must check the result.
ChoiceChip* TrendOpsPanel::platformChip(const QString& id) const {
  for (const auto& [i, chip] : platformChips_) {
    if (i == id) return chip;
  }
  return nullptr;
}

// Works as platformChip does. "all" has a chip here, although it stands for no filter.
ChoiceChip* TrendOpsPanel::categoryChip(const QString& id) const {
  for (const auto& [i, chip] : categoryChips_) {
    if (i == id) return chip;
  }
  return nullptr;
}

void TrendOpsPanel::setInputs(const TrendPanelInputs& in) {
  // Equal inputs end here, so a repeated update does not replace rows or cards. actions_ needs no
  // comparing, since nothing in this class changes it after construction.
  if (last_ && *last_ == in) return;
  const bool busy = in.busy;
  // Hands on an empty function while busy, which takes the action off the button; the first idle
  // update puts it back.
  auto unlessBusy = [busy](std::function<void()> fn) { return busy ? std::function<void()>() : std::move(fn); };

  headerSync_->setAction(unlessBusy(actions_.onSync));
  // Only a JSON true counts: an absent value, 1 or "true" reads as not connected. The type is
  // tested before get<bool> so that no other kind of value is converted.
  const bool configured = valueAt(in.sourceStatus, "configured").is_boolean() && valueAt(in.sourceStatus, "configured").get<bool>();
  infos_[0]->setValue(configured ? QStringLiteral("中心库在线") : QStringLiteral("等待接入"));
  infos_[1]->setValue(textAt(in.sourceStatus, "provider", QStringLiteral("未配置")));
  const QString synced = formatTime(valueAt(in.sourceStatus, "last_sync_at"));
  infos_[2]->setValue(synced.isEmpty() ? QStringLiteral("未同步") : synced);
  infos_[3]->setValue(QString::number(ops::numAt(in.distribution, "total_heat")));

  summary_->setText(requestSummary(in.config));
  const int64_t shown = limitMenuValue(in.config.limit);
  for (int i = 0; i < limitMenu_->count(); ++i) {
    // The values are distinct and limitMenuValue answers with one of them, so exactly one entry
    // matches.
    if (limitMenu_->itemData(i).toLongLong() == shown) limitMenu_->setCurrentIndex(i);
  }
  limitMenu_->setEnabled(!busy && static_cast<bool>(actions_.onLimitChanged));
  for (auto& [id, chip] : platformChips_) {
    // Several platforms may be selected at once, while the category row below compares with a
    // single id. Selection is set even while busy; just the action is withheld.
    chip->setSelected(in.config.platforms.contains(id));
    chip->setAction(busy || !actions_.onTogglePlatform ? std::function<void()>()
                                                       : [fn = actions_.onTogglePlatform, id = id] { fn(id); });
  }
  for (auto& [id, chip] : categoryChips_) {
    chip->setSelected(in.config.category == id);
    chip->setAction(busy || !actions_.onSelectCategory ? std::function<void()>()
                                                       : [fn = actions_.onSelectCategory, id = id] { fn(id); });
  }
  query_->setAction(unlessBusy(actions_.onQuery));
  sync_->setAction(unlessBusy(actions_.onSync));
  modes_->setValue(static_cast<int>(in.mode));

  if (!last_ || last_->distribution != in.distribution) strip_->set(heatStrip(in.distribution));
  // Lists what fillList reads. A changed filter alone leaves the rows as they are until new
  // opsData arrives; a new input used by fillList must be added here, or the rows go stale.
  const bool listChanged = !last_ || last_->opsData != in.opsData || last_->mode != in.mode ||
                           last_->busy != in.busy || last_->sourceStatus != in.sourceStatus;
  const bool quickChanged = !last_ || last_->trends != in.trends || last_->busy != in.busy;
  // Stored after the comparisons above: any earlier, last_ would equal the new inputs and no slot
  // would be refilled.
  last_ = in;
  if (listChanged) fillList(in);
  if (quickChanged) fillQuick(in);
}

void TrendOpsPanel::fillList(const TrendPanelInputs& in) {
  const bool configured = valueAt(in.sourceStatus, "configured").is_boolean() && valueAt(in.sourceStatus, "configured").get<bool>();
  // Checked before the rows, so rows still held in opsData are not shown while the source is not
  // configured.
  if (!configured) {
    return list_->set(emptyStateCard(QStringLiteral("还没有接入中心热点库"),
                                     QStringLiteral("官网服务器完成全网抓取、分类和更新后，本地端会按平台与分类同步候选热点。")));
  }
  const bool byCategory = in.mode == TrendConsoleMode::category;
  // An absent key or a value that is no list comes back as the empty array and ends in the "no
  // data" card below.
  const Json& rows = listAt(in.opsData, byCategory                                ? "by_category"
                                        : in.mode == TrendConsoleMode::predict ? "predictions"
                                                                                : "live");
  if (rows.empty()) {
    return list_->set(emptyStateCard(QStringLiteral("当前没有热点数据"),
                                     QStringLiteral("同步一次中心热点库，或者检查官网热点服务状态是否正常。")));
  }
  QVBoxLayout* box = nullptr;
  QWidget* listBox = columnWidget(10, &box);
  listBox->setObjectName(QStringLiteral("trendRows"));
  const size_t cap = byCategory ? kCategoryRows : kRowsPerMode;
  for (size_t i = 0; i < rows.size() && i < cap; ++i) {
    // With ten entries the category reading shows eight and the other two show six. Category rows
    // have no buttons, so they need neither busy nor the callbacks.
    box->addWidget(byCategory ? categoryRow(rows[i]) : new TrendRow(rows[i], in.busy, actions_));
  }
  list_->set(listBox);
}

void TrendOpsPanel::fillQuick(const TrendPanelInputs& in) {
  // With no trends the slot is given null instead of a heading with no cards under it.
  if (in.trends.empty()) return quick_->set(nullptr);
  QVBoxLayout* box = nullptr;
  QWidget* quick = columnWidget(10, &box);
  quick->setObjectName(QStringLiteral("quickTrends"));
  box->addWidget(widgets::plainLabel(QStringLiteral("生成快捷入口"), core::appFont(14, 700), Qt::white));
  auto* cards = new QWidget;
  auto* flow = new widgets::FlowLayout(cards, 10, 10);
  // Takes the first four trends as received, without sorting by heat; fewer trends give fewer
  // cards.
  for (size_t i = 0; i < in.trends.size() && i < kQuickCards; ++i) flow->addWidget(quickCard(in.trends[i], in.busy, actions_));
  box->addWidget(cards);
  quick_->set(quick);
}

}  // namespace orbilune::app::screens::console
