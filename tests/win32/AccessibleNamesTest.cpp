// What a screen reader finds in the Win32 window through Microsoft Active Accessibility: each
// control's accessible object, asked for as a screen reader asks (AccessibleObjectFromWindow,
// which sends the control WM_GETOBJECT), gives the name the Qt window gives the same control on
// AT-SPI, and the system's own state.
#include <gtest/gtest.h>

// clang-format off
#include <windows.h>
#include <oleacc.h>
// clang-format on

#include <string>

#include "tests/win32/LinkedWindow.h"

namespace {

// COM on the test's thread, which the accessible objects are handed over through.
class ComApartment {
 public:
  ComApartment() { CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED); }
  ~ComApartment() { CoUninitialize(); }
  ComApartment(const ComApartment&) = delete;
  ComApartment& operator=(const ComApartment&) = delete;
};

struct Accessible {
  HRESULT found = E_FAIL;
  std::wstring name;
  LONG state = 0;
};

Accessible accessibleOf(HWND control) {
  Accessible seen;
  IAccessible* object = nullptr;
  seen.found = AccessibleObjectFromWindow(control, static_cast<DWORD>(OBJID_CLIENT),
                                          __uuidof(IAccessible), reinterpret_cast<void**>(&object));
  if (FAILED(seen.found) || object == nullptr) {
    return seen;
  }
  VARIANT self;
  VariantInit(&self);
  self.vt = VT_I4;
  self.lVal = CHILDID_SELF;
  BSTR name = nullptr;
  if (object->get_accName(self, &name) == S_OK && name != nullptr) {
    seen.name.assign(name, SysStringLen(name));
  }
  SysFreeString(name);
  VARIANT state;
  VariantInit(&state);
  if (SUCCEEDED(object->get_accState(self, &state)) && state.vt == VT_I4) {
    seen.state = state.lVal;
  }
  object->Release();
  return seen;
}

TEST(Win32AccessibleNames, EachControlIsNamedAsInTheQtWindow) {
  const ComApartment com;
  LinkedWindow linked;
  TfmMain& w = linked.start();
  const auto& g1 = w.generators[0];
  const auto& g2 = w.generators[1];
  const struct {
    const char* name;
    HWND control;
    std::wstring accessibleName;
  } cases[] = {
      {"Panel2", g1.panel, L"Générateur 1"},
      {"Panel3", g2.panel, L"Générateur 2"},
      {"cbGenEnabled1", g1.enabled, L"Générateur actif, Générateur 1"},
      {"cbGenEnabled2", g2.enabled, L"Générateur actif, Générateur 2"},
      {"rbWfSinus1", g1.sine, L"Sinus, Générateur 1"},
      {"rbWfTriangle2", g2.triangle, L"Triangle, Générateur 2"},
      {"rbWfSquare2", g2.square, L"Carré, Générateur 2"},
      {"seFreq1's edit", g1.freq->editHandle(), L"Fréquence (Hz), Générateur 1"},
      {"seFreq1", g1.freq->handle(), L"Fréquence (Hz), Générateur 1"},
      {"seFreq1's up-down", g1.freq->upDownHandle(), L"Fréquence (Hz), Générateur 1"},
      {"sePhase2's edit", g2.phase->editHandle(), L"Phase (degrés), Générateur 2"},
      {"seAmplitude1's edit", g1.amplitude->editHandle(), L"Amplitude (dBu), Générateur 1"},
      {"seAmplitude2's edit", g2.amplitude->editHandle(), L"Amplitude (dBu), Générateur 2"},
      // Labels are named by their text, as the system names them.
      {"lblDeviceState", w.lblDeviceState, L"Générateur audio Tivolan non détecté"},
      {"Label2", g1.title, L"Générateur 1"},
      {"seFreq1's caption", g1.freq->captionHandle(), L"Fréquence (Hz)"},
  };
  for (const auto& row : cases) {
    SCOPED_TRACE(row.name);
    const Accessible seen = accessibleOf(row.control);
    ASSERT_EQ(seen.found, S_OK);
    EXPECT_EQ(seen.name, row.accessibleName);
  }
}

TEST(Win32AccessibleNames, TheSystemStillTellsTheControlsState) {
  const ComApartment com;
  LinkedWindow linked;
  TfmMain& w = linked.start();
  const HWND box = w.generators[0].enabled;
  const HWND edit = w.generators[1].freq->editHandle();
  // Without a generator every control is off.
  EXPECT_NE(accessibleOf(box).state & STATE_SYSTEM_UNAVAILABLE, 0);
  EXPECT_NE(accessibleOf(edit).state & STATE_SYSTEM_UNAVAILABLE, 0);

  linked.plug();
  EXPECT_EQ(accessibleOf(box).state & STATE_SYSTEM_UNAVAILABLE, 0);
  EXPECT_EQ(accessibleOf(edit).state & STATE_SYSTEM_UNAVAILABLE, 0);
  EXPECT_EQ(accessibleOf(box).name, L"Générateur actif, Générateur 1");
}

}  // namespace
