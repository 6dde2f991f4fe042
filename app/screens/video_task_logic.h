#pragma once
// The video task pages' rules that need no widget: the tolerant whole
// number, the label tables and the review colour, the metrics over the
// list, a task card's and a stage card's content, the timeline hint, the
// stage output's text, the review presets, the return-note rule and the
// review snack.

#include <QColor>
#include <QString>
#include <QStringList>

#include <array>
#include <cstdint>
#include <optional>
#include <span>
#include <string_view>
#include <vector>

#include "app/core/json.h"

namespace orbilune::app::screens {

// The colours of the video pages, by role.
struct VideoColors {
  static inline const QColor accent{0x2D, 0xD4, 0xBF};
  static inline const QColor amber{0xF5, 0x9E, 0x0B};
  static inline const QColor red{0xEF, 0x44, 0x44};
  static inline const QColor green{0x10, 0xB9, 0x81};
  static inline const QColor blue{0x3B, 0x82, 0xF6};
};

struct VideoTag {
  QString text;
  QColor color;
  bool operator==(const VideoTag&) const = default;
};

struct VideoMetrics {
  int total = 0;
  int inReview = 0;
  int returned = 0;
  int approved = 0;
  bool operator==(const VideoMetrics&) const = default;
};

struct VideoTaskCardModel {
  QString title;
  std::vector<VideoTag> tags;
  QColor tone;
  int progress = 0;  // 0..100
  // Where a tap goes; empty when the task has no id.
  QString target;
};

struct VideoStageCardModel {
  QString title;       // index · name
  QString statusLine;  // 产物状态：…
  VideoTag reviewTag;
  QColor tone;
  QString icon;
  QString output;
  bool showNote = false;
  QString note;
  QString reviewedAt;  // "审核时间：…", or empty
};

struct VideoSummaryModel {
  std::vector<VideoTag> tags;
  QColor barColor;
  int progress = 0;
};

struct StageReviewPreset {
  std::u16string_view label;
  std::string_view icon;
  std::u16string_view noteSuffix;
};

inline constexpr std::u16string_view kApproved = u"approved";
inline constexpr std::u16string_view kChangesRequested = u"changes_requested";

struct VideoTaskLogic {
  static int64_t tolerantInt(const core::Json& value);
  // A member's text form; `missing` when it is absent or null.
  static QString textOf(const core::Json& object, const char* key, const QString& missing = {});

  static QString publishStatusLabel(const QString& status);
  static QString reviewStatusLabel(const QString& status);
  static QString platformLabel(const QString& platform);
  static QColor reviewStatusColor(const QString& status);
  static QString stageStatusLabel(const QString& status);
  static QString stageIcon(const QString& stage);

  static VideoMetrics metrics(const std::vector<core::Json>& tasks);
  static VideoTaskCardModel taskCard(const core::Json& task);
  static VideoSummaryModel summary(const core::Json& summary);
  static QString detailTitle(const core::Json& detail);
  // The stage records of a detail: its `stages` that are objects.
  static std::vector<core::Json> stages(const core::Json& detail);
  static QString timelineHint(const std::vector<core::Json>& stages);
  static VideoStageCardModel stageCard(const core::Json& stage);
  // 2-space JSON for a structure; blanks or nothing give "暂无输出".
  static QString prettyOutput(const core::Json* output);

  // The dialog's stage name: label, else stage, else "当前阶段".
  static QString dialogStageName(const core::Json& stage);
  static QString prefilledNote(const core::Json& stage, bool approving);
  static std::span<const StageReviewPreset> presets(bool approving);
  static QString presetNote(const core::Json& stage, const StageReviewPreset& preset);
  // Refuses a return whose note is under 6 UTF-16 units.
  static std::optional<QString> validateNote(const QString& note, bool approving);
  static QString reviewSnackText(const QString& status);
};

}  // namespace orbilune::app::screens
