/*
 * Stores the callables behind each name in three separate maps: handlers, tools and root refusals.
 * Setting a name in one map leaves the others untouched, so a tool that needs all three is
 * registered three times. Lookups hand out pointers into the maps, which stay valid while other
 * names are added because std::map nodes do not move.
 */
#include "internal/service/skill/dispatch_table.h"

#include "pkg/platform/format.h"

namespace orbilune::service::skill {

void DispatchTable::setHandler(std::string name, ToolRow row) { handlers_[std::move(name)] = std::move(row); }

void DispatchTable::setTool(std::string name, ToolRow row) { tools_[std::move(name)] = std::move(row); }

const ToolRow* DispatchTable::handler(std::string_view name) const {
  // The maps' transparent std::less<> lets find take the string_view without building a
  // std::string.
  const auto it = handlers_.find(name);
  return it == handlers_.end() ? nullptr : &it->second;
}

const ToolRow* DispatchTable::tool(std::string_view name) const {
  const auto it = tools_.find(name);
  return it == tools_.end() ? nullptr : &it->second;
}

void DispatchTable::setRootRefusal(std::string name, RootRefusal refusal) {
  rootRefusals_[std::move(name)] = std::move(refusal);
}

const RootRefusal* DispatchTable::rootRefusal(std::string_view name) const {
  const auto it = rootRefusals_.find(name);
  return it == rootRefusals_.end() ? nullptr : &it->second;
}

platform::Error toolNotAvailable(std::string_view name) { return platform::errorf("handler %s not available", name); }

platform::Value textList(std::initializer_list<std::string_view> items) {
  platform::Value::List list;
  list.reserve(items.size());
  for (auto item : items) list.emplace_back(item);
  return platform::Value(std::move(list));
}

}  // namespace orbilune::service::skill
