#include "internal/service/builtin_dispatch.h"

namespace orbilune::service {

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

}  // namespace orbilune::service
