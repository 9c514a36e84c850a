#pragma once

// Root reads and writes whatever the permission bits say (CAP_DAC_OVERRIDE,
// CAP_DAC_READ_SEARCH). While this lives, the calling thread, and every
// thread it starts meanwhile, goes by the bits as any other user does.

#include <linux/capability.h>
#include <sys/syscall.h>
#include <unistd.h>

namespace solvane::test {

class PermissionBitsHold {
 public:
  PermissionBitsHold() {
    header_.version = _LINUX_CAPABILITY_VERSION_3;
    if (syscall(SYS_capget, &header_, saved_) != 0) return;
    __user_cap_data_struct dropped[2] = {saved_[0], saved_[1]};
    dropped[0].effective &= ~((1u << CAP_DAC_OVERRIDE) | (1u << CAP_DAC_READ_SEARCH));
    active_ = syscall(SYS_capset, &header_, dropped) == 0;
  }
  ~PermissionBitsHold() {
    if (active_) syscall(SYS_capset, &header_, saved_);
  }
  PermissionBitsHold(const PermissionBitsHold &) = delete;
  PermissionBitsHold &operator=(const PermissionBitsHold &) = delete;

 private:
  __user_cap_header_struct header_{};
  __user_cap_data_struct saved_[2]{};
  bool active_ = false;
};

}  // namespace solvane::test
