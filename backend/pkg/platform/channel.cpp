#include "pkg/platform/channel.h"

namespace orbilune::platform {

const Error& ErrChannelClosed() {
  static const Error* e = new Error("channel closed");  // leaked: may be used during exit
  return *e;
}

}  // namespace orbilune::platform
