#pragma once
// An XML document as the named values data_parse hands on.
//
// An element becomes its text when it has neither attributes nor child
// elements; otherwise a map in which each attribute is "@name", each child
// element is its name (a name that repeats holds the list of them, in
// document order) and non-blank text is "#text". All texts are trimmed and
// every value is a text, as CSV values are. Comments, processing
// instructions and the doctype are dropped.

#include <string_view>

#include "pkg/platform/error.h"
#include "pkg/platform/value.h"

namespace orbilune::service::skill::tools {

// A document of exactly one root element: {root name: its value}.
platform::Result<platform::Value> readXmlRecord(std::string_view xml);
// Several top-level elements: one such record for each, in order.
platform::Result<platform::Value> readXmlRecordList(std::string_view xml);

}  // namespace orbilune::service::skill::tools
