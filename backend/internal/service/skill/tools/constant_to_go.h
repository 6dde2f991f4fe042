#pragma once
// A constant as the tool answers it: the value and Go's name of its type.

#include <string>

#include "internal/service/skill/tools/go_constant.h"
#include "pkg/platform/value.h"

namespace orbilune::service::skill::tools::goexpr {

struct GoValue {
  platform::Value value;
  std::string type;  // "int64", "uint64", "float64", "complex128", "bool" or "string"
};

// Integers beyond 64 bits and reals that no float64 holds answer as their
// text. A complex128 answers as its %v text ("(0+2i)"), since the value type
// has no complex numbers.
GoValue constantValueToGo(const GoConstant& c);

}  // namespace orbilune::service::skill::tools::goexpr
