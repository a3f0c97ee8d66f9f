// The window on a high-resolution screen: at 144 dots per inch (150 %) every control and font is
// 1.5 times its designed size, no two controls overlap and each shows its whole text; when the
// window is told its screen's resolution changed (WM_DPICHANGED), it lays itself out anew and
// takes the place Windows suggests.
#include <gtest/gtest.h>

#include <windows.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "tests/win32/LinkedWindow.h"
#include "tests/win32/UserActions.h"

namespace {

// A window's place in its parent's client area, as "left,top width x height".
std::string placeIn(HWND window) {
  RECT bounds;
  GetWindowRect(window, &bounds);
  MapWindowPoints(HWND_DESKTOP, GetParent(window), reinterpret_cast<POINT*>(&bounds), 2);
  return std::to_string(bounds.left) + "," + std::to_string(bounds.top) + " " +
         std::to_string(bounds.right - bounds.left) + "x" +
         std::to_string(bounds.bottom - bounds.top);
}

int fontHeightOf(HWND control) {
  const auto font = reinterpret_cast<HFONT>(SendMessageW(control, WM_GETFONT, 0, 0));
  LOGFONTW description{};
  GetObjectW(font, sizeof(description), &description);
  return description.lfHeight;
}

// What the text of a control takes, drawn in its font.
SIZE textExtentOf(HWND control, const std::wstring& text) {
  const HDC dc = GetDC(control);
  const HGDIOBJ previous =
      SelectObject(dc, reinterpret_cast<HFONT>(SendMessageW(control, WM_GETFONT, 0, 0)));
  SIZE size{};
  GetTextExtentPoint32W(dc, text.c_str(), static_cast<int>(text.size()), &size);
  SelectObject(dc, previous);
  ReleaseDC(control, dc);
  return size;
}

RECT placeInParent(HWND window) {
  RECT bounds;
  GetWindowRect(window, &bounds);
  MapWindowPoints(HWND_DESKTOP, GetParent(window), reinterpret_cast<POINT*>(&bounds), 2);
  return bounds;
}

// Each control at 1.5 times its designed place and font height (halves rounded up, as MulDiv
// rounds them).
void expectOneAndAHalfTimesTheDesign(TfmMain& w) {
  const auto& g1 = w.generators[0];
  const auto& g2 = w.generators[1];
  const struct {
    const char* name;
    HWND control;
    std::string place;
    int fontHeight;  // 0: not checked
  } cases[] = {
      {"Panel1", w.Panel1, "0,0 662x62", 0},
      {"lblDeviceState", w.lblDeviceState, "335,12 314x38", -17},
      {"Panel2", g1.panel, "12,71 314x435", 0},
      {"Panel3", g2.panel, "335,71 314x435", 0},
      {"Label2", g1.title, "24,12 266x38", -20},
      {"cbGenEnabled1", g1.enabled, "24,48 182x26", -17},
      {"rbWfSinus1", g1.sine, "24,96 75x26", -17},
      {"rbWfTriangle1", g1.triangle, "108,96 98x26", -17},
      {"rbWfSquare2", g2.square, "215,96 75x26", -17},
      {"seFreq1", g1.freq->handle(), "24,162 266x59", 0},
      {"sePhase2", g2.phase->handle(), "24,258 266x59", 0},
      {"seAmplitude1", g1.amplitude->handle(), "24,354 266x59", 0},
      {"freq1's edit", g1.freq->editHandle(), "", -41},
      {"freq1's caption", g1.freq->captionHandle(), "", -17},
      {"sbMain", w.sbMain, "0,519 662x29", 0},
  };
  for (const auto& row : cases) {
    SCOPED_TRACE(row.name);
    if (!row.place.empty()) {
      EXPECT_EQ(placeIn(row.control), row.place);
    }
    if (row.fontHeight != 0) {
      EXPECT_EQ(fontHeightOf(row.control), row.fontHeight);
    }
  }
  // The up-down control fills the frame's right side at 1.5 times its 32 pixels.
  RECT upDown;
  GetClientRect(g1.freq->upDownHandle(), &upDown);
  EXPECT_EQ(upDown.right, 48);
}

// No two controls of a panel overlap, each lies inside its panel, and each shows its whole text:
// a check box's or radio button's beside its box, a label's and an edit's within their bounds.
void expectNothingOverlapsOrClips(TfmMain& w) {
  // The check box's or radio button's box, beside which its text goes.
  const int box = GetSystemMetrics(SM_CXMENUCHECK);
  for (const auto& g : w.generators) {
    RECT panelArea;
    GetClientRect(g.panel, &panelArea);
    std::vector<std::pair<std::string, HWND>> controls = {{"title", g.title},
                                                          {"check box", g.enabled},
                                                          {"sine", g.sine},
                                                          {"triangle", g.triangle},
                                                          {"square", g.square}};
    for (const auto* field : {g.freq.get(), g.phase.get(), g.amplitude.get()}) {
      controls.emplace_back("field " + std::to_string(controls.size()), field->handle());
      controls.emplace_back("caption " + std::to_string(controls.size()), field->captionHandle());
    }
    // Where a control shows something: the title's box reaches a pixel into the check box's, as
    // designed, but its text, centred at its top, stays clear of it.
    const auto shownArea = [&](HWND control) {
      RECT area = placeInParent(control);
      if (control == g.title) {
        const SIZE text = textExtentOf(control, windowText(control));
        area.left += (area.right - area.left - text.cx) / 2;
        area.right = area.left + text.cx;
        area.bottom = area.top + text.cy;
      }
      return area;
    };
    for (std::size_t i = 0; i < controls.size(); ++i) {
      SCOPED_TRACE(controls[i].first);
      const RECT a = shownArea(controls[i].second);
      EXPECT_TRUE(a.left >= 0 && a.top >= 0 && a.right <= panelArea.right &&
                  a.bottom <= panelArea.bottom)
          << "outside its panel";
      for (std::size_t j = i + 1; j < controls.size(); ++j) {
        const RECT b = shownArea(controls[j].second);
        RECT both;
        EXPECT_FALSE(IntersectRect(&both, &a, &b)) << "overlaps " << controls[j].first;
      }
    }
    for (const HWND button : {g.enabled, g.sine, g.triangle, g.square}) {
      SCOPED_TRACE(windowText(button).size());
      RECT area;
      GetClientRect(button, &area);
      const SIZE text = textExtentOf(button, windowText(button));
      EXPECT_LE(box + text.cx, area.right) << "the text is cut";
      EXPECT_LE(text.cy, area.bottom) << "the text is cut";
    }
    for (const HWND label : {g.title, g.freq->captionHandle(), g.phase->captionHandle()}) {
      RECT area;
      GetClientRect(label, &area);
      const SIZE text = textExtentOf(label, windowText(label));
      EXPECT_LE(text.cx, area.right) << "the label's text is cut";
      EXPECT_LE(text.cy, area.bottom) << "the label's text is cut";
    }
    for (const auto* field : {g.freq.get(), g.phase.get(), g.amplitude.get()}) {
      RECT area;
      GetClientRect(field->editHandle(), &area);
      const SIZE text = textExtentOf(field->editHandle(), field->text());
      EXPECT_LE(text.cx, area.right) << "the value is cut";
      EXPECT_LE(text.cy, area.bottom) << "the value is cut";
    }
  }
}

// Run by win32.high_dpi, which sets the screen of Wine's prefix to 144 dots per inch.
TEST(Win32HighDpi, LaysTheWindowOutAtTheScreensDpi) {
  const char* expected = std::getenv("TIVOLAN_EXPECTED_DPI");
  if (expected == nullptr) {
    GTEST_SKIP() << "win32.high_dpi runs this with the screen at 144 dots per inch";
  }
  const HDC screen = GetDC(nullptr);
  const int dpi = GetDeviceCaps(screen, LOGPIXELSY);
  ReleaseDC(nullptr, screen);
  ASSERT_EQ(dpi, std::atoi(expected)) << "the screen is not at the resolution asked for";
  ASSERT_EQ(dpi, 144);

  LinkedWindow linked;
  TfmMain& w = linked.start();
  EXPECT_EQ(w.dpi(), 144);
  RECT client;
  GetClientRect(w.handle(), &client);
  EXPECT_EQ(client.right, 662);
  EXPECT_EQ(client.bottom, 548);
  expectOneAndAHalfTimesTheDesign(w);
  expectNothingOverlapsOrClips(w);
}

TEST(Win32DpiChange, LaysTheWindowOutAnewAndTakesTheSuggestedPlace) {
  LinkedWindow linked;
  TfmMain& w = linked.start();
  // The window's tests run at Wine's 96 dots per inch (win32.high_dpi excepted).
  ASSERT_EQ(w.dpi(), 96);
  RECT before;
  GetWindowRect(w.handle(), &before);
  expectNothingOverlapsOrClips(w);

  // Where Windows would put the window on a screen at 144 dots per inch.
  const RECT suggested{before.left + 10, before.top + 20, before.left + 10 + 700,
                       before.top + 20 + 620};
  SendMessageW(w.handle(), WM_DPICHANGED, MAKEWPARAM(144, 144),
               reinterpret_cast<LPARAM>(&suggested));
  processPendingMessages();
  RECT after;
  GetWindowRect(w.handle(), &after);
  EXPECT_TRUE(EqualRect(&after, &suggested))
      << after.left << "," << after.top << " " << after.right - after.left << "x"
      << after.bottom - after.top;
  EXPECT_EQ(w.dpi(), 144);
  expectOneAndAHalfTimesTheDesign(w);
  expectNothingOverlapsOrClips(w);

  // And back to the screen it started on, where it is as designed again.
  SendMessageW(w.handle(), WM_DPICHANGED, MAKEWPARAM(96, 96), reinterpret_cast<LPARAM>(&before));
  processPendingMessages();
  EXPECT_EQ(placeIn(w.generators[0].enabled), "16,32 121x17");
  EXPECT_EQ(placeIn(w.generators[1].freq->handle()), "16,108 177x39");
  EXPECT_EQ(placeIn(w.sbMain), "0,346 441x19");
  EXPECT_EQ(fontHeightOf(w.generators[0].freq->editHandle()), -27);
  RECT client;
  GetClientRect(w.handle(), &client);
  EXPECT_EQ(client.right, 441);
  EXPECT_EQ(client.bottom, 365);
  expectNothingOverlapsOrClips(w);
}

}  // namespace
