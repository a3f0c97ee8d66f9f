// Whether the udev daemon has finished setting a hidraw node up. The kernel lists a new device in
// sysfs at once, but its node's permissions (our rule's uaccess tag) are applied only when udev
// has run its rules; a device opened before then fails, and the next change report — udev's own
// for the device — would find it already known. Listing a device only once udev has set it up
// makes its arrival coincide with the moment it can be opened.
#pragma once

#include "device/hid/linux/HidrawListing.h"

namespace hid {

// A check for one listing: udev's record of each node when a udev daemon runs; every node passes
// when none runs (nothing will set such nodes up, and the kernel's own events report them).
HidrawNodeCheck makeUdevSetUpCheck();

}  // namespace hid
