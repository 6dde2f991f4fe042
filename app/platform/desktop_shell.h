#pragma once
// The desktop's places the app falls back on.

#include <QString>

namespace orbilune::app::platform {

class DesktopShell {
 public:
  // The sandbox root when the server names none: "C:\orbilune_sandbox" on
  // Windows, "<home>/orbilune_sandbox" elsewhere.
  static QString fallbackSandboxRoot();
};

}  // namespace orbilune::app::platform
