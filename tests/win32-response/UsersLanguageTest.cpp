// The window in the user's language, as the program opens it (its texts from the user's UI
// language and decimal sign): French where Wine takes a French locale from the environment
// (win32-response.french runs these so), English otherwise; captions, status and read-out.
#include <gtest/gtest.h>

#include <windows.h>
// commctrl.h needs windows.h before it.
#include <commctrl.h>

#include <cstdio>
#include <string>

#include "tests/win32-response/WindowUnderTest.h"
#include "win32-response/WideUtf8.h"

namespace {

// The language the environment gives the process, as the C library reads it: LC_ALL, then
// LC_MESSAGES, then LANG.
std::string environmentLanguage() {
  for (const char* name : {"LC_ALL", "LC_MESSAGES", "LANG"}) {
    char value[64] = {};
    const DWORD length = GetEnvironmentVariableA(name, value, sizeof value);
    if (length > 0 && length < sizeof value) {
      return value;
    }
  }
  return "C";
}

bool environmentIsFrench() {
  return environmentLanguage().rfind("fr", 0) == 0;
}

TEST(UsersLanguage, TheEnvironmentsLanguageChoosesTheTexts) {
  std::printf("environment language %s, user UI language %04x\n", environmentLanguage().c_str(),
              GetUserDefaultUILanguage());
  EXPECT_EQ(userWindowLanguage(),
            environmentIsFrench() ? WindowLanguage::French : WindowLanguage::English);
  const WindowTexts texts = WindowTexts::forUser();
  EXPECT_EQ(texts.language(), userWindowLanguage());
  if (environmentIsFrench()) {
    EXPECT_EQ(texts.decimal(), L",");
  } else if (const std::string language = environmentLanguage();
             language.rfind("en", 0) == 0 || language.rfind("C", 0) == 0 || language == "POSIX") {
    EXPECT_EQ(texts.decimal(), L".");
  }
}

TEST(UsersLanguage, CaptionsStatusAndReadOutSpeakIt) {
  const bool french = environmentIsFrench();
  const auto say = [french](const wchar_t* english, const wchar_t* inFrench) {
    return std::wstring(french ? inFrench : english);
  };
  WindowUnderTest bench;
  ResponseWindow& window = bench.window();
  EXPECT_EQ(windowText(window.handle()),
            say(L"Tivolan frequency response", L"Tivolan \u2014 r\u00e9ponse en fr\u00e9quence"));
  EXPECT_EQ(windowText(window.controls().start), say(L"Start", L"D\u00e9marrer"));
  EXPECT_EQ(windowText(window.controls().exportCsv),
            say(L"Export CSV\u2026", L"Exporter en CSV\u2026"));
  EXPECT_EQ(windowText(window.controls().logarithmic),
            say(L"Logarithmic steps", L"Points en \u00e9chelle logarithmique"));
  wchar_t tab[64] = {};
  TCITEMW item{};
  item.mask = TCIF_TEXT;
  item.pszText = tab;
  item.cchTextMax = 64;
  SendMessageW(window.controls().views, TCM_GETITEMW, 1, reinterpret_cast<LPARAM>(&item));
  EXPECT_EQ(std::wstring(tab), say(L"Distortion", L"Distorsion"));

  // Fields are named by their labels, in the window's language.
  bench.type(say(L"From", L"De"), L"100");
  bench.type(say(L"To", L"\u00c0"), L"1000");
  bench.type(say(L"Steps", L"Points"), L"2");
  bench.type(say(L"Settling time", L"Temps de stabilisation"), L"20");
  bench.type(say(L"Capture device", L"P\u00e9riph\u00e9rique de capture"), L"bench");
  bench.click(say(L"Start", L"D\u00e9marrer"));
  ASSERT_TRUE(pumpWithin(MeasurementPatience, [&] {
    return IsWindowEnabled(window.controls().start) != FALSE;
  })) << narrow(window.statusText());
  EXPECT_EQ(window.statusText(), say(L"Measured 2 steps.", L"2 points mesur\u00e9s."));
  EXPECT_EQ(windowText(window.controls().generator)
                .rfind(say(L"Generator on ", L"G\u00e9n\u00e9rateur sur "), 0),
            0u)
      << narrow(windowText(window.controls().generator));

  const std::vector<ResponsePoint> points = window.plot().points();
  ASSERT_EQ(points.size(), 2u);
  RECT plot;
  GetClientRect(window.plot().handle(), &plot);
  const int last = columnOf(points, points.back().frequencyHz, plot.right);
  SendMessageW(window.plot().handle(), WM_MOUSEMOVE, 0, MAKELPARAM(last, plot.bottom / 2));
  const std::wstring readout = windowText(window.controls().readout);
  std::printf("read-out: %s\n", win32::Utf8FromWide(readout).c_str());
  // The last step's frequency as the DDS makes it, with the locale's decimal sign.
  char digits[32];
  std::snprintf(digits, sizeof digits, "%.3f", points.back().frequencyHz);
  std::wstring frequency = win32::WideFromUtf8(digits);
  frequency.replace(frequency.find(L'.'), 1, french ? L"," : L".");
  frequency += L" Hz";
  EXPECT_EQ(readout.rfind(say(L"Step 2: ", L"Point 2 : ") + frequency + L", gain ", 0), 0u)
      << narrow(readout);
  EXPECT_NE(readout.find(say(L", level ", L", niveau ")), std::wstring::npos) << narrow(readout);
}

}  // namespace
