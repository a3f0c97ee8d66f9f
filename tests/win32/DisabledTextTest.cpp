// Disabled controls stay readable: without a generator every control of the window is off, and
// the text each field, caption, check box and radio button draws still stands out from its
// background by 3:1 at least (WCAG 2's contrast for large text and controls), as read back from
// the pixels on the screen.
#include <gtest/gtest.h>

#include <windows.h>

#include <cstdio>
#include <string>

#include "tests/win32/DrawnPixels.h"
#include "tests/win32/LinkedWindow.h"
#include "tests/win32/ShownText.h"

namespace {

using panel::Role;

constexpr double LeastContrast = 3.0;

TEST(Win32DisabledText, EachDisabledControlsTextHasThreeToOneContrast) {
  LinkedWindow linked;
  TfmMain& w = linked.start();
  const auto& g1 = w.generators[0];
  const auto& g2 = w.generators[1];
  // A check box's or radio button's text, right of its box; the box is the system's drawing.
  const int text = GetSystemMetrics(SM_CXMENUCHECK) + 1;
  const struct {
    const char* name;
    HWND control;
    int firstColumn = 0;
  } cases[] = {
      {"freq1's edit", g1.freq->editHandle()},
      {"phase1's edit", g1.phase->editHandle()},
      {"amplitude1's edit", g1.amplitude->editHandle()},
      {"freq2's edit", g2.freq->editHandle()},
      {"phase2's edit", g2.phase->editHandle()},
      {"amplitude2's edit", g2.amplitude->editHandle()},
      {"freq1's caption", g1.freq->captionHandle()},
      {"phase1's caption", g1.phase->captionHandle()},
      {"amplitude2's caption", g2.amplitude->captionHandle()},
      {"cbGenEnabled1", g1.enabled, text},
      {"cbGenEnabled2", g2.enabled, text},
      {"rbWfSinus1", g1.sine, text},
      {"rbWfTriangle2", g2.triangle, text},
      {"rbWfSquare2", g2.square, text},
  };
  const auto expectReadable = [&](const char* when) {
    for (const auto& row : cases) {
      SCOPED_TRACE(std::string(row.name) + ", " + when);
      ASSERT_FALSE(IsWindowEnabled(row.control)) << "enabled without a generator";
      const TextContrast seen = textContrast(drawnPixels(row.control, row.firstColumn));
      std::printf("%-22s %s: text %-11s on %-11s contrast %.2f:1 (%zu text pixels)\n", row.name,
                  when, colourText(seen.text).c_str(), colourText(seen.background).c_str(),
                  seen.ratio, seen.textPixels);
      EXPECT_GT(seen.textPixels, 0u) << "no text drawn";
      EXPECT_GE(seen.ratio, LeastContrast)
          << colourText(seen.text) << " on " << colourText(seen.background);
    }
  };
  expectReadable("without a generator from the start");
  // Disabled while shown: the controls that drew themselves enabled draw themselves disabled.
  const DeviceId generator = linked.plug();
  linked.unplug(generator);
  expectReadable("after the generator's unplug");
}

}  // namespace
