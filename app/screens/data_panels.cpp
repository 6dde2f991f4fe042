/*
 * Builds the console's data desk, metric strip, advice panel and signal deck out of JSON records.
 * Each panel constructor lays out the fixed parts and ends by calling its own setInputs with empty
 * data, so an empty state stands there before the first load. setInputs compares the new input, or
 * the cards derived from it, with what was kept from the previous call and returns when they are
 * equal. Otherwise it creates new widgets with the row and card helpers, whose colours and texts
 * come largely from the pure helpers in the middle. Those helpers touch no widget and keep no data
 * between calls.
 */
#include "app/screens/data_panels.h"

#include <QBoxLayout>
#include <QLabel>
#include <QRegularExpression>

#include "app/core/app_theme.h"
#include "app/models/json_read.h"
#include "app/screens/ops_compute.h"
#include "app/widgets/columns_layout.h"
#include "app/widgets/flow_layout.h"
#include "app/widgets/icons.h"
#include "app/widgets/labels.h"

namespace orbilune::app::screens::console {

using core::Json;

namespace {

// Upper bounds on what is drawn. Nothing here sorts, so the order of the incoming lists decides
// which entries appear, and later ones are left out without notice.
constexpr size_t kDeskRows = 5;
constexpr size_t kInsights = 3;
constexpr size_t kRosterCards = 6;

// The text when present and not empty, else the next present text of the
// keys, else fallback.
QString firstText(const Json& obj, const char* preferred, const char* then, const QString& fallback) {
  const QString first = textAt(obj, preferred);
  if (!first.isEmpty()) return first;
  return textAt(obj, then, fallback);
}

// The fallback is passed as a callable so that its work, a regular expression search in
// personaCard, runs just when the key holds no text.
QString nonEmptyOr(const Json& obj, const char* key, const std::function<QString()>& otherwise) {
  const QString text = textAt(obj, key);
  return text.isEmpty() ? otherwise() : text;
}

// Returned without a parent, so the caller must add it to a layout that belongs to a widget. The
// unfaded edge colour is also stored as the tagColor property, while the drawn border uses it at
// edgeAlpha.
QFrame* tintedCard(const char* name, const QColor& edge, qreal edgeAlpha) {
  auto* card = new QFrame;
  card->setObjectName(QString::fromLatin1(name));
  card->setProperty("tagColor", edge);
  // The rule is tied to the object name because QLabel is itself a QFrame: without the name, the
  // border and background would also be drawn round the labels inside the card.
  card->setStyleSheet(QStringLiteral("QFrame#%1 { background: %2; border: 1px solid %3; border-radius: 12px; }")
                          .arg(QString::fromLatin1(name), palette::card.name(), cssColour(withAlpha(edge, edgeAlpha))));
  return card;
}

QWidget* iconTile(const QString& icon, const QColor& colour, int side) {
  auto* tile = new QFrame;
  tile->setObjectName(QStringLiteral("iconTile"));
  tile->setFixedSize(side, side);
  tile->setStyleSheet(QStringLiteral("QFrame#iconTile { background: %1; border-radius: 10px; }").arg(cssColour(withAlpha(colour, 0.16))));
  auto* box = new QVBoxLayout(tile);
  box->setContentsMargins(0, 0, 0, 0);
  // The icon takes 11/20 of the tile in whole pixels: a side of 32 gives 17 and 40 gives 22. The
  // multiplication has to come first, since 11 / 20 alone is 0 in integer arithmetic.
  box->addWidget(widgets::iconLabel(icon, colour, side * 11 / 20), 0, Qt::AlignCenter);
  return tile;
}

// A label cut to at most `lines` lines.
QLabel* clipped(const QString& text, const QFont& font, const QColor& colour, int lines) {
  QLabel* l = widgets::plainLabel(text, font, colour, lines > 1 ? widgets::Wrap::Yes : widgets::Wrap::No);
  // Caps the height at the font's line spacing times the line count, plus two pixels. A spacing of
  // 16 and two lines give 34.
  l->setMaximumHeight(QFontMetrics(font).lineSpacing() * lines + 2);
  // Ignoring the width hint keeps a long text from widening its card; the label takes the width
  // the layout gives it. The tooltip below holds the full text, since the visible part may be cut.
  l->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
  l->setToolTip(text);
  return l;
}

QWidget* miniRow(const std::vector<std::pair<QString, QString>>& cells) {
  auto* row = new QWidget;
  auto* flow = new widgets::FlowLayout(row, 8, 8);
  for (const auto& [label, value] : cells) flow->addWidget(new MiniInfo(label, value));
  return row;
}

QString count(const Json& obj, const char* key) { return QString::number(ops::numAt(obj, key)); }

QWidget* platformRow(const Json& item) {
  QFrame* card = tintedCard("deskRow", palette::line, 1.0);
  auto* box = new QVBoxLayout(card);
  box->setContentsMargins(14, 12, 14, 12);
  box->setSpacing(10);
  auto* top = new QHBoxLayout;
  const Json& platform = valueAt(item, "platform");
  top->addWidget(widgets::plainLabel(platformLabel(platform), core::appFont(14, 700), Qt::white), 1);
  top->addWidget(inlineTag(count(item, "account_count") + QStringLiteral(" 账号"), platformColor(platform)));
  box->addLayout(top);
  box->addWidget(miniRow({{QStringLiteral("播放"), count(item, "views")},
                          {QStringLiteral("互动"), count(item, "engagements")},
                          {QStringLiteral("线索"), count(item, "leads")},
                          {QStringLiteral("热度"), count(item, "heat")}}));
  return card;
}

// Uses the same frame and object name as platformRow, but the last figure is the job count instead
// of the heat. A display name that is present but empty gives way to the account name.
QWidget* accountRow(const Json& item) {
  QFrame* card = tintedCard("deskRow", palette::line, 1.0);
  auto* box = new QVBoxLayout(card);
  box->setContentsMargins(14, 12, 14, 12);
  box->setSpacing(8);
  auto* top = new QHBoxLayout;
  top->addWidget(widgets::plainLabel(firstText(item, "display_name", "account_name", QStringLiteral("未命名账号")),
                                     core::appFont(14, 700), Qt::white),
                 1);
  const Json& health = valueAt(item, "health_status");
  // The text and the colour are worked out separately. They still agree on a missing status,
  // because the tag then reads "unknown" and healthColor gives amber to whatever it does not
  // recognise.
  top->addWidget(inlineTag(textAt(item, "health_status", QStringLiteral("unknown")), healthColor(health)));
  box->addLayout(top);
  box->addWidget(widgets::plainLabel(platformLabel(valueAt(item, "platform")) + QStringLiteral(" · ") +
                                         textAt(item, "auth_status", QStringLiteral("manual")),
                                     core::appFont(12), palette::slate));
  box->addWidget(miniRow({{QStringLiteral("播放"), count(item, "views")},
                          {QStringLiteral("互动"), count(item, "engagements")},
                          {QStringLiteral("线索"), count(item, "leads")},
                          {QStringLiteral("任务"), count(item, "job_count")}}));
  return card;
}

QWidget* adviceCard(const Json& record) {
  // A missing priority counts as medium, so the tag text and the amber colour match. The tag shows
  // the priority as it was received, while adviceColor ignores case: "HIGH" keeps its capitals and
  // turns pink.
  const QString priority = textAt(record, "priority", QStringLiteral("medium"));
  const QColor colour = adviceColor(priority);
  QFrame* card = tintedCard("adviceCard", colour, 0.45);
  auto* box = new QVBoxLayout(card);
  box->setContentsMargins(14, 12, 14, 12);
  box->setSpacing(6);
  auto* top = new QHBoxLayout;
  top->setSpacing(8);
  top->addWidget(inlineTag(priority, colour));
  QLabel* title = clipped(textAt(record, "title", QStringLiteral("建议")), core::appFont(14, 700), Qt::white, 1);
  title->setObjectName(QStringLiteral("adviceTitle"));
  top->addWidget(title, 1);
  box->addLayout(top);
  box->addWidget(clipped(textAt(record, "summary"), core::appFont(12), palette::slate, 2));
  box->addWidget(clipped(textAt(record, "action"), core::appFont(11), palette::dim, 2));
  // Takes up spare height, so the content stays at the top when the card is made taller than it
  // needs.
  box->addStretch(1);
  return card;
}

QWidget* signalCard(const QString& icon, const QString& title, const QColor& colour, const QStringList& lines) {
  QFrame* card = tintedCard("signalCard", colour, 0.3);
  auto* box = new QVBoxLayout(card);
  box->setContentsMargins(14, 12, 14, 12);
  box->setSpacing(6);
  auto* top = new QHBoxLayout;
  top->setSpacing(8);
  top->addWidget(widgets::iconLabel(icon, colour, 20));
  top->addWidget(widgets::plainLabel(title, core::appFont(14, 700), Qt::white), 1);
  box->addLayout(top);
  for (const QString& line : lines) {
    QLabel* l = widgets::plainLabel(line, core::appFont(12), palette::slate, widgets::Wrap::Yes);
    l->setObjectName(QStringLiteral("signalLine"));
    box->addWidget(l);
  }
  box->addStretch(1);
  return card;
}

// "label: value" in one text of at most two lines.
QLabel* agentLine(const QString& label, const QString& value) {
  QLabel* l = clipped(label + QStringLiteral(": ") + value, core::appFont(12), palette::slate, 2);
  l->setObjectName(QStringLiteral("agentLine"));
  return l;
}

// Duty, skills and persona are each looked up in three stages: the role's own key, then the
// labelled part of its description, then a default. For duty the default is the whole description;
// the other two use fixed text. The roles from exampleRoles carry no such keys, so their cards are
// filled by the second stage.
QWidget* personaCard(const Json& role) {
  const QString name = textAt(role, "name", QStringLiteral("未命名 Agent"));
  const QColor tone = agentTone(name);
  const QString description = textAt(role, "description");
  const QString duty = nonEmptyOr(role, "duty", [&] { return agentSection(description, QStringLiteral("职责")).value_or(description); });
  const QString skills = nonEmptyOr(role, "skills", [&] {
    return agentSection(description, QStringLiteral("技能")).value_or(QStringLiteral("平台分析, 内容生产"));
  });
  const QString persona = nonEmptyOr(role, "persona", [&] {
    return agentSection(description, QStringLiteral("灵魂人格")).value_or(QStringLiteral("表达自然，目标清楚，少一点 AI 味。"));
  });
  QFrame* card = tintedCard("personaCard", tone, 0.45);
  auto* box = new QVBoxLayout(card);
  box->setContentsMargins(14, 12, 14, 12);
  box->setSpacing(8);
  auto* top = new QHBoxLayout;
  top->setSpacing(8);
  top->addWidget(iconTile(QStringLiteral("smart_toy"), tone, 32));
  QLabel* title = clipped(name, core::appFont(14, 700), Qt::white, 1);
  title->setObjectName(QStringLiteral("personaName"));
  top->addWidget(title, 1);
  const int64_t instances = ops::numAt(role, "instance_count");
  // One instance is the normal case and gets no badge; three instances show "x3".
  if (instances > 1) top->addWidget(inlineTag(QStringLiteral("x%1").arg(instances), tone));
  box->addLayout(top);
  box->addWidget(agentLine(QStringLiteral("职责"), duty));
  auto* tags = new QWidget;
  tags->setObjectName(QStringLiteral("skillTags"));
  auto* flow = new widgets::FlowLayout(tags, 6, 6);
  for (const QString& skill : skillTags(skills)) flow->addWidget(inlineTag(skill, tone));
  box->addWidget(tags);
  box->addWidget(agentLine(QStringLiteral("人格"), persona));
  auto* scope = new QHBoxLayout;
  scope->addWidget(inlineTag(textAt(role, "permission_scope", QStringLiteral("pre_publish_only")), palette::green));
  scope->addStretch(1);
  box->addLayout(scope);
  box->addStretch(1);
  return card;
}

}  // namespace

// --- pure helpers -------------------------------------------------------------------------

QColor healthColor(const Json& value) {
  // Null is treated as empty text and so ends up amber, like any status not named below. The
  // comparison is case-sensitive.
  const QString text = value.is_null() ? QString() : models::textForm(value);
  if (text == u"healthy") return palette::green;
  if (text == u"expired" || text == u"error") return palette::pink;
  return palette::amber;
}

QColor adviceColor(const QString& priority) {
  // Lower-cased first, so the letter case of the priority does not matter. A word other than the
  // three below gives green, not the amber of medium.
  const QString p = priority.toLower();
  if (p == u"high") return palette::pink;
  if (p == u"medium") return palette::amber;
  if (p == u"low") return palette::blue;
  return palette::green;
}

// The first word found in table order wins, not the first in the name: a name holding both 审核 and
// 内容 turns blue, because 内容 stands earlier in the table. Reordering the entries changes such
// colours.
QColor agentTone(const QString& name) {
  const std::pair<const char16_t*, QColor> tones[] = {{u"热点", palette::pink},  {u"选题", palette::amber},
                                                      {u"内容", palette::blue},  {u"审核", palette::violet},
                                                      {u"评论", palette::green}, {u"复盘", palette::cyan}};
  for (const auto& [word, colour] : tones) {
    if (name.contains(QString::fromUtf16(word))) return colour;
  }
  return palette::slate;
}

std::optional<QString> agentSection(const QString& description, const QString& label) {
  // The label, a colon of either width, blanks (line breaks too), then text.
  const QRegularExpression pattern(QRegularExpression::escape(label) + QStringLiteral("[:：]\\s*([^\\n]+)"));
  // Takes the first place where the label is followed by a colon. The capture stops at the line
  // end, so from "职责: A" and "技能: B" on two lines the label 职责 yields "A" alone. Text that begins
  // on the line after the label is found too.
  const QRegularExpressionMatch m = pattern.match(description);
  if (!m.hasMatch()) return std::nullopt;
  // Without a match the result above is nullopt, not an empty string, which lets personaCard
  // choose a different default for each field through value_or.
  return m.captured(1).trimmed();
}

// Splits at the ASCII comma, the full-width comma and the enumeration comma. Blank pieces are
// skipped before counting, so "a,, b、c，d,e" gives a, b, c and d, and the fifth tag is dropped.
QStringList skillTags(const QString& skills) {
  static const QRegularExpression separators(QStringLiteral("[,，、]"));
  QStringList tags;
  for (const QString& piece : skills.split(separators)) {
    const QString tag = piece.trimmed();
    if (tag.isEmpty()) continue;
    tags << tag;
    if (tags.size() == 4) break;
  }
  return tags;
}

// Computes the four cards as plain comparable values without creating widgets. MetricStrip relies
// on this to tell whether anything visible has changed.
std::vector<MetricCardData> metricCards(const Json& summary, const services::JsonList& jobs,
                                        const services::JsonList& accounts, bool sourceConfigured) {
  auto countWhere = [](const services::JsonList& list, const char* key, const char* value) {
    int64_t n = 0;
    for (const Json& item : list) {
      const Json& v = valueAt(item, key);
      // Null values are passed over before the text comparison, so an entry without the key does
      // not count.
      if (!v.is_null() && models::textForm(v) == QLatin1String(value)) ++n;
    }
    return n;
  };
  // A template for turning numbers into text: arg returns a new string and leaves this one as it
  // is, so it can be used again for each figure.
  const QString n = QStringLiteral("%1");
  return {
      {QStringLiteral("travel_explore"), QStringLiteral("热点状态"),
       sourceConfigured ? QStringLiteral("真实源在线") : QStringLiteral("等待真实源"),
       n.arg(ops::numAt(summary, "trends")) + QStringLiteral(" 条热点候选"),
       sourceConfigured ? palette::green : palette::pink},
      {QStringLiteral("task_alt"), QStringLiteral("任务推进"),
       n.arg(countWhere(jobs, "publish_status", "published")) + QStringLiteral(" 已完成"),
       n.arg(jobs.size()) + QStringLiteral(" 条总任务"), palette::cyan},
      {QStringLiteral("account_circle"), QStringLiteral("账号健康"),
       n.arg(countWhere(accounts, "health_status", "healthy")) + QStringLiteral(" 正常"),
       n.arg(accounts.size()) + QStringLiteral(" 个托管账号"), palette::blue},
      {QStringLiteral("analytics"), QStringLiteral("数据回流"),
       n.arg(ops::numAt(summary, "total_views")) + QStringLiteral(" 播放"),
       n.arg(ops::numAt(summary, "total_engagement")) + QStringLiteral(" 互动"), palette::violet},
  };
}

// Looks for the provider at the top level first, then as "Provider" with a capital P inside
// "selected", and finally shows it as not bound. Trimming makes a name of blanks count as missing.
QStringList routeLines(const Json& route) {
  QString provider = textAt(route, "provider").trimmed();
  if (provider.isEmpty()) provider = textAt(valueAt(route, "selected"), "Provider").trimmed();
  if (provider.isEmpty()) provider = QStringLiteral("未绑定");
  return {QStringLiteral("Provider: ") + provider,
          QStringLiteral("Task: ") + textAt(route, "task_type", QStringLiteral("copywriting")),
          QStringLiteral("Mode: ") + textAt(route, "routing_mode", QStringLiteral("default"))};
}

services::JsonList exampleRoles() {
  auto role = [](const char16_t* name, std::initializer_list<const char16_t*> lines) {
    QStringList text;
    for (const char16_t* l : lines) text << QString::fromUtf16(l);
    return Json{{"name", QString::fromUtf16(name).toStdString()}, {"description", text.join('\n').toStdString()}};
  };
  return {role(u"热点分析 Agent", {u"职责: 查询中心热点库，识别热度变化和内容机会。", u"技能: 热点库查询, 趋势分类, 热度预测",
                                   u"灵魂人格: 像敏锐的内容雷达，先给判断再给证据。"}),
          role(u"选题策划 Agent", {u"职责: 把热点拆成平台选题和发布节奏。", u"技能: 选题拆解, 平台适配, 排期规划",
                                   u"灵魂人格: 像成熟主编，果断但不追虚假热闹。"}),
          role(u"内容制作 Agent", {u"职责: 生成图文、脚本、封面文案和标签。", u"技能: 文案生成, 视频脚本, 图文笔记",
                                   u"灵魂人格: 像有网感的创作者，避免模板味。"})};
}

// The colour marks the dot and the optional tag, and is also kept as the tagColor property.
// Without a tag no widget is added, so the text column takes the whole remaining width.
QWidget* insightRow(const QString& title, const QString& subtitle, const QColor& colour,
                    const std::optional<QString>& tag) {
  auto* row = new QWidget;
  row->setObjectName(QStringLiteral("insightRow"));
  row->setProperty("tagColor", colour);
  auto* line = new QHBoxLayout(row);
  line->setContentsMargins(0, 4, 0, 4);
  line->setSpacing(10);
  auto* dot = new QLabel;
  dot->setObjectName(QStringLiteral("insightDot"));
  dot->setFixedSize(10, 10);
  // The radius is half of the dot's side of 10, which turns the square into a circle.
  dot->setStyleSheet(QStringLiteral("background: %1; border-radius: 5px;").arg(colour.name()));
  line->addWidget(dot, 0, Qt::AlignVCenter);
  auto* text = new QVBoxLayout;
  text->setSpacing(2);
  text->addWidget(widgets::plainLabel(title, core::appFont(13, 700), Qt::white));
  text->addWidget(widgets::plainLabel(subtitle, core::appFont(12), palette::slate));
  line->addLayout(text, 1);
  if (tag) line->addWidget(inlineTag(*tag, colour));
  return row;
}

// --- the data desk ------------------------------------------------------------------------

DataDeskPanel::DataDeskPanel(std::function<void(DataDeskMode)> onModeChanged, QWidget* parent)
    : PanelFrame(palette::blue, PanelTone::secondary, parent) {
  setObjectName(QStringLiteral("opsDataDeskPanel"));
  auto* box = new QVBoxLayout(body());
  box->setContentsMargins(0, 0, 0, 0);
  box->setSpacing(16);
  box->addWidget(panelHeader(QStringLiteral("insights"), QStringLiteral("数据台"),
                             QStringLiteral("按平台和账号拆看播放、互动、线索和热度，并标出最值得关注的异常点。")));
  auto* totals = new QWidget;
  auto* flow = new widgets::FlowLayout(totals, 10, 10);
  // The order of these labels must match the keys array in setInputs, which fills the same boxes
  // by index: 总播放 takes views and 热度池 takes total_heat.
  for (const char16_t* label : {u"总播放", u"总互动", u"总线索", u"热度池"}) {
    auto* info = new MiniInfo(QString::fromUtf16(label), QStringLiteral("0"));
    flow->addWidget(info);
    totals_.push_back(info);
  }
  box->addWidget(totals);
  // Never disabled: a mode change is no server action.
  modes_ = console::modeSwitch<DataDeskMode>(
      {{DataDeskMode::platform, QStringLiteral("平台视图")}, {DataDeskMode::account, QStringLiteral("账号视图")}},
      DataDeskMode::platform, std::move(onModeChanged));
  box->addWidget(modes_);
  rows_ = new Slot;
  box->addWidget(rows_);
  // Must come last, since setInputs uses the totals, the mode switch and the row slot created
  // above. Nothing is remembered yet, so this first call is not skipped and puts the empty card in
  // place.
  setInputs(Json::object(), DataDeskMode::platform);
}

// Data and mode are compared together, so switching the view rebuilds the rows even though the
// data is the same.
void DataDeskPanel::setInputs(const Json& data, DataDeskMode mode) {
  if (last_ && last_->first == data && last_->second == mode) return;
  last_ = std::make_pair(data, mode);
  const Json& overview = valueAt(data, "overview");
  const char* keys[] = {"views", "engagements", "leads", "total_heat"};
  for (size_t i = 0; i < totals_.size(); ++i) totals_[i]->setValue(count(overview, keys[i]));
  // Brings the switch in line with the mode passed in, so it shows the view whose rows are built
  // below even if the change came from elsewhere.
  modes_->setValue(static_cast<int>(mode));

  const bool byPlatform = mode == DataDeskMode::platform;
  const Json& list = valueAt(data, byPlatform ? "by_platform" : "by_account");
  // A missing list, a value of another type and an empty list all lead to the same card. The
  // totals and the switch are already updated by then, so they stay correct beside it.
  if (!list.is_array() || list.empty()) {
    return rows_->set(emptyStateCard(QStringLiteral("还没有可拆分的数据"),
                                     QStringLiteral("账号接入或作品回流后，这里会自动按平台和账号展示运营情况。")));
  }
  QVBoxLayout* box = nullptr;
  QWidget* content = columnWidget(10, &box);
  for (size_t i = 0; i < list.size() && i < kDeskRows; ++i) {
    box->addWidget(byPlatform ? platformRow(list[i]) : accountRow(list[i]));
  }
  QLabel* heading = widgets::plainLabel(QStringLiteral("需要关注"), core::appFont(14, 700), Qt::white);
  box->addSpacing(6);
  box->addWidget(heading);
  // Takes the first three entries of the same list that filled the rows above. They are not chosen
  // by any measure here, so with one or two entries the section repeats them all.
  for (size_t i = 0; i < list.size() && i < kInsights; ++i) {
    const Json& item = list[i];
    if (byPlatform) {
      const Json& platform = valueAt(item, "platform");
      box->addWidget(insightRow(platformLabel(platform),
                                QStringLiteral("互动 %1 · 线索 %2").arg(count(item, "engagements"), count(item, "leads")),
                                platformColor(platform)));
    } else {
      box->addWidget(insightRow(firstText(item, "display_name", "account_name", QStringLiteral("账号")),
                                QStringLiteral("健康 %1 · 任务 %2")
                                    .arg(textAt(item, "health_status", QStringLiteral("unknown")), count(item, "job_count")),
                                healthColor(valueAt(item, "health_status"))));
    }
  }
  rows_->set(content);
}

// --- the metric strip ---------------------------------------------------------------------

MetricStrip::MetricStrip(QWidget* parent) : QWidget(parent) {
  setObjectName(QStringLiteral("opsMetricStrip"));
  grid_ = new widgets::ColumnsLayout({{1180, 4}, {760, 2}}, this, 12, 12);
  grid_->setContentsMargins(0, 0, 0, 0);
  // last_ holds no cards yet and metricCards returns four, so this call builds the strip with zero
  // figures and the source shown as waiting.
  setInputs(Json::object(), {}, {}, false);
}

void MetricStrip::setInputs(const Json& summary, const services::JsonList& jobs, const services::JsonList& accounts,
                            bool sourceConfigured) {
  std::vector<MetricCardData> cards = metricCards(summary, jobs, accounts, sourceConfigured);
  // Compares the finished cards and not the raw lists: a job whose title changes leaves the counts
  // as they were, and the strip is not rebuilt.
  if (cards == last_) return;
  // takeAt hands over the layout item but leaves the card alive as a child widget, so both need
  // cleaning up. The card is hidden at once because deleteLater removes it only when control is
  // back in the event loop, and until then it could show through the new cards.
  while (QLayoutItem* item = grid_->takeAt(0)) {
    if (QWidget* w = item->widget()) {
      w->hide();
      w->deleteLater();
    }
    delete item;
  }
  for (const MetricCardData& c : cards) {
    QFrame* card = tintedCard("metricCard", c.colour, 0.4);
    auto* row = new QHBoxLayout(card);
    row->setContentsMargins(14, 14, 14, 14);
    row->setSpacing(12);
    row->addWidget(iconTile(c.icon, c.colour, 40), 0, Qt::AlignTop);
    auto* text = new QVBoxLayout;
    text->setSpacing(2);
    text->addWidget(widgets::plainLabel(c.label, core::appFont(12), palette::slate));
    QLabel* value = widgets::plainLabel(c.value, core::appFont(20, 800), Qt::white);
    value->setObjectName(QStringLiteral("metricValue"));
    text->addWidget(value);
    text->addWidget(widgets::plainLabel(c.foot, core::appFont(11), palette::dim));
    row->addLayout(text, 1);
    grid_->addWidget(card);
  }
  // Moved only after the loop, which still reads the cards.
  last_ = std::move(cards);
}

// --- the advice -----------------------------------------------------------------------------

AIAdvicePanel::AIAdvicePanel(QWidget* parent) : PanelFrame(palette::green, PanelTone::secondary, parent) {
  setObjectName(QStringLiteral("opsAdvicePanel"));
  auto* box = new QVBoxLayout(body());
  box->setContentsMargins(0, 0, 0, 0);
  box->setSpacing(14);
  box->addWidget(panelHeader(QStringLiteral("auto_awesome"), QStringLiteral("AI 运营建议"),
                             QStringLiteral("根据账号、历史任务、热点和数据回流给出下一步建议；只推进发布前准备。")));
  cards_ = new Slot;
  box->addWidget(cards_);
  // An empty list differs from no list remembered, so this call gets past the comparison in
  // setInputs and shows the empty card.
  setInputs({});
}

void AIAdvicePanel::setInputs(const services::JsonList& advice) {
  if (last_ && *last_ == advice) return;
  last_ = advice;
  if (advice.empty()) {
    // The grid belonged to the host that is being replaced by the empty card, so the pointer must
    // not go on naming it.
    grid_ = nullptr;
    return cards_->set(emptyStateCard(QStringLiteral("暂无建议"),
                                      QStringLiteral("当账号、热点、发布任务或数据回流出现后，这里会生成可执行建议。")));
  }
  auto* host = new QWidget;
  host->setObjectName(QStringLiteral("adviceGrid"));
  grid_ = new widgets::ColumnsLayout({{980, 2}}, host, 10, 10);
  grid_->setContentsMargins(0, 0, 0, 0);
  // Entries beyond kShown are not drawn but are still part of the comparison above, so a change in
  // one of them rebuilds the grid with the same cards.
  for (size_t i = 0; i < advice.size() && i < kShown; ++i) grid_->addWidget(adviceCard(advice[i]));
  cards_->set(host);
}

// --- the signal deck ------------------------------------------------------------------------

SignalDeck::SignalDeck(QWidget* parent) : PanelFrame(palette::violet, PanelTone::tertiary, parent) {
  setObjectName(QStringLiteral("opsSignalDeck"));
  auto* box = new QVBoxLayout(body());
  box->setContentsMargins(0, 0, 0, 0);
  box->setSpacing(14);
  box->addWidget(panelHeader(QStringLiteral("blur_on"), QStringLiteral("系统态势"),
                             QStringLiteral("把模型路由、Agent、账号和品牌下沉到次级区域，减少对主运营流的干扰。")));
  signalHost_ = new QWidget;
  signalHost_->setObjectName(QStringLiteral("signalGrid"));
  signals_ = new widgets::ColumnsLayout({{780, 3}, {480, 2}}, signalHost_, 12, 12);
  signals_->setContentsMargins(0, 0, 0, 0);
  box->addWidget(signalHost_);
  rosterSlot_ = new Slot;
  box->addWidget(rosterSlot_);
  // Needs signals_ and rosterSlot_ to exist. With no earlier inputs the roster counts as changed,
  // so the example roles appear from the start.
  setInputs({});
}

void SignalDeck::setInputs(const SignalInputs& in) {
  if (last_ && *last_ == in) return;
  // Must be worked out before last_ is overwritten on the next line, or the roles would be
  // compared with themselves and the roster would never be rebuilt.
  const bool rosterChanged = !last_ || last_->roles != in.roles;
  last_ = in;
  // The three signal cards are replaced on each change of input, with the same hide, deferred
  // delete and item delete as in MetricStrip.
  while (QLayoutItem* item = signals_->takeAt(0)) {
    if (QWidget* w = item->widget()) {
      w->hide();
      w->deleteLater();
    }
    delete item;
  }
  const QString n = QStringLiteral("%1");
  signals_->addWidget(signalCard(QStringLiteral("memory"), QStringLiteral("模型中台"), palette::violet, routeLines(in.route)));
  signals_->addWidget(signalCard(QStringLiteral("hub"), QStringLiteral("岗位 Agent"), palette::green,
                                 {n.arg(in.roles.size()) + QStringLiteral(" 个角色在线"),
                                  QStringLiteral("待审核 ") + count(in.summary, "pending_review"),
                                  QStringLiteral("待回复 ") + count(in.summary, "pending_replies")}));
  signals_->addWidget(signalCard(QStringLiteral("account_circle"), QStringLiteral("账号与品牌"), palette::cyan,
                                 {n.arg(in.accounts) + QStringLiteral(" 个托管账号"),
                                  n.arg(in.brands) + QStringLiteral(" 个品牌档案"),
                                  count(in.summary, "total_leads") + QStringLiteral(" 条线索回流")}));
  // The roster can hold up to six persona cards, so it is kept when just the route, the summary or
  // the counts have changed.
  if (!rosterChanged) return;

  QFrame* roster = tintedCard("agentRoster", palette::violet, 0.22);
  auto* box = new QVBoxLayout(roster);
  box->setContentsMargins(14, 14, 14, 14);
  box->setSpacing(12);
  auto* top = new QHBoxLayout;
  top->setSpacing(8);
  top->addWidget(widgets::iconLabel(QStringLiteral("psychology"), palette::violet, 20));
  top->addWidget(widgets::plainLabel(QStringLiteral("智能体职责矩阵"), core::appFont(14, 700), Qt::white), 1);
  // The tag speaks of the real roles: with none it says they are still to be created, although
  // example cards appear below. It also counts roles beyond the card limit, so eight roles read as
  // eight above six cards.
  QLabel* tag = in.roles.empty() ? inlineTag(QStringLiteral("待创建"), palette::amber)
                                 : inlineTag(n.arg(in.roles.size()) + QStringLiteral(" 个角色"), palette::green);
  tag->setObjectName(QStringLiteral("rosterTag"));
  top->addWidget(tag);
  box->addLayout(top);
  auto* host = new QWidget;
  host->setObjectName(QStringLiteral("rosterGrid"));
  roster_ = new widgets::ColumnsLayout({{980, 3}, {620, 2}}, host, 10, 10);
  roster_->setContentsMargins(0, 0, 0, 0);
  // Holds its own copy of the list, since exampleRoles returns a temporary while the other branch
  // refers to the caller's inputs.
  const services::JsonList shown = in.roles.empty() ? exampleRoles() : in.roles;
  for (size_t i = 0; i < shown.size() && i < kRosterCards; ++i) roster_->addWidget(personaCard(shown[i]));
  box->addWidget(host);
  rosterSlot_->set(roster);
}

}  // namespace orbilune::app::screens::console
