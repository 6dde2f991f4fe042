#pragma once
// The console's trends view: one framed panel with the hotspot source's
// state, the query configuration (platforms, category, number of items),
// the switch between the live, forecast and category readings, the heat
// over platforms, the rows of the chosen reading and up to four cards that
// turn a trend into an article or a video. It holds no data of its own:
// the screen hands it the console state and it calls the console's actions.

#include <QFrame>
#include <QString>

#include <cstdint>
#include <functional>
#include <utility>
#include <vector>

#include "app/core/json.h"
#include "app/screens/console_style.h"
#include "app/screens/social_ops_controller.h"
#include "app/services/saas_service.h"

class QComboBox;
class QGridLayout;
class QLabel;

namespace orbilune::app::screens::console {

// --- pure helpers -----------------------------------------------------------------------------

// "当前请求：3 个渠道 · 全部分类 · 18 条".
QString requestSummary(const TrendConfig& config);
// The title when not empty, else the keyword when present (even empty),
// else fallback.
QString trendTitle(const core::Json& item, const QString& fallback);
// What the limit menu shows as chosen: the limit when it is one of its
// entries, else 18.
int64_t limitMenuValue(int64_t limit);
// The menu's entries.
std::vector<int64_t> limitMenuEntries();
// by_platform's first four entries by value, highest first (ties keep the
// reply's order).
std::vector<std::pair<QString, int64_t>> heatStripEntries(const core::Json& distribution);
// value / total clamped to 0..1; 0 when total is 0 or less.
qreal barFill(int64_t value, int64_t total);

// --- the panel ----------------------------------------------------------------------------------

struct TrendPanelInputs {
  core::Json sourceStatus = core::Json::object();
  services::JsonList trends;
  core::Json distribution = core::Json::object();
  core::Json opsData = core::Json::object();
  TrendConsoleMode mode = TrendConsoleMode::live;
  TrendConfig config;
  bool busy = false;
  bool operator==(const TrendPanelInputs&) const = default;
};

struct TrendPanelActions {
  std::function<void(TrendConsoleMode)> onModeChanged;
  std::function<void(const QString&)> onTogglePlatform;
  std::function<void(const QString&)> onSelectCategory;
  std::function<void(int64_t)> onLimitChanged;
  std::function<void()> onQuery;
  std::function<void()> onSync;
  std::function<void(const core::Json& trend, const QString& kind)> onGenerate;
  std::function<void(const QString& url)> onOpenUrl;
};

class TrendOpsPanel : public PanelFrame {
  Q_OBJECT
 public:
  explicit TrendOpsPanel(TrendPanelActions actions, QWidget* parent = nullptr);
  void setInputs(const TrendPanelInputs& inputs);

  MiniInfo* info(int index) const { return infos_[size_t(index)]; }
  QComboBox* limitMenu() const { return limitMenu_; }
  QLabel* summaryLabel() const { return summary_; }
  ConsoleModeSwitch* modeSwitch() const { return modes_; }
  ChoiceChip* platformChip(const QString& id) const;
  ChoiceChip* categoryChip(const QString& id) const;

 private:
  void fillList(const TrendPanelInputs& in);
  void fillQuick(const TrendPanelInputs& in);

  TrendPanelActions actions_;
  std::optional<TrendPanelInputs> last_;
  ConsoleButton* headerSync_;
  std::vector<MiniInfo*> infos_;
  QLabel* summary_;
  QComboBox* limitMenu_;
  std::vector<std::pair<QString, ChoiceChip*>> platformChips_;
  std::vector<std::pair<QString, ChoiceChip*>> categoryChips_;
  ConsoleButton* query_;
  ConsoleButton* sync_;
  ConsoleModeSwitch* modes_;
  Slot* strip_;
  Slot* list_;
  Slot* quick_;
};

// One trend: heat block, title and tags, and its actions at the right from
// 520 wide, on a line beneath below that.
class TrendRow : public QFrame {
  Q_OBJECT
 public:
  static constexpr int kWideWidth = 520;

  TrendRow(const core::Json& item, bool busy, const TrendPanelActions& actions, QWidget* parent = nullptr);
  bool wide() const { return wide_; }
  QWidget* actionsBox() const { return actions_; }

 private:
  void relayout(int width);

  QGridLayout* grid_;
  QWidget* heat_;
  QWidget* text_;
  QWidget* actions_;
  bool wide_ = false;
};

}  // namespace orbilune::app::screens::console
