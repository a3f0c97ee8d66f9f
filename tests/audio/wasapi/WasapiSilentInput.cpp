// Under Wine, whose ALSA driver takes the ALSA devices its registry lists as capture endpoints of
// their own, "In: <device>": ALSA's null device. On Windows itself no endpoint is known to be
// silent, and the tests that need one are skipped.
#include "tests/audio/SilentInput.h"

// clang-format off
#include <windows.h>
// clang-format on

namespace {

bool underWine() {
  const HMODULE ntdll = GetModuleHandleW(L"ntdll.dll");
  return ntdll != nullptr && GetProcAddress(ntdll, "wine_get_version") != nullptr;
}

bool setUserValue(const wchar_t* key, const wchar_t* name, DWORD type, const wchar_t* data,
                  DWORD bytes) {
  HKEY opened = nullptr;
  if (RegCreateKeyExW(HKEY_CURRENT_USER, key, 0, nullptr, 0, KEY_SET_VALUE, nullptr, &opened,
                      nullptr) != ERROR_SUCCESS) {
    return false;
  }
  const bool set = RegSetValueExW(opened, name, 0, type, reinterpret_cast<const BYTE*>(data),
                                  bytes) == ERROR_SUCCESS;
  RegCloseKey(opened);
  return set;
}

}  // namespace

std::string silentInput() {
  if (!underWine()) {
    return {};
  }
  // The same values every time, so tests in parallel processes write alike; Wine reads them when
  // a process first lists its endpoints.
  static const wchar_t Driver[] = L"alsa";
  static const wchar_t Devices[] = L"null\0";  // a multi-string: "null", then its end
  if (!setUserValue(L"Software\\Wine\\Drivers", L"Audio", REG_SZ, Driver, sizeof Driver) ||
      !setUserValue(L"Software\\Wine\\Drivers\\winealsa.drv", L"ALSAInputDevices", REG_MULTI_SZ,
                    Devices, sizeof Devices)) {
    return {};
  }
  return "In: null";
}
