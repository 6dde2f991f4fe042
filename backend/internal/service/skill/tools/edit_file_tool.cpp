/*
 * Loads the whole file, builds the edited text in memory and writes it back in one go. The path is
 * settled first: made absolute, confined to the call's root and, if set, to the tool's own
 * workspace root, and only then opened. Reading and writing go through the same opened root and
 * relative path. Line edits split the text into views, change that list and join it again.
 */
#include "internal/service/skill/tools/edit_file_tool.h"

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "internal/service/skill/tools/tool_params.h"
#include "internal/service/skill/tools/tool_result.h"
#include "internal/service/skill/tools/workspace_root.h"
#include "pkg/platform/format.h"
#include "pkg/platform/fs/beneath.h"

namespace orbilune::service::skill::tools {

namespace {

// Every non-overlapping occurrence of target (not empty), left to right,
// replaced; count gets how many there were.
std::string replaceAll(std::string_view text, std::string_view target, std::string_view with, int64_t& count) {
  // An empty target would match at the same place forever, so callers must rule it out. The search
  // resumes in the source text behind each match and never rescans what was inserted: "a" to "aa"
  // ends, and "aa" in "aaaa" counts 2.
  std::string out;
  count = 0;
  size_t from = 0;
  for (size_t at = text.find(target); at != std::string_view::npos; at = text.find(target, from)) {
    out.append(text.substr(from, at - from));
    out.append(with);
    from = at + target.size();
    ++count;
  }
  out.append(text.substr(from));
  return out;
}

// Split at every line feed: a text ending in "\n" has a last, empty line.
std::vector<std::string_view> splitLines(std::string_view text) {
  // The views borrow from text, which must outlive them. Even an empty text yields one line, the
  // empty one.
  std::vector<std::string_view> lines;
  size_t from = 0;
  for (size_t at = text.find('\n'); at != std::string_view::npos; at = text.find('\n', from)) {
    lines.push_back(text.substr(from, at - from));
    from = at + 1;
  }
  lines.push_back(text.substr(from));
  return lines;
}

// The inverse of splitLines: feeds go only between lines, so a final empty line brings back the
// trailing "\n" and an unedited list gives the same text.
std::string joinLines(const std::vector<std::string_view>& lines) {
  std::string out;
  for (size_t i = 0; i < lines.size(); ++i) {
    if (i > 0) out += '\n';
    out.append(lines[i]);
  }
  return out;
}

}  // namespace

platform::Result<platform::Value> EditFileTool::Execute(const platform::Context& /*ctx*/,
                                                       const std::filesystem::path& callRoot,
                                                       const platform::Value::Map& params) const {
  const std::string filePath = textParam(params, "file_path");
  if (filePath.empty()) return failureResult("缺少file_path参数");
  std::string editType = textParam(params, "edit_type");
  if (editType.empty()) editType = "replace";
  const std::string target = textParam(params, "target_content");
  const std::string replacement = textParam(params, "replace_content");
  // 0 stands for no line number: delete then goes by target_content, and insert appends.
  const int64_t lineNumber = intParam(params, "line_number").value_or(0);

  const std::string root = callRoot.empty() ? getDefaultWorkspaceRoot(*env_).string() : callRoot.string();
  auto absRoot = absolutePath(root, *env_);
  // A root that could not be made absolute passes its error on, so the one check below reports
  // both failures.
  auto resolved = absRoot ? resolveInRoot(root, filePath, *env_) : platform::Result<std::filesystem::path>(absRoot);
  if (!resolved) return failureResult(platform::sprintf("无效路径: %v", resolved.error()));
  auto rel = pathBelowRoot(*resolved, *absRoot);
  // The second limit only narrows: a path below the call's root is still refused when it lies
  // outside workspaceRoot_.
  if (rel && !workspaceRoot_.empty() && !confineToRoot(*resolved, workspaceRoot_)) rel.reset();
  if (!rel) return failureResult(std::string(kEditorOutsideRoot));

  // Read and written by handle beneath the root.
  auto opened = openRoot(*absRoot, *rel);
  auto old = opened ? opened->readFile(*rel) : platform::Result<std::string>(platform::fail(opened.error()));
  // The path check above ran before the open, so the walk itself can still find that the path
  // leaves the root; that gets the same answer as a failed check.
  if (!old && leavesRoot(old.error())) return failureResult(std::string(kEditorOutsideRoot));
  // The edit type is looked at only once the file has been read.
  if (!old) return failureResult(platform::sprintf("读取文件失败: %v", old.error()));

  std::string updated;
  // Counts occurrences for replace and for delete by text, and is 1 for edits by line. With no
  // match it stays 0, and the unchanged text is still written and answered as success.
  int64_t modified = 0;
  if (editType == "replace") {
    if (target.empty()) return failureResult("replace模式需要target_content参数");
    updated = replaceAll(*old, target, replacement, modified);
  } else if (editType == "delete") {
    if (lineNumber > 0) {
      std::vector<std::string_view> lines = splitLines(*old);
      if (lineNumber > static_cast<int64_t>(lines.size())) return failureResult(platform::sprintf("行号%d超出范围", lineNumber));
      lines.erase(lines.begin() + (lineNumber - 1));
      updated = joinLines(lines);
      modified = 1;
    } else if (!target.empty()) {
      updated = replaceAll(*old, target, "", modified);
    } else {
      return failureResult("delete模式需要target_content或line_number参数");
    }
  } else if (editType == "insert") {
    std::vector<std::string_view> lines = splitLines(*old);
    if (lineNumber < 1 || lineNumber > static_cast<int64_t>(lines.size())) {
      lines.push_back(replacement);
    } else {
      lines.insert(lines.begin() + (lineNumber - 1), replacement);
    }
    updated = joinLines(lines);
    modified = 1;
  } else {
    return failureResult(platform::sprintf("不支持的编辑类型: %s", editType));
  }

  if (auto written = opened->writeFile(*rel, updated, {.mode = 0644, .keepMode = true}); !written) {
    if (leavesRoot(written.error())) return failureResult(std::string(kEditorOutsideRoot));
    return failureResult(platform::sprintf("写入文件失败: %v", written.error()));
  }
  // old can be moved out only now: the line views pointed into it until updated was joined.
  return platform::Value::Map{{"success", true},
                              {"file_path", resolved->string()},
                              {"old_content", std::move(*old)},
                              {"new_content", std::move(updated)},
                              {"lines_modified", modified}};
}

}  // namespace orbilune::service::skill::tools
