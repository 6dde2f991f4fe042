#pragma once
// The console's trend filters: the platform and category catalogues, the
// filter state with its file codec, the query the trend requests carry,
// and the category a command's text names. Pure.

#include <QString>
#include <QStringList>

#include <cstdint>
#include <optional>
#include <span>
#include <string_view>

#include "app/core/json.h"
#include "app/services/api_service.h"

namespace orbilune::app::screens {

struct TrendFilterOption {
  std::string_view id;     // sent to the server
  std::u16string_view label;
  std::string_view icon;   // the chip's glyph (widgets/icons.h)
  QString labelText() const { return QString::fromUtf16(label.data(), qsizetype(label.size())); }
};

// Nine platforms, then nineteen categories with "all" (no filter) first.
std::span<const TrendFilterOption> trendPlatformOptions();
std::span<const TrendFilterOption> trendCategoryOptions();
bool isKnownTrendPlatform(const QString& id);
bool isKnownTrendCategory(const QString& id);

struct TrendConfig {
  static constexpr int64_t kMinLimit = 6;
  static constexpr int64_t kMaxLimit = 60;

  QStringList platforms{QStringLiteral("douyin"), QStringLiteral("kuaishou"), QStringLiteral("xiaohongshu")};
  QString category = QStringLiteral("all");
  int64_t limit = 18;
  bool operator==(const TrendConfig&) const = default;
};

// The file's object read over the defaults: known platforms in file order
// without repeats (the default three when none is left), a known category
// else "all", the limit brought into 6..60 (absent reads as 6). None when
// the root is no object or platforms is there and no list: the defaults
// stay whole.
std::optional<TrendConfig> decodeTrendConfig(const core::Json& root);
// {platforms, category, limit}.
core::Json encodeTrendConfig(const TrendConfig& config);

// platforms joined with ",", category unless "all", limit.
services::QueryParameters trendQueryParameters(const TrendConfig& config);

// The category a text names ("technology" for AI, "all" for none): the
// first keyword of a fixed table found in it, case as written. Three of
// the answers are the server's older words, sent only with a refresh.
QString detectTrendCategory(const QString& text);

}  // namespace orbilune::app::screens
