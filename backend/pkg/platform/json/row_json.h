#pragma once
// A list answer written straight from the rows that store its records: the
// bytes appendRecords gives for the records the entity's mapper decodes from
// those rows, with no record between. A text member goes from SQLite's
// buffer into the answer; any other member is decoded into a temporary and
// written by its FieldCodec. Used where a list is only answered, not worked on.

#include <atomic>
#include <cstddef>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <tuple>
#include <type_traits>
#include <utility>

#include "pkg/platform/context.h"
#include "pkg/platform/error.h"
#include "pkg/platform/json/record.h"
#include "pkg/platform/orm/db.h"
#include "pkg/platform/orm/entity.h"
#include "pkg/platform/orm/mapper.h"
#include "pkg/platform/orm/value.h"

namespace orbilune::platform::json {

// A list read and written in one pass. read fails as reading the records
// would have (a statement or a row that does not decode): that error comes
// first, as when the records are read before they are written. Otherwise
// text holds the document or the error writing it met.
struct RowsJson {
  Result<void> read;
  Result<std::string> text;
};

// Reads a member from its column as the entity's mapper does, and leaves
// a member no column holds as it is. An adjuster of its own (model::MemberInUTC)
// has the same two calls.
struct KeepMember {
  template <class M>
  void operator()(M&) const {}
  template <class M>
  Result<void> read(const orm::Cell& cell, M& v) const {
    return orm::decodeCell(cell, v);
  }
};

// A member type whose column, when its text is in the one form the type's
// JSON writes, gives that JSON string as it stands: text(cell) returns the
// text, or nothing when the column must be decoded. Specialised by the type.
template <class M>
struct VerbatimCell {};

namespace detail {

// A record as its mapper starts one, for the members' initial values.
template <class T>
const T& blankRecord() {
  static const T blank{};
  return blank;
}

}  // namespace detail

// into with the JSON object of the record the cells hold (T's columns in
// field-table order). adjust.read(cell, member) decodes each member but the
// texts, and adjust(member) runs on each that no column holds, as a
// repository adjusts the records it reads (its times in UTC).
// A cell that does not decode returns its error; an error writing JSON is
// kept in writeError (the first one) and the rest of the row is still read.
template <orm::Entity T, class Adjust>
Result<void> appendRowRecord(std::string& into, std::span<const orm::Cell> cells, Escaping escaping,
                             const Adjust& adjust, std::optional<Error>& writeError) {
  static constexpr auto kFields = T::fields();
  ObjectWriter w(escaping, std::move(into));
  Result<void> status;
  std::size_t i = 0;
  std::apply(
      [&](const auto&... f) {
        auto one = [&](const auto& fd) {
          using Decl = std::remove_cvref_t<decltype(fd)>;
          using M = MemberOf<T, Decl>;
          if constexpr (Decl::kHasColumn) {
            const orm::Cell& cell = cells[i++];
            if (!status) return;
            if constexpr (std::is_same_v<M, std::string>) {
              std::string_view text;
              std::string decoded;  // a number or NULL in a text column
              if (cell.kind() == orm::Kind::Text || cell.kind() == orm::Kind::Blob) {
                text = cell.bytes();
              } else if (auto r = orm::Codec<std::string>::decode(cell, decoded); !r) {
                status = r;
                return;
              } else {
                text = decoded;
              }
              if (!shownInJson(fd) || (fd.omitWhenEmpty && text.empty())) return;
              w.str(fd.jsonName(), text);
            } else {
              if constexpr (std::is_same_v<Adjust, KeepMember> && requires { VerbatimCell<M>::text(cell); }) {
                const std::optional<std::string_view> text =
                    fd.omitWhenEmpty || !shownInJson(fd) ? std::nullopt : VerbatimCell<M>::text(cell);
                if (text) {
                  w.verbatimWith(fd.jsonName(), [&](std::string& out) {
                    out += '"';
                    out += *text;
                    out += '"';
                  });
                  return;
                }
              }
              M v = detail::blankRecord<T>().*(fd.member);
              if (auto r = adjust.read(cell, v); !r) {
                status = r;
                return;
              }
              if (!shownInJson(fd) || (fd.omitWhenEmpty && FieldCodec<M>::empty(v))) return;
              FieldCodec<M>::write(w, fd.jsonName(), v);
            }
          } else {
            // A member no column holds keeps its initial value.
            if (!status || !shownInJson(fd)) return;
            M v = detail::blankRecord<T>().*(fd.member);
            adjust(v);
            if (!shownInJson(fd) || (fd.omitWhenEmpty && FieldCodec<M>::empty(v))) return;
            FieldCodec<M>::write(w, fd.jsonName(), v);
          }
        };
        (one(f), ...);
      },
      kFields);
  auto text = w.done();
  if (text) {
    into = std::move(*text);
  } else if (!writeError) {
    writeError = text.error();
  }
  return status;
}

// into with the JSON array of the records that T's select with tail
// ("WHERE ... ORDER BY ...") finds, as appendRecords writes them.
template <orm::Entity T, class Adjust = KeepMember>
RowsJson appendRowRecords(orm::Executor& db, const Context& ctx, std::string_view tail, const orm::Params& params,
                          std::string into, Escaping escaping = escapingOf<T>(), const Adjust& adjust = {}) {
  // Room for as much as this list took last time, so a long one is not
  // copied at every doubling as it grows.
  static std::atomic<std::size_t> lastSize{0};
  into.reserve(into.size() + lastSize.load(std::memory_order_relaxed) + 64);
  into += '[';
  std::size_t rows = 0;
  std::optional<Error> writeError;
  auto read = db.each(ctx, orm::mapperOf<T>().selectSql(tail, false), params,
                      [&](std::span<const orm::Cell> cells) -> Result<void> {
                        if (writeError) {
                          // The answer has failed; the rows are still read for an error that comes first.
                          std::string scratch;
                          return appendRowRecord<T>(scratch, cells, escaping, adjust, writeError);
                        }
                        if (rows++) into += ',';
                        return appendRowRecord<T>(into, cells, escaping, adjust, writeError);
                      });
  if (!read) return RowsJson{std::move(read), std::string()};
  if (writeError) return RowsJson{{}, fail(*writeError)};
  into += ']';
  lastSize.store(into.size(), std::memory_order_relaxed);
  return RowsJson{{}, std::move(into)};
}

}  // namespace orbilune::platform::json
