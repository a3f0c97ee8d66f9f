// A refused open of a hidraw path tells the kernel's own reason: hidapi's open may overwrite
// errno after it fails, so the backend must not take the code from there.
#include <gtest/gtest.h>

#include <cerrno>
#include <cstring>
#include <string>

#include "device/hid/hidapi/HidapiBackend.h"

namespace hid {
namespace {

struct Refusal {
  const char* name;
  std::string path;
  int errorCode;
};

// Paths that fail the same way for any user, root included.
const Refusal Refusals[] = {
    {"an absent node", "/dev/tivolan-no-such-device", ENOENT},
    {"a directory, which cannot be opened for writing", "/", EISDIR},
};

TEST(HidrawOpenFailure, ARefusedOpenCarriesTheSystemsCodeAndText) {
  auto backend = makeHidapiBackend();
  for (const Refusal& refusal : Refusals) {
    SCOPED_TRACE(refusal.name);
    const OpenResult opened = backend->open(refusal.path);
    EXPECT_EQ(opened.connection, nullptr);
    EXPECT_EQ(opened.failure.errorCode, static_cast<std::uint32_t>(refusal.errorCode));
    EXPECT_EQ(opened.failure.reason, std::strerror(refusal.errorCode));
    EXPECT_FALSE(opened.failure.accessDenied);
  }
}

}  // namespace
}  // namespace hid
