// Whether the udev daemon has finished setting a hidraw node up. The kernel lists a new device in
// sysfs at once, but its node's permissions (our rule's uaccess tag) are applied only when udev
// has run its rules; a device opened before then fails, and the next change report — udev's own
// for the device — would find it already known. Listing a device only once udev has set it up
// makes its arrival coincide with the moment it can be opened.
#pragma once

#include <filesystem>
#include <string>

#include "device/hid/linux/HidrawListing.h"

namespace hid {

// Where the udev daemon keeps a record of each device it has set up.
inline const std::filesystem::path UdevDatabaseDir = "/run/udev/data";

// A check for one listing: udev's record of each node when a udev daemon runs; every node passes
// when none runs (nothing will set such nodes up, and the kernel's own events report them).
HidrawNodeCheck makeUdevSetUpCheck();

// Whether databaseDir holds a readable record of the node's device, which udev writes once its
// rules have run and names after the device's number ("c246:0" for a character device), and
// which is all libudev asks of a device it calls initialized. False says nothing: the check then
// asks libudev, which knows udev's ways best. One look at sysfs and one at the record, where
// libudev resolves the device's whole path in sysfs and reads several of its files.
bool udevDatabaseHolds(const std::filesystem::path& classDir,
                       const std::filesystem::path& databaseDir, const std::string& node);

}  // namespace hid
