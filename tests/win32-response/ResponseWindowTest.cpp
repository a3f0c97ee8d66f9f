/*
 * Drives the frequency-response window as a user would and checks its status text, its read-out,
 * the pixels it draws and the files it exports. The tests type into controls found by name, click,
 * then pump messages until a condition holds, mostly Start being enabled again, before they read
 * the measured points. Curves are checked on a copy of the screen: columnOf gives a step's column
 * and Picture::topmost looks for the curve's colour there. The common file dialog is answered from
 * a second thread, because it keeps the window's own thread busy.
 */
#include <gtest/gtest.h>

#include <windows.h>
// commctrl.h needs windows.h before it.
#include <commctrl.h>

#include <atomic>
#include <cmath>
#include <fstream>
#include <iterator>
#include <numbers>
#include <sstream>
#include <thread>

#include "plot/BodePlot.h"
#include "plot/DistortionPlot.h"
#include "plot/ImpedancePlot.h"
#include "tests/win32-response/WindowUnderTest.h"
#include "win32-response/WideUtf8.h"

namespace {

// Pixels are compared with these colours exactly, so a shade blended at a line's edge does not
// count. The gain colour is also the stroke #1f5fbf looked for in the exported SVG.
constexpr COLORREF GainColour = RGB(0x1f, 0x5f, 0xbf);
constexpr COLORREF PhaseColour = RGB(0xc0, 0x3a, 0x2b);
constexpr COLORREF InkColour = RGB(0x20, 0x20, 0x20);
constexpr COLORREF ThdColour = RGB(0x00, 0x00, 0x00);

// What the screen shows of a window's client area, read back through its device context.
struct Picture {
  int width = 0;
  int height = 0;
  // Row by row from the top, each from left to right: in a picture 100 wide, the pixel at x 3, y 2
  // has index 203.
  std::vector<COLORREF> pixels;
  // Does not check its arguments: x must be below width and y below height.
  COLORREF at(int x, int y) const {
    return pixels[static_cast<std::size_t>(y) * static_cast<std::size_t>(width) +
                  static_cast<std::size_t>(x)];
  }
  // Counts in the rows from top up to but not including bottom; a negative bottom stands for the
  // picture's height.
  int count(COLORREF colour, int top = 0, int bottom = -1) const {
    int n = 0;
    for (int y = top; y < (bottom < 0 ? height : bottom); ++y) {
      for (int x = 0; x < width; ++x) {
        n += at(x, y) == colour ? 1 : 0;
      }
    }
    return n;
  }
  // The topmost row of the colour in the columns x - 2 to x + 2 between top and bottom; -1: none.
  int topmost(COLORREF colour, int x, int top, int bottom) const {
    // Going row by row makes the first hit the topmost one. The two columns on either side allow
    // for rounding between a computed column and the drawn line, and are clamped at the picture's
    // edges; bottom is not clamped, so it must not exceed the height.
    for (int y = top; y < bottom; ++y) {
      for (int column = std::max(0, x - 2); column <= std::min(width - 1, x + 2); ++column) {
        if (at(column, y) == colour) {
          return y;
        }
      }
    }
    return -1;
  }
};

// Repaints the window and its children at once, then copies its client area into a bitmap whose
// memory can be read directly. The window has to be visible, since a hidden one has nothing on the
// screen to copy.
Picture pictureOf(HWND window) {
  RedrawWindow(window, nullptr, nullptr, RDW_INVALIDATE | RDW_UPDATENOW | RDW_ALLCHILDREN);
  processPendingMessages();
  RECT client;
  GetClientRect(window, &client);
  Picture picture;
  // A client rectangle starts at 0, 0, so its right and bottom are the width and height.
  picture.width = client.right;
  picture.height = client.bottom;
  BITMAPINFO info{};
  info.bmiHeader.biSize = sizeof(info.bmiHeader);
  info.bmiHeader.biWidth = picture.width;
  // A negative height puts the top row first in memory, the order Picture expects; a positive one
  // would turn the picture upside down.
  info.bmiHeader.biHeight = -picture.height;
  info.bmiHeader.biPlanes = 1;
  // At 32 bits a pixel the rows need no padding, so pixel i starts at byte i * 4.
  info.bmiHeader.biBitCount = 32;
  info.bmiHeader.biCompression = BI_RGB;
  void* bits = nullptr;
  const HDC screen = GetDC(window);
  const HBITMAP copy = CreateDIBSection(screen, &info, DIB_RGB_COLORS, &bits, nullptr, 0);
  const HDC memory = CreateCompatibleDC(screen);
  const HGDIOBJ before = SelectObject(memory, copy);
  BitBlt(memory, 0, 0, picture.width, picture.height, screen, 0, 0, SRCCOPY);
  // GDI may hold drawing calls back in a batch. The copy must be finished before the bitmap's
  // memory is read without GDI's help.
  GdiFlush();
  const auto* bgrx = static_cast<const std::uint8_t*>(bits);
  for (int i = 0; i < picture.width * picture.height; ++i) {
    // The bytes of a pixel lie in the order blue, green, red, unused, while RGB takes red first.
    picture.pixels.push_back(RGB(bgrx[i * 4 + 2], bgrx[i * 4 + 1], bgrx[i * 4]));
  }
  // The bitmap has to leave the device context before it can be deleted, and its memory goes with
  // it, so the pixels are taken out beforehand.
  SelectObject(memory, before);
  DeleteDC(memory);
  DeleteObject(copy);
  ReleaseDC(window, screen);
  return picture;
}

std::string fileText(const std::wstring& path) {
  // Binary mode keeps the bytes of a PNG and the line ends of a text as they were written. A file
  // that cannot be opened reads as an empty string, which the searches and size checks then catch.
  std::ifstream file(std::string(path.begin(), path.end()), std::ios::binary);
  return {std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>()};
}

std::wstring tempPath(const wchar_t* name) {
  wchar_t folder[MAX_PATH];
  // The folder comes back with a backslash at its end, so the name can follow directly.
  GetTempPathW(MAX_PATH, folder);
  return std::wstring(folder) + name;
}

// Reads four bytes, the most significant first, as PNG stores its numbers: 00 00 02 58 gives 600.
// The caller makes sure that four bytes are there.
std::uint32_t bigEndian(const std::string& bytes, std::size_t at) {
  std::uint32_t value = 0;
  for (std::size_t i = 0; i < 4; ++i) {
    // Without the cast a byte of 0x80 or more could widen as a negative char and set all the
    // higher bits.
    value = (value << 8) | static_cast<std::uint8_t>(bytes[at + i]);
  }
  return value;
}

// Answers the common file dialog titled so, from a thread of its own while the window's thread
// runs the dialog: types the file's name into it and presses its Save button.
class SaveDialogAnswer {
 public:
  // The thread starts with the object, so it has to be created before the click that opens the
  // dialog. It looks for the dialog every 50 ms and, if none turns up within Watchdog, ends with
  // answered() still false.
  SaveDialogAnswer(std::wstring title, std::wstring path)
      : thread_([this, title = std::move(title), path = std::move(path)] {
          const auto giveUp = std::chrono::steady_clock::now() + Watchdog;
          while (std::chrono::steady_clock::now() < giveUp) {
            // #32770 is the window class of dialogs in Windows; the title picks out the right one.
            const HWND dialog = FindWindowW(L"#32770", title.c_str());
            if (dialog != nullptr && IsWindowVisible(dialog)) {
              // The name field: a combo box's edit (cmb13) or an edit (edt1).
              HWND name = GetDlgItem(dialog, 0x47c);
              if (name != nullptr) {
                // A combo box keeps its text in an edit inside it, so that one gets the name when
                // it is found.
                if (const HWND edit = FindWindowExW(name, nullptr, L"Edit", nullptr)) {
                  name = edit;
                }
              } else {
                name = GetDlgItem(dialog, 0x480);
              }
              if (name != nullptr) {
                // SendMessageW returns after the dialog's thread has handled the message, so the
                // name is in the field before the button is pressed.
                SendMessageW(name, WM_SETTEXT, 0, reinterpret_cast<LPARAM>(path.c_str()));
                SendMessageW(GetDlgItem(dialog, IDOK), BM_CLICK, 0, 0);
                // Set after the click has been handled, not merely sent.
                answered_ = true;
                return;
              }
            }
            Sleep(50);
          }
        }) {}
  // Waits for the thread, which uses this object's members and so must end before they do. With no
  // dialog to answer, that wait lasts up to Watchdog.
  ~SaveDialogAnswer() { thread_.join(); }
  bool answered() const { return answered_; }

