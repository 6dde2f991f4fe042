#pragma once
// MaliciousScanner: screens a skill's JSON definition for texts that look
// like secrets or like destructive shell commands. Immutable once built,
// so one scanner serves any number of threads.

#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "pkg/platform/value.h"

namespace re2 {
class RE2;
}

namespace orbilune::service::skill {

// The part of a parameter's schema the scanner reads.
struct ParamSchemaForScan {
  std::string Name;
  std::string Type;
  std::string Description;
  bool Required = false;
  // Any JSON value; null when the definition gives none.
  platform::Value Default;
};

// The part of a skill definition the scanner reads; other keys are ignored.
struct SkillDefForScan {
  std::string Name;
  std::string Description;
  std::string Action;
  std::vector<ParamSchemaForScan> Params;
};

// Detected is true exactly when Reason is not empty.
struct ScanResult {
  bool Detected = false;
  std::string Reason;
};

class MaliciousScanner {
 public:
  MaliciousScanner();
  ~MaliciousScanner();
  MaliciousScanner(const MaliciousScanner&) = delete;
  MaliciousScanner& operator=(const MaliciousScanner&) = delete;

  // def may be null: nothing to scan.
  ScanResult Scan(const SkillDefForScan* def) const;
  // An empty or unreadable definition is not detected.
  ScanResult ScanJSON(std::string_view definition) const;

 private:
  std::vector<std::unique_ptr<re2::RE2>> sensitivePatterns_;
  std::vector<std::unique_ptr<re2::RE2>> shellDangerousPatterns_;
};

std::shared_ptr<MaliciousScanner> NewMaliciousScanner();

}  // namespace orbilune::service::skill
