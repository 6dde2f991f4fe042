#pragma once
// A test entity, added as the house recipe adds one: this file and a line
// in the migration list of entity_test.cpp.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <tuple>

#include "pkg/platform/orm/field_table.h"

namespace orbilune::platform::orm::testing {

struct Gadget {
  std::string ID;
  std::string Name;
  int64_t Weight = 0;
  double Share = 0;
  bool Active = false;
  std::optional<std::string> Note;

  static constexpr std::string_view TableName() { return "gadgets"; }
  static constexpr auto fields() {
    return std::tuple{
        text("id", &Gadget::ID).pk(),
        text("name", &Gadget::Name).notNull().unique(),
        integer("weight", &Gadget::Weight).defaultInt(3).indexed(),
        real("share_of_total", &Gadget::Share).json("share"),
        numeric("active", &Gadget::Active).defaultBool(true),
        text("note", &Gadget::Note).omitEmpty(),
    };
  }

  friend bool operator==(const Gadget&, const Gadget&) = default;
};

}  // namespace orbilune::platform::orm::testing