 private:
  // Declared before thread_, because members are initialised in this order and the thread writes
  // the flag. It is atomic since the window's thread reads it meanwhile.
  std::atomic<bool> answered_{false};
  std::thread thread_;
};

class ResponseWindowTest : public ::testing::Test {
 protected:
  WindowUnderTest bench_;
  // Has to follow bench_, which must exist before its window can be referred to.
  ResponseWindow& window_ = bench_.window();
};

TEST_F(ResponseWindowTest, StartMeasuresEveryStepIntoThePlotAndTheReadOutFollowsTheMouse) {
  const HWND plot = window_.plot().handle();
  const Picture empty = pictureOf(plot);
  // No pixel of this colour before the measurement: the ones found later come from the curve.
  EXPECT_EQ(empty.count(GainColour), 0);

  bench_.type(L"From", L"100");
  bench_.type(L"To", L"10000");
  bench_.type(L"Steps", L"5");
  bench_.type(L"Settling time", L"20");
  bench_.type(L"Capture device", L"bench");
  bench_.click(L"Start");
  // While a measurement runs, Stop is the button that can be pressed and the fields are locked.
  EXPECT_FALSE(bench_.enabled(L"Start"));
  EXPECT_TRUE(bench_.enabled(L"Stop"));
  EXPECT_FALSE(bench_.enabled(L"From"));
  // Start coming back marks the end of the run, whether it succeeded or failed; the status text,
  // printed on a timeout, tells where it stood.
  ASSERT_TRUE(pumpWithin(MeasurementPatience, [&] { return bench_.enabled(L"Start"); }))
      << narrow(window_.statusText());
  EXPECT_FALSE(bench_.enabled(L"Stop"));
  EXPECT_EQ(window_.statusText(), L"Measured 5 steps.");
  const std::vector<ResponsePoint> points = window_.plot().points();
  ASSERT_EQ(points.size(), 5u);
  for (const ResponsePoint& point : points) {
    SCOPED_TRACE(point.frequencyHz);
    // The expected values come from the bench's own low-pass: 20 log10 of its magnitude and its
    // angle in degrees. At the corner frequency of a first-order one that is -3.01 dB and -45
    // degrees.
    EXPECT_NEAR(*point.gainDb, 20 * std::log10(std::abs(lowPass(point.frequencyHz))), 0.05);
    EXPECT_NEAR(*point.phaseDeg, std::arg(lowPass(point.frequencyHz)) * 180 / std::numbers::pi,
                0.5);
  }
  // Put back as it was: the last report is the one from before.
  EXPECT_EQ(bench_.writes().back(), generatorReport(Before1, Before2));

  // The gain curve where each step's gain is: a gain pixel in each step's column of the upper
  // panel, lower on the screen as the low-pass takes more away.
  const Picture drawn = pictureOf(plot);
  // 330 is a height in the plot's own units, out of PlotHeight, scaled here to the window's
  // pixels.
  const int gainBottom = drawn.height * 330 / PlotHeight;
  std::vector<int> rows;
  for (const ResponsePoint& point : points) {
    const int column = columnOf(points, point.frequencyHz, drawn.width);
    rows.push_back(drawn.topmost(GainColour, column, 0, gainBottom));
    std::printf("gain at %.1f Hz (%.2f dB): column %d, row %d\n", point.frequencyHz, *point.gainDb,
                column, rows.back());
    EXPECT_GE(rows.back(), 0) << "no gain pixel at " << point.frequencyHz << " Hz";
  }
  // Rows count from the top, so a lower gain has a larger row. The next line compares steps 3 and
  // 5, at indexes 2 and 4.
  EXPECT_LT(rows.front(), rows.back());
  EXPECT_LT(rows[2], rows[4]);
  // Searched from gainBottom down, so in the part below the gain panel.
  EXPECT_GT(drawn.count(PhaseColour, gainBottom), 0);

  // The read-out under the mouse: at the last step's column, the last step (10 kHz).
  const int lastColumn = columnOf(points, points.back().frequencyHz, drawn.width);
  // SendMessageW runs the window's handler before it returns, so the read-out can be read straight
  // away.
  SendMessageW(plot, WM_MOUSEMOVE, 0, MAKELPARAM(lastColumn, drawn.height / 2));
  const std::wstring readout = windowText(window_.controls().readout);
  // rfind with position 0 can match only at the start, which makes it a test for a prefix. The
  // frequency is the step's synthesized one, 9999.983 Hz for the 10000 asked for.
  EXPECT_EQ(readout.rfind(L"Step 5: 9999.983 Hz, gain ", 0), 0u) << narrow(readout);
  const int firstColumn = columnOf(points, points.front().frequencyHz, drawn.width);
  SendMessageW(plot, WM_MOUSEMOVE, 0, MAKELPARAM(firstColumn, drawn.height / 2));
  EXPECT_EQ(windowText(window_.controls().readout).rfind(L"Step 1: ", 0), 0u)
      << narrow(windowText(window_.controls().readout));
}

std::wstring tabCaption(HWND tabs, int index) {
  // Starts out zeroed, so a tab that cannot be read gives an empty caption.
  wchar_t caption[64] = {};
  TCITEMW item{};
  item.mask = TCIF_TEXT;
  item.pszText = caption;
  item.cchTextMax = 64;
  SendMessageW(tabs, TCM_GETITEMW, static_cast<WPARAM>(index), reinterpret_cast<LPARAM>(&item));
  return caption;
}

// A click in the middle of the tab, as the mouse makes it.
void clickTab(HWND tabs, int index) {
  RECT tab{};
  // The rectangle is in the tab control's client coordinates, not the screen's.
  SendMessageW(tabs, TCM_GETITEMRECT, static_cast<WPARAM>(index), reinterpret_cast<LPARAM>(&tab));
  clickAt(tabs, (tab.left + tab.right) / 2, (tab.top + tab.bottom) / 2);
  processPendingMessages();
}

// The two views under their tabs, as the Qt window's: the distortion plot shows the device's THD
// at each step, the read-out follows the mouse there too, and the export draws the view shown.
TEST_F(ResponseWindowTest, TheDistortionTabShowsTheDevicesThdWithItsReadOutAndExportsIt) {
  // For a sine of amplitude 1, the square term makes a second harmonic of 0.02 / 2 = 0.01 and the
  // cubic term a third of 0.01 / 4 = 0.0025. The curve makes no others, hence the 2 of 8 harmonics
  // expected in the read-out.
  constexpr double A2 = 0.02;
  constexpr double A3 = 0.01;
  bench_.bend([](double x) { return x + A2 * x * x + A3 * x * x * x; });
  const HWND tabs = window_.controls().views;
  ASSERT_EQ(SendMessageW(tabs, TCM_GETITEMCOUNT, 0, 0), 2);
  EXPECT_EQ(tabCaption(tabs, 0), L"Gain and phase");
  EXPECT_EQ(tabCaption(tabs, 1), L"Distortion");
  const HWND bode = window_.plot().handle();
  const HWND distortion = window_.distortionPlot().handle();
  EXPECT_TRUE(IsWindowVisible(bode));
  EXPECT_FALSE(IsWindowVisible(distortion));

  ASSERT_TRUE(bench_.measure(L"100", L"2000", L"3")) << narrow(window_.statusText());
  const std::vector<ResponsePoint> points = window_.distortionPlot().points();
  ASSERT_EQ(points.size(), 3u);
  clickTab(tabs, 1);
  EXPECT_EQ(SendMessageW(tabs, TCM_GETCURSEL, 0, 0), 1);
  EXPECT_FALSE(IsWindowVisible(bode));
  ASSERT_TRUE(IsWindowVisible(distortion));

  // THD in each step's column, within the plot's frame (the legend's sample is right of it).
  const Picture drawn = pictureOf(distortion);
  // The frame begins 50 units below the plot's top and ends 60 above its bottom; both are scaled
  // to the window's height.
  const int top = drawn.height * 50 / PlotHeight;
  const int bottom = drawn.height * (PlotHeight - 60) / PlotHeight;
  for (const ResponsePoint& point : points) {
    // The frequency function passed here is the distortion plot's, so that the column is the one
    // this view uses and not the Bode plot's.
    const int column = columnOf(points, point.frequencyHz, drawn.width, &distortionPlotFrequencyAt);
    const int row = drawn.topmost(ThdColour, column, top, bottom);
    std::printf("THD at %.1f Hz (%.4f %%): column %d, row %d\n", point.frequencyHz,
                *point.distortion->device.thdPercent, column, row);
    EXPECT_GE(row, 0) << "no THD pixel at " << point.frequencyHz << " Hz";
  }

  const int lastColumn =
      columnOf(points, points.back().frequencyHz, drawn.width, &distortionPlotFrequencyAt);
  SendMessageW(distortion, WM_MOUSEMOVE, 0, MAKELPARAM(lastColumn, drawn.height / 2));
  const std::wstring readout = windowText(window_.controls().readout);
  EXPECT_EQ(readout.rfind(L"Step 3: ", 0), 0u) << narrow(readout);
  EXPECT_NE(readout.find(L"% (2 of 8 harmonics)"), std::wstring::npos) << narrow(readout);
  const int firstColumn =
      columnOf(points, points.front().frequencyHz, drawn.width, &distortionPlotFrequencyAt);
  SendMessageW(distortion, WM_MOUSEMOVE, 0, MAKELPARAM(firstColumn, drawn.height / 2));
  EXPECT_EQ(windowText(window_.controls().readout).rfind(L"Step 1: ", 0), 0u)
      << narrow(windowText(window_.controls().readout));

  // Uses EXPECT_TRUE, as an ASSERT returns without a value and cannot stand in a function that
  // returns a string.
  const auto exported = [&](const wchar_t* name) {
    const std::wstring svg = tempPath(name);
    EXPECT_TRUE(window_.exportSvg(svg));
    return fileText(svg);
  };
  const std::string distortionSvg = exported(L"tivolan-distortion-test.svg");
  // The title is looked for and the other view's title ruled out, so an export that drew both
  // views would fail as well.
  EXPECT_NE(distortionSvg.find(">Harmonic distortion<"), std::string::npos);
  EXPECT_EQ(distortionSvg.find(">Frequency response<"), std::string::npos);
  const std::wstring png = tempPath(L"tivolan-distortion-test.png");
  ASSERT_TRUE(window_.exportPng(png));
  // Kept in memory, because the export after the change of tab writes to the same path.
  const std::string distortionPng = fileText(png);

  clickTab(tabs, 0);
  EXPECT_TRUE(IsWindowVisible(bode));
  EXPECT_FALSE(IsWindowVisible(distortion));
  const std::string bodeSvg = exported(L"tivolan-bode-test.svg");
  EXPECT_NE(bodeSvg.find(">Frequency response<"), std::string::npos);
  EXPECT_EQ(bodeSvg.find(">Harmonic distortion<"), std::string::npos);
  ASSERT_TRUE(window_.exportPng(png));
  EXPECT_NE(fileText(png), distortionPng);
}

// A series resistor asks for the device's impedance: the bench's low-pass seen through 10 ohms is
// a capacitor, |Z| = R fc / f at -90 degrees. The impedance's tab draws it, its read-out gives it.
TEST_F(ResponseWindowTest, ASeriesResistorMeasuresTheImpedanceIntoItsTab) {
  constexpr double SeriesOhms = 10.0;
  // Zero is refused before anything reaches the generator, so the list of writes stays empty.
  bench_.type(L"Series resistor", L"0");
  bench_.click(L"Start");
  processPendingMessages();
  EXPECT_EQ(window_.statusText(), L"Series resistor: \"0\" is not between 1 and 1000000");
  EXPECT_TRUE(bench_.writes().empty());

  const HWND tabs = window_.controls().views;
  // The impedance's tab is not there until a measurement has taken one.
  EXPECT_EQ(SendMessageW(tabs, TCM_GETITEMCOUNT, 0, 0), 2);
  bench_.type(L"Series resistor", L"10");
  ASSERT_TRUE(bench_.measure(L"100", L"10000", L"3")) << narrow(window_.statusText());
  const std::vector<ResponsePoint> points = window_.impedancePlot().points();
  ASSERT_EQ(points.size(), 3u);
  for (const ResponsePoint& point : points) {
    SCOPED_TRACE(point.frequencyHz);
    // The impedance and both its parts may each be absent, and the lines below dereference them.
    ASSERT_TRUE(point.impedance && point.impedance->ohms && point.impedance->degrees);
    std::printf("|Z| at %.1f Hz: %.3f ohm at %.2f deg\n", point.frequencyHz, *point.impedance->ohms,
                *point.impedance->degrees);
    // The low-pass 1 / (1 + j f / fc) is Z / (R + Z), which gives Z = R fc / (j f). Its size at
    // 100 Hz is a hundred times that at 10 kHz, so the tolerance is a ratio, 2 %, and not a number
    // of ohms.
    EXPECT_NEAR(*point.impedance->ohms / (SeriesOhms * CornerHz / point.frequencyHz), 1.0, 0.02);
    EXPECT_NEAR(*point.impedance->degrees, -90.0, 1.0);
  }

  ASSERT_EQ(SendMessageW(tabs, TCM_GETITEMCOUNT, 0, 0), 3);
  EXPECT_EQ(tabCaption(tabs, 2), L"Impedance");
  const HWND impedance = window_.impedancePlot().handle();
  // The new tab is added without being brought to the front: the view shown stays the one it was.
  EXPECT_FALSE(IsWindowVisible(impedance));
  clickTab(tabs, 2);
  ASSERT_TRUE(IsWindowVisible(impedance));
  EXPECT_FALSE(IsWindowVisible(window_.plot().handle()));
  EXPECT_FALSE(IsWindowVisible(window_.distortionPlot().handle()));

  // |Z| in each step's column of the upper panel (its lowest on the panel's bottom edge, so the
  // search goes a little below it), lower on the screen as it falls.
  const Picture drawn = pictureOf(impedance);
  const int magnitudeBottom = drawn.height * 345 / PlotHeight;
  std::vector<int> rows;
  for (const ResponsePoint& point : points) {
    const int column = columnOf(points, point.frequencyHz, drawn.width, &impedancePlotFrequencyAt);
    rows.push_back(drawn.topmost(GainColour, column, 0, magnitudeBottom));
    EXPECT_GE(rows.back(), 0) << "no |Z| pixel at " << point.frequencyHz << " Hz";
  }
  EXPECT_LT(rows.front(), rows[1]);
  EXPECT_LT(rows[1], rows.back());

  const int firstColumn =
      columnOf(points, points.front().frequencyHz, drawn.width, &impedancePlotFrequencyAt);
  SendMessageW(impedance, WM_MOUSEMOVE, 0, MAKELPARAM(firstColumn, drawn.height / 2));
  char expected[64];
  // Made from the measured values themselves, so this checks the read-out's wording and rounding:
  // two decimals for the ohms, one for the degrees.
  std::snprintf(expected, sizeof expected, ", |Z| %.2f \u03a9 at %.1f\u00b0",
                *points.front().impedance->ohms, *points.front().impedance->degrees);
  const std::wstring readout = windowText(window_.controls().readout);
  EXPECT_EQ(readout.rfind(L"Step 1: ", 0), 0u) << narrow(readout);
  EXPECT_NE(readout.find(win32::WideFromUtf8(expected)), std::wstring::npos) << narrow(readout);

  const std::wstring svg = tempPath(L"tivolan-impedance-test.svg");
  ASSERT_TRUE(window_.exportSvg(svg));
  EXPECT_NE(fileText(svg).find(">Impedance<"), std::string::npos);

  // Without the resistor the next measurement takes no impedance: its tab goes, and the view
  // shown is the first.
  bench_.type(L"Series resistor", L"\b");  // the selection deleted: the field empty
  // The impedance's view is the one shown when this run starts, so taking its tab away also means
  // choosing another view.
  ASSERT_TRUE(bench_.measure(L"100", L"1000", L"2")) << narrow(window_.statusText());
  EXPECT_EQ(SendMessageW(tabs, TCM_GETITEMCOUNT, 0, 0), 2);
  EXPECT_FALSE(IsWindowVisible(impedance));
  EXPECT_TRUE(IsWindowVisible(window_.plot().handle()));
  EXPECT_FALSE(window_.plot().points().front().impedance.has_value());
}

TEST_F(ResponseWindowTest, ExportsWhatWasMeasuredAsCsvPngAndSvg) {
  ASSERT_TRUE(bench_.measure(L"200", L"5000", L"4")) << narrow(window_.statusText());
  ASSERT_EQ(window_.plot().points().size(), 4u);

  // Through the button and the common file dialog.
  const std::wstring csv = tempPath(L"tivolan-response-test.csv");
  // Takes away the file of an earlier run, so that what is read below was written by this one.
  DeleteFileW(csv.c_str());
  {
    // Created before the click so that its thread is already looking when the dialog opens; the
    // end of the block joins it.
    SaveDialogAnswer answer(L"Export CSV", csv);
    bench_.click(L"Export CSV\u2026");
    processPendingMessages();
    EXPECT_TRUE(pumpWithin(std::chrono::seconds(30), [&] { return answer.answered(); }));
  }
  processPendingMessages();
  EXPECT_EQ(window_.statusText(), L"Wrote " + csv);
  std::istringstream lines(fileText(csv));
  std::vector<std::string> rows;
  for (std::string line; std::getline(lines, line);) {
    rows.push_back(line);
  }
  // A header and four steps. An ASSERT, because the rows are indexed from here on.
  ASSERT_EQ(rows.size(), 5u);
  EXPECT_EQ(rows[0], "step,frequency_hz,reference_dbfs,dut_dbfs,gain_db,phase_deg,measured_hz");
  // Each step's number and synthesized frequency, 200 Hz to 5 kHz.
  for (std::size_t step = 1; step < rows.size(); ++step) {
    SCOPED_TRACE(rows[step]);
    std::istringstream fields(rows[step]);
    std::string number;
    std::string hz;
    std::getline(fields, number, ',');
    std::getline(fields, hz, ',');
    EXPECT_EQ(number, std::to_string(step));
    EXPECT_NEAR(std::stod(hz), window_.plot().points()[step - 1].frequencyHz, 1e-6);
  }
  // Within 0.1 Hz and not equal, as the synthesized frequency can differ a little from the one
  // asked for.
  EXPECT_NEAR(window_.plot().points().front().frequencyHz, 200.0, 0.1);
  EXPECT_NEAR(window_.plot().points().back().frequencyHz, 5000.0, 0.1);

  const std::wstring png = tempPath(L"tivolan-response-test.png");
  ASSERT_TRUE(window_.exportPng(png));
  const std::string pngBytes = fileText(png);
  // A PNG begins with 8 bytes of signature, 4 of chunk length and the 4 letters IHDR; the width is
  // then at byte 16 and the height at 20, ending at 24.
  ASSERT_GT(pngBytes.size(), 24u);
  EXPECT_EQ(pngBytes.substr(0, 8), std::string("\x89PNG\r\n\x1a\n", 8));
  EXPECT_EQ(pngBytes.substr(12, 4), "IHDR");
  // The image has the plot's nominal size, whatever size the window has.
  EXPECT_EQ(bigEndian(pngBytes, 16), static_cast<std::uint32_t>(PlotWidth));
  EXPECT_EQ(bigEndian(pngBytes, 20), static_cast<std::uint32_t>(PlotHeight));

  const std::wstring svg = tempPath(L"tivolan-response-test.svg");
  ASSERT_TRUE(window_.exportSvg(svg));
  const std::string svgText = fileText(svg);
  EXPECT_NE(svgText.find("<svg"), std::string::npos);
  EXPECT_NE(svgText.find("stroke=\"#1f5fbf\""), std::string::npos);  // the gain curve
  EXPECT_NE(svgText.find(">Gain (dB)<"), std::string::npos);

  // A folder that does not exist: said in the status bar.
  const std::wstring nowhere = tempPath(L"no-such-folder\\response.csv");
  EXPECT_FALSE(window_.exportCsv(nowhere));
  EXPECT_EQ(window_.statusText(), L"Cannot write " + nowhere);
}

TEST_F(ResponseWindowTest, StopEndsTheMeasurementAndKeepsWhatWasMeasured) {
  // Far more steps than the two waited for, so that the run is still going when Stop is pressed.
  bench_.type(L"Steps", L"200");
  bench_.type(L"Settling time", L"20");
  bench_.type(L"Capture device", L"bench");
  bench_.click(L"Start");
  ASSERT_TRUE(pumpWithin(MeasurementPatience, [&] { return window_.plot().points().size() >= 2; }))
      << narrow(window_.statusText());
  bench_.click(L"Stop");
  EXPECT_TRUE(bench_.enabled(L"Start"));
  EXPECT_FALSE(bench_.enabled(L"Stop"));
  EXPECT_EQ(window_.statusText().rfind(L"Stopped after step ", 0), 0u)
      << narrow(window_.statusText());
  const std::size_t kept = window_.plot().points().size();
  EXPECT_GE(kept, 2u);
  EXPECT_LT(kept, 200u);
  // Pumps messages for 300 ms to let a late step arrive, if there were one; the one-second limit
  // is only a backstop.
  const auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(300);
  pumpWithin(std::chrono::seconds(1), [&] { return std::chrono::steady_clock::now() > until; });
  EXPECT_EQ(window_.plot().points().size(), kept);
  // A stopped run puts the generator back too: the last report sent is the one from before.
  EXPECT_EQ(bench_.writes().back(), generatorReport(Before1, Before2));
}

TEST_F(ResponseWindowTest, AGeneratorUnpluggedMidRunEndsItAndKeepsWhatWasMeasured) {
  bench_.type(L"Steps", L"200");
  bench_.type(L"Settling time", L"20");
  bench_.type(L"Capture device", L"bench");
  bench_.click(L"Start");
  ASSERT_TRUE(pumpWithin(MeasurementPatience, [&] { return window_.plot().points().size() >= 2; }))
      << narrow(window_.statusText());
  bench_.unplug();
  // Unlike a click on Stop, the loss of the generator is noticed while messages are pumped, so the
  // end has to be waited for.
  ASSERT_TRUE(pumpWithin(MeasurementPatience, [&] { return bench_.enabled(L"Start"); }))
      << narrow(window_.statusText());
  EXPECT_EQ(window_.statusText().rfind(L"The generator was unplugged after step ", 0), 0u)
      << narrow(window_.statusText());
  EXPECT_EQ(windowText(window_.controls().generator), L"Generator unplugged");
  // The points measured before the loss stay in the plot.
  EXPECT_GE(window_.plot().points().size(), 2u);
  EXPECT_LT(window_.plot().points().size(), 200u);
}

// Without a report the other generator's settings are unknown: nothing is sent, and the window
// says why after its wait.
TEST(ResponseWindowWithoutReport, StartWaitsForTheGeneratorsReportThenSaysWhy) {
  // The false makes a bench whose generator sends no report.
  WindowUnderTest bench(false);
  bench.type(L"Capture device", L"bench");
  bench.click(L"Start");
  EXPECT_FALSE(bench.enabled(L"Start"));
  EXPECT_TRUE(bench.enabled(L"Stop"));
  ASSERT_TRUE(pumpWithin(MeasurementPatience, [&] { return bench.enabled(L"Start"); }));
  EXPECT_EQ(bench.window().statusText(),
            L"No report from the generator within 1000 ms: the other generator's settings are "
            L"unknown. Let it report (the panel's generator does when asked), then start again.");
  EXPECT_TRUE(bench.writes().empty());

  // Stop while it waits: it ends at once, in its own words.
  bench.click(L"Start");
  bench.click(L"Stop");
  EXPECT_TRUE(bench.enabled(L"Start"));
  EXPECT_EQ(bench.window().statusText(), L"Stopped before the first step.");
  EXPECT_TRUE(bench.writes().empty());
}

TEST_F(ResponseWindowTest, SaysWhyItCannotStart) {
  struct Case {
    const char* name;
    std::wstring field;
    std::wstring text;
    std::wstring status;
  };
  const Case cases[] = {
      {"a capture device that is not there", L"Capture device", L"hw:9",
       L"cannot open the capture device \"hw:9\": no such device"},
      {"a frequency above the capture's Nyquist", L"To", L"30000",
       L"To: \"30000\" is not between 1 and 23999"},
      {"too few steps", L"Steps", L"1", L"Steps: \"1\" is not between 2 and 1000"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // The window keeps its text from one case to the next, so all fields get good values first and
    // the case's bad one is typed over them last.
    bench_.type(L"From", L"20");
    bench_.type(L"To", L"20000");
    bench_.type(L"Steps", L"31");
    bench_.type(L"Capture device", L"bench");
    bench_.type(c.field, c.text);
    bench_.click(L"Start");
    ASSERT_TRUE(pumpWithin(MeasurementPatience, [&] { return bench_.enabled(L"Start"); }));
    EXPECT_EQ(window_.statusText(), c.status) << narrow(window_.statusText());
    // A refused start leaves no point in the plot and sends nothing to the generator.
    EXPECT_TRUE(window_.plot().points().empty());
    EXPECT_TRUE(bench_.writes().empty());
  }
}

// Enter in a field presses Start, through the dialog keys the program's message loop gives the
// window.
TEST_F(ResponseWindowTest, EnterInAFieldStartsTheMeasurement) {
  bench_.type(L"Steps", L"3");
  bench_.type(L"Settling time", L"20");
  bench_.type(L"Capture device", L"bench");
  const auto pressEnter = [&](HWND field) {
    SetFocus(field);
    // The message is built by hand and given to IsDialogMessageW, which turns Enter into a press
    // of the default button and returns nonzero when it has handled the message. The 1 is the
    // key's repeat count.
    MSG enter{field, WM_KEYDOWN, VK_RETURN, 1, 0, {}};
    EXPECT_TRUE(IsDialogMessageW(window_.handle(), &enter));
  };
  pressEnter(bench_.control(L"Steps"));
  EXPECT_FALSE(bench_.enabled(L"Start"));
  EXPECT_TRUE(bench_.enabled(L"Stop"));
  ASSERT_TRUE(pumpWithin(MeasurementPatience, [&] { return bench_.enabled(L"Start"); }))
      << narrow(window_.statusText());
  EXPECT_EQ(window_.statusText(), L"Measured 3 steps.");
  EXPECT_EQ(window_.plot().points().size(), 3u);
}

TEST_F(ResponseWindowTest, EveryControlHasAName) {
  for (const wchar_t* name :
       {L"Generator", L"From", L"To", L"Steps", L"Logarithmic steps", L"Settling time",
        L"Capture device", L"Reference input", L"Put the generator back afterwards", L"Start",
        L"Stop", L"Export CSV\u2026", L"Export PNG\u2026", L"Export SVG\u2026"}) {
    SCOPED_TRACE(narrow(name));
    const HWND control = bench_.control(name);
    ASSERT_NE(control, nullptr);
    // WS_TABSTOP lets the Tab key reach the control, so it can be used without a mouse.
    EXPECT_NE(GetWindowLongW(control, GWL_STYLE) & WS_TABSTOP, 0);
  }
  // Fields have no caption of their own, so these check that a name leads to the right control and
  // not to a neighbour.
  EXPECT_EQ(bench_.control(L"Generator"), window_.controls().gen);
  EXPECT_EQ(bench_.control(L"Settling time"), window_.controls().settle);
  EXPECT_EQ(bench_.control(L"Reference input"), window_.controls().reference);
  EXPECT_EQ(windowText(window_.handle()), L"Tivolan frequency response");
}

// At 144 DPI (150 %) the window lays itself out, sets its fonts and draws its plot half as large
// again as at 96, as a move to such a monitor tells it with WM_DPICHANGED.
TEST_F(ResponseWindowTest, AtAMonitorOf144DpiItLaysOutAndDrawsAtOneAndAHalfTimes) {
  // lfHeight is negative when it gives the height of the characters without the leading, so its
  // size alone is compared.
  const auto fontHeight = [&] {
    LOGFONTW font{};
    GetObjectW(reinterpret_cast<HFONT>(SendMessageW(window_.controls().from, WM_GETFONT, 0, 0)),
               sizeof(font), &font);
    return std::abs(font.lfHeight);
  };
  const auto sizeOf = [](HWND control) {
    RECT rect;
    GetWindowRect(control, &rect);
    return SIZE{rect.right - rect.left, rect.bottom - rect.top};
  };
  // The frame's top line in the plot's right part, away from the title.
  const auto frameTop = [&](const Picture& picture) {
    return picture.topmost(InkColour, picture.width * 3 / 4, 0, picture.height / 2);
  };
  const UINT dpi = window_.dpi();
  // All the ratios below start from 96 DPI; at another setting 144 would not be one and a half
  // times as much.
  ASSERT_EQ(dpi, USER_DEFAULT_SCREEN_DPI) << "the display is not at 96 DPI";
  // Small enough that half as large again still fits the screen, which bounds a window's size.
  const auto frameFor = [&](int clientWidth, int clientHeight) {
    RECT frame;
    RECT client;
    GetWindowRect(window_.handle(), &frame);
    GetClientRect(window_.handle(), &client);
    return RECT{frame.left, frame.top,
                frame.left + clientWidth + (frame.right - frame.left) - client.right,
                frame.top + clientHeight + (frame.bottom - frame.top) - client.bottom};
  };
  constexpr int Width96 = 640;
  constexpr int Height96 = 470;
  const RECT small = frameFor(Width96, Height96);
  SetWindowPos(window_.handle(), nullptr, small.left, small.top, small.right - small.left,
               small.bottom - small.top, SWP_NOZORDER);
  processPendingMessages();
  const int font96 = fontHeight();
  const SIZE from96 = sizeOf(window_.controls().from);
  const SIZE start96 = sizeOf(window_.controls().start);
  const Picture plot96 = pictureOf(window_.plot().handle());
  const int frame96 = frameTop(plot96);

  // Where Windows would put it: the client area half as large again.
  RECT suggested = frameFor(Width96 * 3 / 2, Height96 * 3 / 2);
  // The message carries the new DPI in both halves of wParam, horizontal and vertical, and the
  // suggested window rectangle in lParam.
  SendMessageW(window_.handle(), WM_DPICHANGED, MAKEWPARAM(144, 144),
               reinterpret_cast<LPARAM>(&suggested));
  processPendingMessages();
  EXPECT_EQ(window_.dpi(), 144u);
  const int font144 = fontHeight();
  const SIZE from144 = sizeOf(window_.controls().from);
  const SIZE start144 = sizeOf(window_.controls().start);
  const Picture plot144 = pictureOf(window_.plot().handle());
  const int frame144 = frameTop(plot144);
  std::printf(
      "font %d -> %d px, From %ldx%ld -> %ldx%ld, plot %dx%d -> %dx%d, frame top %d -> %d\n",
      font96, font144, from96.cx, from96.cy, from144.cx, from144.cy, plot96.width, plot96.height,
      plot144.width, plot144.height, frame96, frame144);

  // The ratio 3 to 2 checked in whole numbers, with no rounding allowed: 12 px has to become 18,
  // as 18 * 2 = 12 * 3.
  EXPECT_EQ(font144 * 2, font96 * 3);
  // Positions and sizes are whole pixels, so each may be off by a little from exactly one and a
  // half.
  EXPECT_NEAR(from144.cx, from96.cx * 1.5, 2);
  EXPECT_NEAR(from144.cy, from96.cy * 1.5, 2);
  EXPECT_NEAR(start144.cx, start96.cx * 1.5, 2);
  EXPECT_NEAR(plot144.width, plot96.width * 1.5, 3);
  EXPECT_NEAR(plot144.height, plot96.height * 1.5, 3);
  // topmost gives -1 when it finds no line, and a ratio to that would mean nothing.
  ASSERT_GT(frame96, 0);
  EXPECT_NEAR(frame144, frame96 * 1.5, 2);
  // The frame's top is 50 units down in a plot PlotHeight high, so it is also checked against the
  // plot's own height.
  EXPECT_NEAR(frame144, 50.0 * plot144.height / PlotHeight, 1);
}

}  // namespace

namespace {

// The manifest the program and these tests carry makes the process aware of each monitor's DPI:
// Windows then sends WM_DPICHANGED instead of scaling the window's pixels. (Windows 10 takes its
// PerMonitorV2; Wine 8 takes the older per-monitor entry beside it, so the awareness, not the
// version, is what both show.)
TEST(ResponseProgramManifest, TheProcessIsAwareOfEachMonitorsDpi) {
  using ContextCall = HANDLE(WINAPI*)();
  using AwarenessCall = int(WINAPI*)(HANDLE);
  // The two functions are looked up at run time, so on a system that lacks them the test fails
  // with a message instead of the program not loading.
  const HMODULE user32 = GetModuleHandleW(L"user32.dll");
  const auto threadContext = reinterpret_cast<ContextCall>(
      reinterpret_cast<void*>(GetProcAddress(user32, "GetThreadDpiAwarenessContext")));
  const auto awarenessOf = reinterpret_cast<AwarenessCall>(
      reinterpret_cast<void*>(GetProcAddress(user32, "GetAwarenessFromDpiAwarenessContext")));
  ASSERT_NE(threadContext, nullptr);
  ASSERT_NE(awarenessOf, nullptr);
  constexpr int PerMonitorAware = 2;  // DPI_AWARENESS_PER_MONITOR_AWARE
  // A thread that has set no DPI context of its own has the process's, so this thread's answer
  // holds for the process.
  EXPECT_EQ(awarenessOf(threadContext()), PerMonitorAware);
}

}  // namespace
