#pragma once
// The built-in tool data_parse: JSON, XML or CSV text to structured values.
// CSV is a plain comma split (no quoting); XML is read as xml_record.h says.

#include "pkg/platform/context.h"
#include "pkg/platform/error.h"
#include "pkg/platform/value.h"

namespace orbilune::service::skill::tools {

class DataParseTool final {
 public:
  // Never an error value: every failure is success false with error.
  platform::Result<platform::Value> Execute(const platform::Context& ctx, const platform::Value::Map& params) const;
};

}  // namespace orbilune::service::skill::tools
