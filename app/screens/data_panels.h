#pragma once
// The console's data panels: the data desk (figures by platform or by
// account, computed in the app), the metric strip, the server's advice and
// the signal deck with the agent roster. The data view shows all four; the
// command view the last three. They hold no data of their own: the screen
// hands them the console state on every redraw.

#include <QColor>
#include <QString>
#include <QStringList>
#include <QWidget>

#include <functional>
#include <optional>
#include <vector>

#include "app/core/json.h"
#include "app/models/brand_item.h"
#include "app/screens/console_style.h"
#include "app/screens/social_ops_controller.h"
#include "app/services/saas_service.h"

namespace orbilune::app::widgets {
class ColumnsLayout;
}

namespace orbilune::app::screens::console {

// --- pure helpers -----------------------------------------------------------------------------

// "healthy" green, "expired"/"error" pink, anything else (absent too) amber.
QColor healthColor(const core::Json& value);
// By the priority lower-cased: high pink, medium amber, low blue, else green.
QColor adviceColor(const QString& priority);
// The first role word the name holds decides: 热点 pink, 选题 amber, 内容
// blue, 审核 violet, 评论 green, 复盘 cyan; none slate.
QColor agentTone(const QString& name);
// What follows "label:" (or "label：") and any blanks, up to the line's end,
// trimmed; none when no such line has text.
std::optional<QString> agentSection(const QString& description, const QString& label);
// Split at ",", "，" and "、", trimmed, blanks dropped, the first four.
QStringList skillTags(const QString& skills);

struct MetricCardData {
  QString icon, label, value, foot;
  QColor colour;
  bool operator==(const MetricCardData&) const = default;
};
std::vector<MetricCardData> metricCards(const core::Json& summary, const services::JsonList& jobs,
                                        const services::JsonList& accounts, bool sourceConfigured);

// The three lines of the model route card: the first non-blank of provider
// and selected.Provider (else "未绑定"), task_type (else "copywriting"),
// routing_mode (else "default").
QStringList routeLines(const core::Json& route);

// The three roles the roster shows while the workspace has none.
services::JsonList exampleRoles();

// --- the panels ---------------------------------------------------------------------------------

// A dot, a bold title over a muted subtitle and an optional tag at the right.
QWidget* insightRow(const QString& title, const QString& subtitle, const QColor& colour,
                    const std::optional<QString>& tag = std::nullopt);

class DataDeskPanel : public PanelFrame {
  Q_OBJECT
 public:
  explicit DataDeskPanel(std::function<void(DataDeskMode)> onModeChanged, QWidget* parent = nullptr);
  // data: buildDataDeskData's object.
  void setInputs(const core::Json& data, DataDeskMode mode);
  ConsoleModeSwitch* modeSwitch() const { return modes_; }

 private:
  std::vector<MiniInfo*> totals_;
  ConsoleModeSwitch* modes_;
  Slot* rows_;
  std::optional<std::pair<core::Json, DataDeskMode>> last_;
};

// Four headline cards in a grid: 4 per row from 1180, 2 from 760, else 1.
class MetricStrip : public QWidget {
  Q_OBJECT
 public:
  explicit MetricStrip(QWidget* parent = nullptr);
  void setInputs(const core::Json& summary, const services::JsonList& jobs, const services::JsonList& accounts,
                 bool sourceConfigured);
  widgets::ColumnsLayout* grid() const { return grid_; }

 private:
  widgets::ColumnsLayout* grid_;
  std::vector<MetricCardData> last_;
};

// Up to four of the server's suggestions: 2 per row from 980, else 1.
class AIAdvicePanel : public PanelFrame {
  Q_OBJECT
 public:
  static constexpr size_t kShown = 4;
  explicit AIAdvicePanel(QWidget* parent = nullptr);
  void setInputs(const services::JsonList& advice);
  // The grid of the cards; none while the empty card shows.
  widgets::ColumnsLayout* grid() const { return grid_; }

 private:
  Slot* cards_;
  widgets::ColumnsLayout* grid_ = nullptr;
  std::optional<services::JsonList> last_;
};

struct SignalInputs {
  core::Json route = core::Json::object();
  services::JsonList roles;
  size_t accounts = 0;
  size_t brands = 0;
  core::Json summary = core::Json::object();
  bool operator==(const SignalInputs&) const = default;
};

// The model route, roles and accounts cards (3 per row from 780, 2 from 480,
// else 1) over the agent roster (3 per row from 980, 2 from 620, else 1).
class SignalDeck : public PanelFrame {
  Q_OBJECT
 public:
  explicit SignalDeck(QWidget* parent = nullptr);
  void setInputs(const SignalInputs& inputs);
  widgets::ColumnsLayout* signalGrid() const { return signals_; }
  widgets::ColumnsLayout* rosterGrid() const { return roster_; }

 private:
  widgets::ColumnsLayout* signals_;
  widgets::ColumnsLayout* roster_ = nullptr;
  QWidget* signalHost_;
  Slot* rosterSlot_;
  std::optional<SignalInputs> last_;
};

}  // namespace orbilune::app::screens::console
