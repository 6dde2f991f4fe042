#pragma once
// Workspace records are shown in UTC, as they were stamped: a row read back
// holds its times in the server's local zone (DateTime::Scan), so their
// repositories pass what they read through inUTC.

#include <optional>
#include <tuple>
#include <type_traits>
#include <vector>

#include "internal/model/datetime.h"
#include "pkg/platform/error.h"
#include "pkg/platform/orm/mapper.h"
#include "pkg/platform/orm/value.h"

namespace orbilune::model {

// One member put in UTC when it is a DateTime (or a set optional one).
// read() decodes a member from its column as the record's mapper does and
// then puts it in UTC, a time stored as Unix seconds without a look at the
// local zone.
struct MemberInUTC {
  template <class M>
  void operator()(M& v) const {
    if constexpr (std::is_same_v<M, DateTime>) {
      v = v.utc();
    } else if constexpr (std::is_same_v<M, std::optional<DateTime>>) {
      if (v) *v = v->utc();
    }
  }

  template <class M>
  platform::Result<void> read(const platform::orm::Cell& cell, M& v) const {
    if constexpr (std::is_same_v<M, DateTime>) {
      return v.ScanUTC(cell);
    } else if constexpr (std::is_same_v<M, std::optional<DateTime>>) {
      if (cell.isNull()) {
        v.reset();
        return {};
      }
      DateTime t;
      if (auto r = t.ScanUTC(cell); !r) return r;
      v = t;
      return {};
    } else {
      return platform::orm::decodeCell(cell, v);
    }
  }
};

// Every DateTime member of rec (and every set optional one) put in UTC.
template <class T>
void toUTC(T& rec) {
  static constexpr auto kFields = T::fields();
  std::apply([&](const auto&... f) { (MemberInUTC{}(rec.*(f.member)), ...); }, kFields);
}

// rec with every DateTime member (and every set optional one) in UTC.
template <class T>
T inUTC(T rec) {
  toUTC(rec);
  return rec;
}

template <class T>
std::vector<T> inUTC(std::vector<T> recs) {
  for (T& r : recs) toUTC(r);
  return recs;
}

// A repository's lookup, its record (when there is one) in UTC.
template <class T>
platform::Result<std::optional<T>> inUTC(platform::Result<std::optional<T>> found) {
  if (found && *found) **found = inUTC(std::move(**found));
  return found;
}

}  // namespace orbilune::model
