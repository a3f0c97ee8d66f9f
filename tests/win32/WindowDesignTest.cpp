// The Win32 window as designed: its frame, where each control sits, what it says, in which font,
// the menu bar, the status bar's panels and the tab order.
#include "win32/frmMain.h"

#include <gtest/gtest.h>

// clang-format off
#include <windows.h>
#include <commctrl.h>
// clang-format on

#include <algorithm>
#include <array>
#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "tests/win32/LinkedWindow.h"
#include "tests/win32/ShownText.h"
#include "tests/win32/UserActions.h"

namespace {

using panel::ControlId;
using panel::Role;

// A window's place in its parent's client area, as "left,top width x height".
std::string placeIn(HWND window) {
  // GetWindowRect gives screen coordinates, so the rectangle is mapped into the parent's client
  // area, its two corners passed as two POINTs. The result is then independent of where the frame
  // stands on the screen: a panel with left 8 and right 217 reads as 209 wide.
  RECT bounds;
  GetWindowRect(window, &bounds);
  MapWindowPoints(HWND_DESKTOP, GetParent(window), reinterpret_cast<POINT*>(&bounds), 2);
  return std::to_string(bounds.left) + "," + std::to_string(bounds.top) + " " +
         std::to_string(bounds.right - bounds.left) + "x" +
         std::to_string(bounds.bottom - bounds.top);
}

// The font a control draws its text in, as "face height weight".
std::string fontOf(HWND control) {
  // WM_GETFONT returns null for a control drawing in the system font. The description then stays
  // zeroed and the text has an empty face and height 0, so such controls need an empty font in the
  // table below.
  const auto font = reinterpret_cast<HFONT>(SendMessageW(control, WM_GETFONT, 0, 0));
  LOGFONTW description{};
  GetObjectW(font, sizeof(description), &description);
  std::string face;
  // Each wide character is narrowed to one char, which is lossless for ASCII face names such as
  // Tahoma and Courier New.
  for (const wchar_t* c = description.lfFaceName; *c != L'\0'; ++c) {
    face += static_cast<char>(*c);
  }
  // A negative lfHeight is the character height in pixels without internal leading: at 96 dots per
  // inch, 8 points is 8 * 96 / 72 = 10.67, hence -11. The weight is reduced to bold or nothing, so
  // lighter weights compare equal.
  return face + " " + std::to_string(description.lfHeight) +
         (description.lfWeight >= FW_BOLD ? " bold" : "");
}

TEST(Win32WindowDesign, HasAFixedFrameAroundTheDesignedClientArea) {
  LinkedWindow linked;
  TfmMain& window = linked.start();
  const HWND frame = window.handle();

  EXPECT_EQ(windowText(frame), L"Tivolan");
  RECT client;
  GetClientRect(frame, &client);
  EXPECT_EQ(client.right, 441);
  EXPECT_EQ(client.bottom, 365);
  // The frame's abilities are read from its style bits. WS_THICKFRAME is the sizing border, so its
  // absence is what fixes the size, while the system menu and both boxes must still be there.
  const auto style = static_cast<DWORD>(GetWindowLongPtrW(frame, GWL_STYLE));
  EXPECT_EQ(style & WS_THICKFRAME, 0u) << "the user can resize the window";
  EXPECT_NE(style & WS_SYSMENU, 0u);
  EXPECT_NE(style & WS_MINIMIZEBOX, 0u);
  EXPECT_NE(style & WS_MAXIMIZEBOX, 0u);
}

// The window's icon of the given kind (GCLP_HICON, GCLP_HICONSM) drawn at size x size pixels
// over magenta, which shows through wherever the icon is transparent; the pixels as 0xRRGGBB, row
// by row.
std::vector<COLORREF> drawnIcon(HWND window, int kind, int size) {
  // The icon comes from the window class, so one set on the window itself with WM_SETICON would
  // not be seen here. The class keeps the handle; it must not be destroyed.
  const auto icon = reinterpret_cast<HICON>(GetClassLongPtrW(window, kind));
  BITMAPINFO format{};
  format.bmiHeader.biSize = sizeof(format.bmiHeader);
  format.bmiHeader.biWidth = size;
  format.bmiHeader.biHeight = -size;  // top row first
  format.bmiHeader.biPlanes = 1;
  format.bmiHeader.biBitCount = 32;
  format.bmiHeader.biCompression = BI_RGB;
  void* bits = nullptr;
  const HDC dc = CreateCompatibleDC(nullptr);
  const HBITMAP canvas = CreateDIBSection(dc, &format, DIB_RGB_COLORS, &bits, nullptr, 0);
  const HGDIOBJ previous = SelectObject(dc, canvas);
  const HBRUSH magenta = CreateSolidBrush(RGB(255, 0, 255));
  const RECT all{0, 0, size, size};
  FillRect(dc, &all, magenta);
  DrawIconEx(dc, 0, 0, icon, size, size, 0, nullptr, DI_NORMAL);
  // GDI may batch drawing calls. Without the flush, reading the bitmap's memory directly could
  // miss the fill or the icon.
  GdiFlush();
  const auto* pixels = static_cast<const std::uint32_t*>(bits);
  // At 32 bits per pixel the rows have no padding, so size * size values lie in one run. They are
  // copied because the memory goes away with the bitmap below.
  std::vector<COLORREF> drawn(pixels, pixels + size * size);
  for (COLORREF& pixel : drawn) {
    // The top byte is no part of the colour and may hold alpha after DrawIconEx; cleared, it
    // cannot upset the exact comparisons. Red stays in the high byte, the reverse of a real
    // COLORREF.
    pixel &= 0xFFFFFFu;
  }
  // A bitmap still selected into a device context cannot be deleted, so the former one goes back
  // first.
  SelectObject(dc, previous);
  DeleteObject(magenta);
  DeleteObject(canvas);
  DeleteDC(dc);
  return drawn;
}

TEST(Win32WindowDesign, ShowsTheProgramIconInItsTitleBarAndTaskbar) {
  LinkedWindow linked;
  TfmMain& window = linked.start();
  const HWND frame = window.handle();
  const auto generic = LoadIconW(nullptr, IDI_APPLICATION);

  for (const auto& [kind, size] : {std::pair{GCLP_HICON, 32}, std::pair{GCLP_HICONSM, 16}}) {
    SCOPED_TRACE(size);
    const auto icon = reinterpret_cast<HICON>(GetClassLongPtrW(frame, kind));
    ASSERT_NE(icon, nullptr);
    EXPECT_NE(icon, generic) << "Windows' generic program icon";
    // The icon's panel face: its rounded corners let the background through, its frame and face
    // are the icon's two blues, and the sine and the square are drawn in green and yellow.
    const std::vector<COLORREF> drawn = drawnIcon(frame, kind, size);
    constexpr COLORREF Background = 0xFF00FF;
    constexpr COLORREF Face = 0x122438;
    EXPECT_EQ(drawn.front(), Background) << "the top left corner";
    EXPECT_EQ(drawn.back(), Background) << "the bottom right corner";
    std::size_t face = 0;
    std::size_t green = 0;
    std::size_t yellow = 0;
    for (const COLORREF pixel : drawn) {
      // The parts are taken by shifts, as GetRValue would return blue from this 0xRRGGBB layout.
      const int red = static_cast<int>(pixel >> 16);
      const int greenPart = static_cast<int>((pixel >> 8) & 0xFF);
      const int blue = static_cast<int>(pixel & 0xFF);
      // The face must match exactly, while the two curves are matched by ranges that also take in
      // blended edge pixels. The face's green part is 0x24 = 36, far below 150, and magenta has
      // too much blue for either range, so neither is mistaken for a curve.
      face += pixel == Face ? 1 : 0;
      green += greenPart > 150 && red < 120 && blue < 120 ? 1 : 0;
      yellow += red > 150 && greenPart > 120 && blue < 100 ? 1 : 0;
    }
    // More than a quarter of the pixels: over 256 of 1024 at size 32, over 64 of 256 at size 16.
    EXPECT_GT(face, drawn.size() / 4) << "the panel face";
    EXPECT_GT(green, 0u) << "the sine";
    EXPECT_GT(yellow, 0u) << "the square wave";
  }
}

TEST(Win32WindowDesign, PlacesEachControlWithItsTextAndFont) {
  LinkedWindow linked;
  TfmMain& w = linked.start();
  const auto& g1 = w.generators[0];
  const auto& g2 = w.generators[1];
  const struct {
    const char* name;
    HWND control;
    std::string place;
    std::wstring text;
    std::string font;  // empty: the system's own
  } cases[] = {
      {"Panel1", w.Panel1, "0,0 441x41", L"", ""},
      {"lblDeviceState", w.lblDeviceState, "223,8 209x25", L"Générateur audio Tivolan non détecté",
       "Tahoma -11"},
      {"Panel2", g1.panel, "8,47 209x290", L"", ""},
      {"Panel3", g2.panel, "223,47 209x290", L"", ""},
      {"Label2", g1.title, "16,8 177x25", L"Générateur 1", "Tahoma -13 bold"},
      {"Label3", g2.title, "16,8 177x25", L"Générateur 2", "Tahoma -13 bold"},
      {"cbGenEnabled1", g1.enabled, "16,32 121x17", L"Générateur actif", "Tahoma -11"},
      {"rbWfSinus1", g1.sine, "16,64 50x17", L"Sinus", "Tahoma -11"},
      {"rbWfTriangle1", g1.triangle, "72,64 65x17", L"Triangle", "Tahoma -11"},
      {"rbWfSquare1", g1.square, "143,64 50x17", L"Carré", "Tahoma -11"},
      {"seFreq1", g1.freq->handle(), "16,108 177x39", L"", ""},
      {"sePhase1", g1.phase->handle(), "16,172 177x39", L"", ""},
      {"seAmplitude1", g1.amplitude->handle(), "16,236 177x39", L"", ""},
      {"cbGenEnabled2", g2.enabled, "16,32 121x17", L"Générateur actif", "Tahoma -11"},
      {"rbWfSquare2", g2.square, "143,64 50x17", L"Carré", "Tahoma -11"},
      {"seAmplitude2", g2.amplitude->handle(), "16,236 177x39", L"", ""},
      {"freq1's edit", g1.freq->editHandle(), "", L"1000.0", "Courier New -27 bold"},
      {"phase1's edit", g1.phase->editHandle(), "", L"0.0", "Courier New -27 bold"},
      {"phase2's edit", g2.phase->editHandle(), "", L"180.0", "Courier New -27 bold"},
      {"amplitude2's edit", g2.amplitude->editHandle(), "", L"-12.0", "Courier New -27 bold"},
      {"freq1's caption", g1.freq->captionHandle(), "", L"Fréquence (Hz)", "Tahoma -11"},
      {"phase2's caption", g2.phase->captionHandle(), "", L"Phase (degrés)", "Tahoma -11"},
      {"amplitude1's caption", g1.amplitude->captionHandle(), "", L"Amplitude (dBu)", "Tahoma -11"},
      {"sbMain", w.sbMain, "0,346 441x19", L"", ""},
  };
  // An empty place, text or font leaves that property unchecked. Places are relative to the direct
  // parent, which is why both generators' controls share the same coordinates.
  for (const auto& row : cases) {
    SCOPED_TRACE(row.name);
    if (!row.place.empty()) {
      EXPECT_EQ(placeIn(row.control), row.place);
    }
    if (!row.text.empty()) {
      // The table writes numbers with a dot; where the user's separator is a comma, 1000.0 is
      // expected as 1000,0.
      EXPECT_EQ(windowText(row.control), withUserSeparator(row.text));
    }
    if (!row.font.empty()) {
      EXPECT_EQ(fontOf(row.control), row.font);
    }
  }
  EXPECT_TRUE(w.Checked({1, Role::Enabled}));
  EXPECT_TRUE(w.Checked({2, Role::Sine}));
  EXPECT_FALSE(w.Checked({2, Role::Triangle}));
}

TEST(Win32WindowDesign, HasThreeMenuEntriesWithoutSubEntriesAndTwoStatusPanels) {
  LinkedWindow linked;
  TfmMain& window = linked.start();
  const HMENU menu = GetMenu(window.handle());
  ASSERT_EQ(GetMenuItemCount(menu), 3);
  const std::array<std::wstring, 3> entries = {L"Fichier", L"Séquence", L"Aide"};
  for (int i = 0; i < 3; ++i) {
    std::array<wchar_t, 32> text{};
    // MF_BYPOSITION makes i an index; without it, i would be looked up as a command identifier.
    GetMenuStringW(menu, static_cast<UINT>(i), text.data(), static_cast<int>(text.size()),
                   MF_BYPOSITION);
    EXPECT_EQ(std::wstring(text.data()), entries[static_cast<std::size_t>(i)]);
    EXPECT_EQ(GetSubMenu(menu, i), nullptr);
  }
  // Choosing one does nothing: no report, no status text, the window stays.
  SendMessageW(window.handle(), WM_COMMAND, MAKEWPARAM(GetMenuItemID(menu, 0), 0), 0);
  EXPECT_TRUE(IsWindow(window.handle()));

  // Four slots for two expected panels: the message returns the number of parts, and the spare
  // room keeps a larger number from being cut to the array's size.
  std::array<int, 4> rightEdges{};
  ASSERT_EQ(SendMessageW(window.sbMain, SB_GETPARTS, rightEdges.size(),
                         reinterpret_cast<LPARAM>(rightEdges.data())),
            2);
  EXPECT_EQ(rightEdges[0], 50);
  EXPECT_EQ(rightEdges[1], -1) << "the last panel stretches to the right edge";
}

TEST(Win32WindowDesign, TabGoesThroughEachPanelCheckBoxFieldsThenWaveforms) {
  LinkedWindow linked;
  const DeviceId generator = linked.plugBeforeStart();
  TfmMain& w = linked.start();
  ASSERT_TRUE(pumpUntil([&] { return linked.isBound(generator); }));
  // The expected order is built first, since the wait below polls these same handles.
  std::vector<HWND> expected;
  for (const auto& g : w.generators) {
    for (const HWND control : {g.enabled, g.freq->editHandle(), g.phase->editHandle(),
                               g.amplitude->editHandle(), g.sine, g.triangle, g.square}) {
      expected.push_back(control);
    }
  }
  // Disabled controls take no focus: the generator's first report turns them on, which may come
  // after the binding on a busy machine.
  ASSERT_TRUE(pumpUntil([&] {
    return std::all_of(expected.begin(), expected.end(),
                       [](HWND control) { return IsWindowEnabled(control) != FALSE; });
  }));

  std::vector<HWND> order;
  // Starting from the last control makes the first step wrap round to the first one. Fourteen
  // steps then make one full round, and an extra or absent tab stop shifts the handles after it
  // and fails the comparison.
  HWND at = expected.back();
  for (std::size_t i = 0; i < expected.size(); ++i) {
    // The dialog manager's own search is asked, which passes over disabled and hidden controls and
    // those without WS_TABSTOP. FALSE searches forward.
    at = GetNextDlgTabItem(w.handle(), at, FALSE);
    order.push_back(at);
  }
  EXPECT_EQ(order, expected);
}

}  // namespace
