/*
 * Builds a new dispatch table on each call by passing one local table through every tool family's
 * add function.
 */
#include "internal/service/skill/builtin_dispatch.h"

namespace orbilune::service::skill {

DispatchTable builtinDispatch() {
  DispatchTable table;
  addFileToolRows(table);
  addCommandToolRows(table);
  addGoScriptRows(table);
  addDataToolRows(table);
  addFlowToolRows(table);
  addSearchToolRows(table);
  addSkillFolderRows(table);
  return table;
}

}  // namespace orbilune::service::skill
