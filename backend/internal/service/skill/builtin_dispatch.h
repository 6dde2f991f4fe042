#pragma once
// The rows of the built-in tools and of the two SKILL.md handlers.
//
// Each tool family keeps its rows in builtin_dispatch_<family>.cpp: a
// handler row for Execute (it picks the operation by the action name where
// the tool has several) and a tool row for ExecuteTool (the tool's main
// operation). A row makes a fresh tool for every call; only db_query runs
// the system's one shared tool (ToolCall::dbQuery). A row whose tool is not
// part of the build yet answers toolNotAvailable.

#include "internal/service/skill/dispatch_table.h"

namespace orbilune::service::skill {

// Every row below, in one table.
DispatchTable builtinDispatch();

// file_reader, file_writer, edit_file, search_file
void addFileToolRows(DispatchTable& table);
// code_executor, shell_command, cmd_batch
void addCommandToolRows(DispatchTable& table);
// run_go_script
void addGoScriptRows(DispatchTable& table);
// api_caller, data_parse, db_query
void addDataToolRows(DispatchTable& table);
// condition_branch, loop_execute, delay_execute, ask_user, notify_user, log_record, error_handle
void addFlowToolRows(DispatchTable& table);
// skill_searcher, web_search
void addSearchToolRows(DispatchTable& table);
// openclaw_script, openclaw_markdown (handlers only: ExecuteTool does not reach them)
void addSkillFolderRows(DispatchTable& table);

}  // namespace orbilune::service::skill
