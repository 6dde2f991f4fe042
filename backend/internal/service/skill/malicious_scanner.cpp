/*
 * Screens a skill definition with two lists of regular expressions and a check of parameter
 * defaults. ScanJSON parses the text into a SkillDefForScan and passes it to Scan, which tries the
 * sensitive patterns, then the shell patterns, then the defaults. The first hit ends the scan and
 * supplies the reason. The patterns are compiled once in the constructor and only read afterwards.
 */
#include "internal/service/skill/malicious_scanner.h"

#include <re2/re2.h>

#include <cassert>
#include <nlohmann/json.hpp>

#include "internal/service/common/json_text.h"
#include "pkg/platform/json/util.h"
#include "pkg/platform/unicode/case_map.h"

namespace orbilune::service::skill {
namespace {

// Order matters when several patterns match, since only the earliest is reported. Case is ignored
// just where a pattern starts with (?i).
constexpr std::string_view kSensitivePatterns[] = {
    R"((?i)\bpassword\s*=)",
    R"((?i)\bapi_?key\s*=)",
    R"((?i)\bsecret\s*=)",
    R"((?i)\btoken\s*=)",
    R"((?i)\baws_?secret)",
    R"((?i)Authorization\s*:\s*Bearer)",
    R"((?i)\.env)",
    R"((?i)private_?key)",
    R"(fork\s+bomb)",
    R"((?i):\(\)\s*\{\s*:\s*\|\s*:\s*&\s*\}\s*;)",
};

// Without (?m), "$" anchors at the end of the whole text.
constexpr std::string_view kShellDangerousPatterns[] = {
    R"((?i)\brm\s+-rf\s+/)",
    R"((?i)\brm\s+-rf\s+\*\s*$)",
    R"((?i)dd\s+if=)",
    R"((?i)\bmkfifo\b)",
    R"((?i)\b:w\!?\s+)",
    R"((?i)\bln\s+-sf\s+/)",
    R"((?i)>\s*/dev/sd[a-z])",
    R"((?i)chmod\s+-R\s+777\s+/)",
    R"((?i)curl\s+.*\|?\s*sh\b)",
    R"((?i)wget\s+.*\|?\s*sh\b)",
    R"((?i)nc\s+-e\b)",
    R"((?i)ncat\s+.*-e\b)",
    R"((?i)eval\s+\$\()",
    R"((?i)exec\s+.*\|)",
};

// Must stay in lower case: Scan compares these with a lower-cased default.
constexpr std::string_view kSecretWords[] = {"secret", "key", "token", "password"};

template <std::size_t N>
std::vector<std::unique_ptr<re2::RE2>> compile(const std::string_view (&patterns)[N]) {
  // RE2 objects can be neither copied nor moved, so the vector holds them by pointer.
  std::vector<std::unique_ptr<re2::RE2>> out;
  for (std::string_view p : patterns) {
    RE2::Options opts;
    opts.set_log_errors(false);
    out.push_back(std::make_unique<re2::RE2>(p, opts));
    // RE2's own logging is off, so this assert is what reports a pattern that does not compile.
    assert(out.back()->ok() && "scanner pattern must compile");
  }
  return out;
}

const re2::RE2* firstMatch(const std::vector<std::unique_ptr<re2::RE2>>& patterns, std::string_view text) {
  for (const auto& p : patterns) {
    // PartialMatch accepts a hit anywhere in text. The returned pointer still belongs to the
    // vector.
    if (RE2::PartialMatch(text, *p)) return p.get();
  }
  return nullptr;
}

// The definition as SkillDefForScan: a key of the wrong type fails the
// whole read.
bool readParam(const nlohmann::json& j, ParamSchemaForScan& out) {
  // A null entry counts as readable and leaves every field at its default.
  if (j.is_null()) return true;
  if (!j.is_object()) return false;
  namespace pj = platform::json;
  return pj::readField(j, "name", out.Name) && pj::readField(j, "type", out.Type) &&
         pj::readField(j, "description", out.Description) && pj::readField(j, "required", out.Required) &&
         pj::readField(j, "default", out.Default);
}

std::optional<SkillDefForScan> readDefinition(std::string_view text) {
  const auto parsed = common::parseJsonLikeGo(text);
  if (!parsed) return std::nullopt;
  SkillDefForScan def;
  // JSON null reads as an empty definition, while any other non-object is unreadable.
  if (parsed->is_null()) return def;
  if (!parsed->is_object()) return std::nullopt;
  namespace pj = platform::json;
  if (!pj::readField(*parsed, "name", def.Name) || !pj::readField(*parsed, "description", def.Description) ||
      !pj::readField(*parsed, "action", def.Action)) {
    return std::nullopt;
  }
  // Missing or null params mean no parameters; another non-array value fails the whole read.
  if (const nlohmann::json* params = pj::findKey(*parsed, "params"); params && !params->is_null()) {
    if (!params->is_array()) return std::nullopt;
    for (const auto& p : *params) {
      ParamSchemaForScan param;
      if (!readParam(p, param)) return std::nullopt;
      def.Params.push_back(std::move(param));
    }
  }
  return def;
}

}  // namespace

MaliciousScanner::MaliciousScanner()
    : sensitivePatterns_(compile(kSensitivePatterns)), shellDangerousPatterns_(compile(kShellDangerousPatterns)) {}

// Defined here because the header only forward-declares RE2, and destroying the unique_ptrs needs
// the complete type.
MaliciousScanner::~MaliciousScanner() = default;

ScanResult MaliciousScanner::Scan(const SkillDefForScan* def) const {
  if (!def) return {};
  // Joined, so a pattern may match across two fields.
  const std::string text = def->Name + " " + def->Description + " " + def->Action;
  if (const re2::RE2* p = firstMatch(sensitivePatterns_, text)) {
    // The reason quotes the pattern, not the text that matched it.
    return {true, "sensitive keyword detected in skill definition: " + p->pattern()};
  }
  // For example, name "rm" and description "-rf /tmp" join to "rm -rf /tmp", which the first shell
  // pattern matches.
  if (const re2::RE2* p = firstMatch(shellDangerousPatterns_, text)) {
    return {true, "dangerous shell pattern detected: " + p->pattern()};
  }
  for (const ParamSchemaForScan& param : def->Params) {
    const std::string* value = param.Default.getString();
    // Only text defaults are checked; numbers, lists and null are passed over.
    if (!value) continue;
    const std::string lower = platform::toLowerUnicode(*value);
    for (std::string_view word : kSecretWords) {
      // A substring is enough: "My_TOKEN" becomes "my_token", which contains "token". The reason
      // names the parameter and leaves its value out.
      if (lower.find(word) != std::string::npos) {
        return {true, "param default value looks like a secret: " + param.Name};
      }
    }
  }
  return {};
}

ScanResult MaliciousScanner::ScanJSON(std::string_view definition) const {
  if (definition.empty()) return {};
  const auto def = readDefinition(definition);
  if (!def) return {};
  return Scan(&*def);
}

std::shared_ptr<MaliciousScanner> NewMaliciousScanner() { return std::make_shared<MaliciousScanner>(); }

}  // namespace orbilune::service::skill
