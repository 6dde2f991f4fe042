#pragma once
// JSON of the repository records, written and read through each entity's
// field table (pkg/platform/json/record.h): keys are the column names, the
// optional task fields and empty raw results/configs are left out, raw JSON
// bytes are spliced in as they are, and times use DateTime's JSON form.
//
// Raw bytes are stored unchecked, so bytes that are not JSON (a built-in
// skill's YAML definition) are written as a JSON string of their text: the
// document never comes out broken, and one stored row never fails a list.

#include <string>
#include <string_view>
#include <vector>

#include "internal/model/task.h"
#include "pkg/platform/error.h"
#include "pkg/platform/json/record.h"
#include "pkg/platform/orm/field_table.h"

namespace orbilune::repository {

template <platform::orm::Entity T>
platform::Result<std::string> toJson(const T& record) {
  return platform::json::writeRecord(record);
}

// A JSON array of the records; an empty list gives []. The first record
// that cannot be written (a number JSON cannot hold) fails the whole array.
template <class T>
platform::Result<std::string> toJson(const std::vector<T>& records) {
  std::string out = "[";
  for (std::size_t i = 0; i < records.size(); ++i) {
    auto one = toJson(records[i]);
    if (!one) return one;
    if (i) out += ',';
    out += *one;
  }
  out += ']';
  return out;
}

// A task from a client's JSON object. payload and result keep their value's
// text exactly (a JSON null becomes the four characters null); the other
// fields are read leniently: keys match without regard to case, unknown
// keys are ignored, a missing key or null leaves the field as it was (an
// optional one becomes absent on null), and a value of the wrong type fails.
inline platform::Result<model::Task> taskFromJson(std::string_view body) {
  return platform::json::readRecord<model::Task>(body, "repository.Task");
}

}  // namespace orbilune::repository
