#pragma once
// The social ops console's figures, computed in the app from the lists its
// loading pass fetched: the tolerant whole-number read, the data desk over
// accounts and publish jobs, and the trend structure with its 24 h
// forecasts. All pure: inputs are read, never changed, and no JSON the
// server can send makes them fail. The video task screens reuse num().

#include <QString>

#include <cstdint>
#include <vector>

#include "app/core/json.h"

namespace orbilune::app::screens::ops {

// A number cut toward zero (clamped to the 64-bit range; NaN gives 0); any
// other value's text form, trimmed, read as a decimal integer with an
// optional sign; anything that is no such integer gives 0.
int64_t num(const core::Json& value);
// num of obj[key]; 0 when obj is no object or lacks the key.
int64_t numAt(const core::Json& obj, const char* key);

// The object a publish job's metrics_snapshot text holds; an empty object
// for a blank text, one that is no JSON, or JSON that is no object.
core::Json decodeMetricSnapshot(const QString& text);

// {overview {views, engagements, leads, total_heat}, by_platform, by_account},
// both row lists descending by views (ties keep their first-seen order).
core::Json buildDataDeskData(const std::vector<core::Json>& accounts, const std::vector<core::Json>& jobs,
                             const std::vector<core::Json>& trends);

// {live, predictions, by_category}: the trends by heat_score, their
// forecasts by forecast_heat, the category rows by heat; ties keep order.
core::Json buildTrendOpsData(const std::vector<core::Json>& trends);

// The trend with forecast_label, forecast_delta, forecast_heat,
// forecast_window "24h" and confidence_score set, in that order.
core::Json buildTrendForecast(const core::Json& trend);

}  // namespace orbilune::app::screens::ops
