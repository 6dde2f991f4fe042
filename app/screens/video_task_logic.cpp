/*
 * Turns the server's loosely typed task JSON into ready-to-draw card models, labels and messages,
 * without touching a widget. Values pass through member, which treats null like absence, and then
 * through textOf or clampedPercent, so the model builders can work on incomplete records.
 * taskCard, summary and stageCard combine those readers with the label and colour tables. The
 * review helpers supply the dialog's stage name, starting note and presets, check the note and
 * word the result message.
 */
#include "app/screens/video_task_logic.h"

#include <algorithm>

#include "app/models/json_read.h"
#include "app/screens/ops_compute.h"

namespace orbilune::app::screens {

using core::Json;

namespace {

QString fromView(std::u16string_view v) { return QString::fromUtf16(v.data(), static_cast<qsizetype>(v.size())); }

// Gives null for a non-object, an absent key and a JSON null alike, so callers test one case. The
// pointer refers into the object and is valid just as long as that object lives unchanged.
const Json* member(const Json& object, const char* key) {
  if (!object.is_object()) return nullptr;
  const auto it = object.find(key);
  return it == object.end() || it->is_null() ? nullptr : &*it;
}

// An absent value counts as 0. The clamp runs on 64 bits before the narrowing cast, so a huge
// number cannot wrap into the range: 5000000000 gives 100, and -5 gives 0.
int clampedPercent(const Json& object, const char* key) {
  const Json* v = member(object, key);
  return static_cast<int>(std::clamp<int64_t>(v ? VideoTaskLogic::tolerantInt(*v) : 0, 0, 100));
}

// Each suffix starts with a space because presetNote puts it straight after the stage name. The
// arrays have static storage, so the spans that presets hands out stay valid, and a dialog may
// refer to a preset by its index here.
constexpr std::array<StageReviewPreset, 3> kApprovePresets{{
    {u"内容可用", "check_circle_outline", u" 已复核，内容可用，允许进入下一阶段。"},
    {u"合规通过", "verified_user", u" 已检查事实表述、品牌口径和平台风险，暂未发现阻断项。"},
    {u"授权确认", "fact_check", u" 的素材、音频或引用来源已确认可用于当前发布包。"},
}};
constexpr std::array<StageReviewPreset, 4> kReturnPresets{{
    {u"口径需调整", "tune", u" 需要修改：品牌口径不够准确，请收敛承诺表达并补充依据。"},
    {u"素材需替换", "perm_media", u" 需要修改：素材授权或画面匹配度不足，请替换为可商用素材并更新来源记录。"},
    {u"节奏需优化", "speed", u" 需要修改：前三秒钩子和镜头节奏不够清晰，请强化冲突点并压缩冗余内容。"},
    {u"风险需复核", "warning", u" 需要修改：存在事实、敏感词或平台规则风险，请补充人工复核结论后再提交。"},
}};

}  // namespace

int64_t VideoTaskLogic::tolerantInt(const Json& value) { return ops::num(value); }

// A member that is present but holds an empty string comes back empty, not as `missing`. Callers
// that want a fallback there too test isEmpty afterwards, as taskCard does for the title.
QString VideoTaskLogic::textOf(const Json& object, const char* key, const QString& missing) {
  const Json* v = member(object, key);
  return v ? models::textForm(*v) : missing;
}

// The bare dash is what summary passes for an absent status, and it has its own wording. An
// unknown status is shown raw behind the prefix: "archived" would read "发布 archived".
QString VideoTaskLogic::publishStatusLabel(const QString& status) {
  if (status == u"draft") return QStringLiteral("发布草稿");
  if (status == u"ready") return QStringLiteral("发布包就绪");
  if (status == u"needs_manual") return QStringLiteral("待手动发布");
  if (status == u"published") return QStringLiteral("已发布");
  if (status == u"-") return QStringLiteral("发布状态 -");
  return QStringLiteral("发布 ") + status;
}

QString VideoTaskLogic::reviewStatusLabel(const QString& status) {
  if (status == u"approved") return QStringLiteral("审核通过");
  if (status == u"changes_requested") return QStringLiteral("退回修改");
  if (status == u"pending_review" || status == u"pending") return QStringLiteral("待审核");
  if (status == u"-") return QStringLiteral("审核状态 -");
  return QStringLiteral("审核 ") + status;
}

QString VideoTaskLogic::platformLabel(const QString& platform) {
  if (platform == u"douyin") return QStringLiteral("抖音");
  if (platform == u"kuaishou") return QStringLiteral("快手");
  if (platform == u"xiaohongshu") return QStringLiteral("小红书");
  if (platform == u"bilibili") return QStringLiteral("B 站");
  if (platform.isEmpty()) return QStringLiteral("未设置平台");
  return platform;
}

// Pending has two spellings here, as in reviewStatusLabel; one added to a single place would make
// the text and the colour of a tag disagree.
QColor VideoTaskLogic::reviewStatusColor(const QString& status) {
  if (status == u"approved") return VideoColors::green;
  if (status == u"changes_requested") return VideoColors::red;
  if (status == u"pending_review" || status == u"pending") return VideoColors::amber;
  return VideoColors::accent;
}

QString VideoTaskLogic::stageStatusLabel(const QString& status) {
  if (status == u"ready") return QStringLiteral("已生成");
  if (status == u"planned") return QStringLiteral("已规划");
  if (status == u"pending_adapter") return QStringLiteral("等待生成适配器");
  if (status == u"pending_user_review") return QStringLiteral("等待人工审核");
  if (status == u"approved") return QStringLiteral("已通过");
  if (status == u"changes_requested") return QStringLiteral("需修改");
  return status;
}

QString VideoTaskLogic::stageIcon(const QString& stage) {
  static const std::array<std::pair<const char*, const char*>, 9> icons{{
      {"topic", "lightbulb_outline"},
      {"script", "article"},
      {"storyboard", "timeline"},
      {"materials", "perm_media"},
      {"voiceover", "record_voice_over"},
      {"subtitles", "subtitles"},
      {"music", "library_music"},
      {"compose", "movie_creation"},
      {"review", "fact_check"},
  }};
  for (const auto& [key, icon] : icons) {
    if (stage == QLatin1String(key)) return QString::fromLatin1(icon);
  }
  return QStringLiteral("task_alt");
}

// Works on the raw progress, not the clamped percent. The three counters need not add up to the
// total: progress 100 with 2 changes raises both returned and approved, while progress 40 with 0
// changes raises inReview alone.
VideoMetrics VideoTaskLogic::metrics(const std::vector<Json>& tasks) {
  VideoMetrics m;
  for (const Json& task : tasks) {
    const Json* p = member(task, "progress");
    const Json* c = member(task, "changes_count");
    const int64_t progress = p ? tolerantInt(*p) : 0;
    const int64_t changes = c ? tolerantInt(*c) : 0;
    ++m.total;
    if (progress < 100 && changes == 0) ++m.inReview;
    if (changes > 0) ++m.returned;
    if (progress >= 100) ++m.approved;
  }
  return m;
}

VideoTaskCardModel VideoTaskLogic::taskCard(const Json& task) {
  VideoTaskCardModel card;
  card.progress = clampedPercent(task, "progress");
  const Json* c = member(task, "changes_count");
  const int64_t changes = c ? tolerantInt(*c) : 0;
  // Changes outrank completion: a task at 100 with 1 change is red, at 100 with none green, and
  // below 100 with none accent. The review tag below takes this tone too, not the one from
  // reviewStatusColor.
  card.tone = changes > 0 ? VideoColors::red : card.progress == 100 ? VideoColors::green : VideoColors::accent;
  card.title = textOf(task, "title", QStringLiteral("未命名视频任务"));
  // The server sends an empty title when neither the job nor its asset has one.
  if (card.title.isEmpty()) card.title = QStringLiteral("未命名视频任务");
  card.tags.push_back({platformLabel(textOf(task, "platform")), VideoColors::accent});
  card.tags.push_back({QStringLiteral("阶段 %1/%2").arg(textOf(task, "approved_count", QStringLiteral("0")),
                                                        textOf(task, "stage_count", QStringLiteral("0"))),
                       VideoColors::accent});
  if (const QString review = textOf(task, "review_status"); !review.isEmpty()) {
    card.tags.push_back({reviewStatusLabel(review), card.tone});
  }
  if (const QString publish = textOf(task, "publish_status"); !publish.isEmpty()) {
    card.tags.push_back({publishStatusLabel(publish), VideoColors::blue});
  }
  card.tags.push_back(changes <= 0 ? VideoTag{QStringLiteral("可继续审核"), VideoColors::green}
                                   : VideoTag{QStringLiteral("有退回项"), VideoColors::red});
  // The id is tested before the route prefix is added. Otherwise a task without one would get a
  // bare "/video-tasks/" and become clickable, since the card takes an empty target to mean no
  // action.
  card.target = textOf(task, "id");
  if (!card.target.isEmpty()) card.target = QStringLiteral("/video-tasks/") + card.target;
  return card;
}

VideoSummaryModel VideoTaskLogic::summary(const Json& summary) {
  VideoSummaryModel m;
  m.progress = clampedPercent(summary, "progress");
  // The dash stands in for absent values, so the row has four tags whatever is missing: an empty
  // object gives "-", "进度 0%", "审核状态 -" and "发布状态 -", with the bar in accent.
  const QString review = textOf(summary, "review_status", QStringLiteral("-"));
  m.barColor = reviewStatusColor(review);
  const QString platform = textOf(summary, "platform", QStringLiteral("-"));
  m.tags = {{platform == u"-" ? platform : platformLabel(platform), VideoColors::accent},
            {QStringLiteral("进度 %1%").arg(m.progress), VideoColors::accent},
            {reviewStatusLabel(review), m.barColor},
            {publishStatusLabel(textOf(summary, "publish_status", QStringLiteral("-"))), VideoColors::blue}};
  return m;
}

QString VideoTaskLogic::detailTitle(const Json& detail) {
  const Json* summary = member(detail, "summary");
  const QString title = summary ? textOf(*summary, "title") : QString();
  return title.isEmpty() ? QStringLiteral("视频任务审核") : title;
}

// Other entries are dropped, so a position in the result can differ from that in the JSON array.
// The detail screen draws its cards and resolves their row numbers through this same filter, which
// keeps the two in step.
std::vector<Json> VideoTaskLogic::stages(const Json& detail) {
  std::vector<Json> out;
  const Json* list = member(detail, "stages");
  if (!list || !list->is_array()) return out;
  for (const Json& s : *list) {
    if (s.is_object()) out.push_back(s);
  }
  return out;
}

// Counts in one pass and remembers the first stage that is not approved. Requested changes take
// precedence over suggesting it: approved, pending, pending gives "1/3" and names the second
// stage, but with changes_requested as the third the text reports 1 stage to revise instead.
QString VideoTaskLogic::timelineHint(const std::vector<Json>& stages) {
  int approved = 0, changes = 0;
  const Json* next = nullptr;
  for (const Json& s : stages) {
    const QString review = textOf(s, "review_status");
    if (review == fromView(kApproved)) {
      ++approved;
    } else if (!next) {
      next = &s;
    }
    if (review == fromView(kChangesRequested)) ++changes;
  }
  QString text = QStringLiteral("%1/%2 阶段已通过。").arg(approved).arg(stages.size());
  if (changes >= 1) return text + QStringLiteral("当前有 %1 个阶段需要修改。修改完成后回到对应阶段重新审核。").arg(changes);
  if (!next) return text + QStringLiteral("所有阶段已通过，可以继续准备最终发布确认。");
  QString name = textOf(*next, "label");
  if (name.isEmpty()) name = textOf(*next, "stage");
  if (name.isEmpty()) name = QStringLiteral("未命名阶段");
  return text + QStringLiteral("下一步建议审核：%1。").arg(name);
}

VideoStageCardModel VideoTaskLogic::stageCard(const Json& stage) {
  VideoStageCardModel card;
  const QString review = textOf(stage, "review_status", QStringLiteral("pending"));
  card.tone = reviewStatusColor(review);
  QString name = textOf(stage, "label");
  if (name.isEmpty()) name = textOf(stage, "stage");
  if (name.isEmpty()) name = QStringLiteral("未命名阶段");
  card.title = textOf(stage, "index", QStringLiteral("-")) + QStringLiteral(" · ") + name;
  card.statusLine = QStringLiteral("产物状态：") + stageStatusLabel(textOf(stage, "status", QStringLiteral("pending")));
  card.reviewTag = {reviewStatusLabel(review), card.tone};
  card.icon = stageIcon(textOf(stage, "stage"));
  card.output = prettyOutput(member(stage, "output"));
  const QString note = textOf(stage, "review_note");
  const QString at = textOf(stage, "reviewed_at");
  // A review time without a note still opens the note block, with the placeholder in it; with
  // neither, the placeholder is set but the block stays hidden.
  card.showNote = !note.isEmpty() || !at.isEmpty();
  card.note = note.isEmpty() ? QStringLiteral("未填写审核备注") : note;
  if (!at.isEmpty()) card.reviewedAt = QStringLiteral("审核时间：") + at;
  return card;
}

QString VideoTaskLogic::prettyOutput(const Json* output) {
  if (!output) return QStringLiteral("暂无输出");
  if (output->is_string()) {
    const QString text = QString::fromStdString(output->get<std::string>());
    return text.trimmed().isEmpty() ? QStringLiteral("暂无输出") : text;
  }
  // The replace handler turns invalid UTF-8 into replacement characters, where the default strict
  // one would throw from dump. The false leaves non-ASCII text readable instead of escaping it.
  return QString::fromStdString(output->dump(2, ' ', false, Json::error_handler_t::replace));
}

QString VideoTaskLogic::dialogStageName(const Json& stage) {
  QString name = textOf(stage, "label");
  if (name.isEmpty()) name = textOf(stage, "stage");
  return name.isEmpty() ? QStringLiteral("当前阶段") : name;
}

QString VideoTaskLogic::prefilledNote(const Json& stage, bool approving) {
  // The label alone: the stage key is no name to show a reviewer.
  const QString label = textOf(stage, "label", QStringLiteral("当前阶段"));
  return label + (approving ? QStringLiteral(" 已人工复核通过。") : QStringLiteral(" 需要修改："));
}

std::span<const StageReviewPreset> VideoTaskLogic::presets(bool approving) {
  if (approving) return kApprovePresets;
  return kReturnPresets;
}

QString VideoTaskLogic::presetNote(const Json& stage, const StageReviewPreset& preset) {
  return dialogStageName(stage) + fromView(preset.noteSuffix);
}

// Approving needs no note, so an empty one passes there. For a return the size is taken after
// trimming: five Chinese characters padded with spaces are refused, six pass.
std::optional<QString> VideoTaskLogic::validateNote(const QString& note, bool approving) {
  if (!approving && note.trimmed().size() < 6) return QStringLiteral("退回修改时请写清楚需要改什么。");
  return std::nullopt;
}

QString VideoTaskLogic::reviewSnackText(const QString& status) {
  return status == fromView(kApproved) ? QStringLiteral("阶段已通过，审核记录已更新。")
                                       : QStringLiteral("阶段已退回，修改要求已记录。");
}

}  // namespace orbilune::app::screens
