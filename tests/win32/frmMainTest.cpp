// The Win32 window over a simulated generator, driven as a user drives it: messages to its real
// controls. What it sends, what it shows, and that it shows what the generator reports without
// sending it back.
#include "win32/frmMain.h"

#include <gtest/gtest.h>

// clang-format off
#include <windows.h>
#include <commctrl.h>
// clang-format on

#include <atomic>
#include <chrono>
#include <cstdio>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include "panel/PanelTexts.h"
#include "tests/win32/LinkedWindow.h"
#include "tests/win32/ShownText.h"
#include "tests/win32/UserActions.h"
#include "win32/DecimalText.h"

namespace {

using panel::ControlId;
using panel::Role;

// The detection label's colour as the screen shows it, away from its text.
std::string labelPixel(TfmMain& window) {
  return colourText(pixelAt(window.lblDeviceState, 3, 3));
}

// Asks for the length first, which comes back in the low word of the answer. The buffer is one
// character longer because the control writes a closing null, and the final resize cuts that off
// so the result compares equal to a plain literal.
std::wstring statusText(TfmMain& window, int panel) {
  const auto length = LOWORD(SendMessageW(window.sbMain, SB_GETTEXTLENGTHW, panel, 0));
  std::wstring text(length + 1u, L'\0');
  SendMessageW(window.sbMain, SB_GETTEXTW, panel, reinterpret_cast<LPARAM>(text.data()));
  text.resize(length);
  return text;
}

// The states come in the order of allGeneratorControls(). The tests compare the whole list with
// GeneratorControlCount equal values, so one control left in the wrong state fails the test, and
// so does a missing one.
std::vector<bool> enabledStates(TfmMain& window) {
  std::vector<bool> states;
  for (const ControlId id : allGeneratorControls()) {
    states.push_back(IsWindowEnabled(window.controlHandle(id)) != FALSE);
  }
  return states;
}

// Red, green and blue as decimal text, the form in which labelPixel gives a colour.
const std::string Lime = "0,255,0";
const std::string Red = "255,0,0";

TEST(Win32Window, WithoutAGeneratorEveryControlIsOffAndTheLabelRed) {
  LinkedWindow linked;
  TfmMain& window = linked.start();

  EXPECT_EQ(windowText(window.lblDeviceState), L"Générateur audio Tivolan non détecté");
  EXPECT_EQ(labelPixel(window), Red);
  EXPECT_EQ(enabledStates(window), std::vector<bool>(panel::GeneratorControlCount, false));
}

TEST(Win32Window, FollowsTheGeneratorInAndOutWithTheLabelsColourAndTheControlsStates) {
  LinkedWindow linked;
  TfmMain& window = linked.start();
  ASSERT_EQ(labelPixel(window), Red);

  // The generator arrives after the window has started, so the window has to notice the change
  // itself; the red label asserted above shows that it began unbound.
  const DeviceId generator = linked.plug();

  EXPECT_EQ(windowText(window.lblDeviceState), L"Générateur audio Tivolan détecté");
  EXPECT_EQ(labelPixel(window), Lime);
  EXPECT_EQ(enabledStates(window), std::vector<bool>(panel::GeneratorControlCount, true));
  EXPECT_TRUE(linked.writesTo(generator).empty()) << "binding alone sent a report";

  linked.unplug(generator);

  EXPECT_EQ(windowText(window.lblDeviceState), L"Générateur audio Tivolan non détecté");
  EXPECT_EQ(labelPixel(window), Red);
  EXPECT_EQ(enabledStates(window), std::vector<bool>(panel::GeneratorControlCount, false));
}

TEST(Win32Window, EachKeyTypedIntoAFrequencySendsOneReport) {
  LinkedWindow linked;
  const DeviceId generator = linked.plugBeforeStart();
  TfmMain& window = linked.start();
  // Typing has to wait for the binding, since the reports are counted on this generator. The
  // assertion ends the test here if the binding never comes.
  ASSERT_TRUE(pumpUntil([&] { return linked.isBound(generator); }));
  // Generator 2's: the status bar shows generator 2's frequency word after every change.
  const HWND edit = window.field({2, Role::Freq}).editHandle();

  // The separator leaves the value at 440 and still counts as a key that sends, so five keys give
  // five reports although the frequency takes only four different values.
  const struct {
    wchar_t key;
    double freqHz;  // what the field says after the key
  } keys[] = {{L'4', 4.0}, {L'4', 44.0}, {L'0', 440.0}, {L'.', 440.0}, {L'5', 440.5}};
  std::vector<Report> expected;
  SetFocus(edit);
  // Selects the whole text, so that the first key replaces the old frequency. Without this the 4
  // would join the digits already there and the values in the table would not hold.
  SendMessageW(edit, EM_SETSEL, 0, -1);
  for (const auto& key : keys) {
    // The table's point stands for whatever separator the user's settings name, a comma for
    // instance; the field is expected to take that one.
    const wchar_t typed = key.key == L'.' ? win32::UserDecimalSeparator().front() : key.key;
    typeKey(edit, typed);
    expected.push_back(expectedReport({}, {true, cwSine, key.freqHz}));
    // Checking the count after each key names the key that sent nothing or sent twice. The
    // contents are compared once, after the loop.
    EXPECT_EQ(linked.writesTo(generator).size(), expected.size())
        << "after the key " << char(typed);
  }

  EXPECT_EQ(hexReports(linked.writesTo(generator)), hexReports(expected));
  EXPECT_EQ(window.field({2, Role::Freq}).text(), withUserSeparator(L"440.5"));
  // The status bar gives the frequency in thousandths of a hertz: 440.5 Hz is 440500.
  EXPECT_EQ(statusText(window, panel::MessagePanel), L"dwFreq = 440500");
  EXPECT_EQ(statusText(window, 0), L"") << "the first panel is never written";
}

TEST(Win32Window, ClickingAWaveformButtonChecksItAloneAndSendsItOnce) {
  LinkedWindow linked;
  const DeviceId generator = linked.plugBeforeStart();
  TfmMain& window = linked.start();
  ASSERT_TRUE(pumpUntil([&] { return linked.isBound(generator); }));
  const HWND triangle = window.controlHandle({2, Role::Triangle});

  // SendMessageW returns only after the window has handled the click, so the checks below can
  // follow without pumping messages.
  SendMessageW(triangle, BM_CLICK, 0, 0);
  EXPECT_TRUE(window.Checked({2, Role::Triangle}));
  EXPECT_FALSE(window.Checked({2, Role::Sine}));
  EXPECT_FALSE(window.Checked({2, Role::Square}));
  EXPECT_TRUE(window.Checked({1, Role::Sine})) << "the other generator's buttons are a group";
  // A click on the button already checked raises nothing.
  SendMessageW(triangle, BM_CLICK, 0, 0);

  // The comparison covers the whole list of writes, so it proves both that the first click sent
  // the triangle and that the second added nothing.
  EXPECT_EQ(hexReports(linked.writesTo(generator)),
            hexReports({expectedReport({}, {true, cwTriangle, 1000.0})}));
}

TEST(Win32Window, CheckingAButtonFromTheProgramActsAsAClick) {
  LinkedWindow linked;
  const DeviceId generator = linked.plugBeforeStart();
  TfmMain& window = linked.start();
  ASSERT_TRUE(pumpUntil([&] { return linked.isBound(generator); }));

  window.Check({1, Role::Square});
  window.Check({1, Role::Square});

  EXPECT_TRUE(window.Checked({1, Role::Square}));
  EXPECT_FALSE(window.Checked({1, Role::Sine}));
  EXPECT_EQ(hexReports(linked.writesTo(generator)),
            hexReports({expectedReport({true, cwSquare, 1000.0})}))
      << "one report for the button that became checked, none for checking it again";
}

TEST(Win32Window, ArrowKeysMoveToTheNextWaveformButtonAndCheckIt) {
  LinkedWindow linked;
  const DeviceId generator = linked.plugBeforeStart();
  TfmMain& window = linked.start();
  ASSERT_TRUE(pumpUntil([&] { return linked.isBound(generator); }));
  // The array counts from 0 and the control ids from 1, so this is generator 2, the one the ids
  // below name.
  const auto& g = window.generators[1];
  // The keys go through the window's dialog-key handling, as its message loop sends them.
  const auto press = [&](UINT key) {
    // The message is addressed to whichever control has the focus at that moment, so each press
    // starts from where the last one ended. The 1 is the key's repeat count.
    MSG message{GetFocus(), WM_KEYDOWN, key, 1, 0, {}};
    // IsDialogMessageW returns nonzero when it has dealt with the message. Only a message it
    // leaves alone is dispatched, otherwise one key would be handled twice.
    if (!IsDialogMessageW(window.handle(), &message)) {
      DispatchMessageW(&message);
    }
    processPendingMessages();
  };

  // Sine is already the checked button, so giving it the focus sends nothing; the expected reports
  // start with the triangle.
  SetFocus(g.sine);
  press(VK_RIGHT);
  EXPECT_EQ(GetFocus(), g.triangle);
  press(VK_DOWN);
  EXPECT_EQ(GetFocus(), g.square);
  press(VK_RIGHT);  // round to the first
  EXPECT_EQ(GetFocus(), g.sine);

  EXPECT_TRUE(window.Checked({2, Role::Sine}));
  EXPECT_FALSE(window.Checked({2, Role::Square}));
  EXPECT_EQ(hexReports(linked.writesTo(generator)),
            hexReports({expectedReport({}, {true, cwTriangle, 1000.0}),
                        expectedReport({}, {true, cwSquare, 1000.0}),
                        expectedReport({}, {true, cwSine, 1000.0})}));
}

TEST(Win32Window, UncheckingAGeneratorTurnsItsSixControlsOffBeforeTheReportGoes) {
  LinkedWindow linked;
  const DeviceId generator = linked.plugBeforeStart();
  TfmMain& window = linked.start();
  ASSERT_TRUE(pumpUntil([&] { return linked.isBound(generator); }));
  const std::vector<ControlId> followers = {{1, Role::Sine},   {1, Role::Triangle},
                                            {1, Role::Square}, {1, Role::Freq},
                                            {1, Role::Phase},  {1, Role::Amplitude}};

  // The write blocks the window's thread for a while; another thread looks at the controls then.
  linked.devices().setWriteStall(generator, std::chrono::milliseconds(300));
  std::atomic<bool> looked{false};
  std::vector<bool> statesDuringWrite;
  // The watcher waits until a write has begun, then reads the controls. Polling every millisecond
  // leaves it nearly all of the 300 ms stall to do so. The time limit lets the thread end, and the
  // join below return, even if no write is ever attempted.
  std::thread watcher([&] {
    const auto giveUp = std::chrono::steady_clock::now() + Watchdog;
    while (linked.devices().writeAttempts(generator) == 0 &&
           std::chrono::steady_clock::now() < giveUp) {
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    for (const ControlId id : followers) {
      // IsWindowEnabled sends no message to the window, so it answers even while the window's
      // thread is held in the write.
      statesDuringWrite.push_back(IsWindowEnabled(window.controlHandle(id)) != FALSE);
    }
    looked = true;
  });
  // This call lasts as long as the stalled write, which is why the looking has to happen on
  // another thread.
  SendMessageW(window.controlHandle({1, Role::Enabled}), BM_CLICK, 0, 0);
  // The vector has no lock of its own; joining first is what allows this thread to read it.
  watcher.join();

  ASSERT_TRUE(looked);
  EXPECT_EQ(statesDuringWrite, std::vector<bool>(followers.size(), false));
  EXPECT_FALSE(window.Checked({1, Role::Enabled}));
  // The check box itself stays usable, as it is the way to turn the generator on again, and
  // generator 2's controls are not touched.
  EXPECT_TRUE(IsWindowEnabled(window.controlHandle({1, Role::Enabled})));
  EXPECT_TRUE(IsWindowEnabled(window.controlHandle({2, Role::Freq})));
  EXPECT_EQ(hexReports(linked.writesTo(generator)),
            hexReports({expectedReport({false, cwSine, 1000.0})}));
}

TEST(Win32Window, ADoubleClickOnTheLabelBindsAGeneratorThatCouldNotBeOpenedAndSendsNothing) {
  LinkedWindow linked;
  auto refusing = generatorProfile();
  refusing.openFailure = hid::OpenFailure{};
  const DeviceId generator = linked.plugBeforeStart(refusing);
  // Without change reports: only the double-click's rebinding looks again.
  TfmMain& window = linked.start(false);
  ASSERT_FALSE(linked.isBound(generator));
  ASSERT_EQ(labelPixel(window), Red);

  // Lifting the refusal binds nothing by itself, because this window gets no change reports. The
  // double-click has to do it.
  linked.devices().setOpenFailure(generator, std::nullopt);
  doubleClick(window.lblDeviceState);
  processPendingMessages();

  EXPECT_TRUE(linked.isBound(generator));
  EXPECT_EQ(labelPixel(window), Lime);
  EXPECT_EQ(enabledStates(window), std::vector<bool>(panel::GeneratorControlCount, true));
  EXPECT_TRUE(linked.writesTo(generator).empty());
}

TEST(Win32Window, ShowsWhatTheGeneratorReportsWithoutSendingItBack) {
  LinkedWindow linked;
  const DeviceId generator = linked.plugBeforeStart();
  TfmMain& window = linked.start();
  ASSERT_TRUE(pumpUntil([&] { return linked.isBound(generator); }));
  // Kept for comparison, so the test need not know what the bar says after binding, only that the
  // read-back leaves it alone.
  const std::wstring statusBefore = statusText(window, panel::MessagePanel);

  // The report carries thousandths of a hertz: 1234567 is 1234.567 Hz, which the field shows
  // rounded to one decimal, 1234.6.
  linked.deliver(generator, inputReport(1, cwTriangle, 1234567));

  EXPECT_TRUE(window.Checked({1, Role::Triangle}));
  EXPECT_FALSE(window.Checked({1, Role::Sine}));
  EXPECT_EQ(window.field({1, Role::Freq}).text(), withUserSeparator(L"1234.6"));
  EXPECT_TRUE(linked.writesTo(generator).empty()) << "the read-back was sent back";
  EXPECT_EQ(statusText(window, panel::MessagePanel), statusBefore);
}

// A core whose change handler fails once, before doing its work.
class FailingOnceCore : public panel::PanelCore {
 public:
  using PanelCore::PanelCore;
  void seFreq1Change(ControlId Sender) override {
    if (!failed_) {
      // Set before the throw, so that the second call gets past the test and reaches the real
      // handler.
      failed_ = true;
      throw std::runtime_error("the change handler failed");
    }
    PanelCore::seFreq1Change(Sender);
  }

 private:
  bool failed_ = false;
};

TEST(Win32Window, AnErrorEscapingAHandlerIsShownInAMessageBoxAndTheProgramGoesOn) {
  LinkedWindow linked;
  const DeviceId generator = linked.plugBeforeStart();
  // The second argument builds the core in place of the usual one, which puts the failing handler
  // behind the real window and its real controls.
  TfmMain& window = linked.start(true, [](auto& view, auto loop, auto backend, auto changes) {
    return std::make_unique<FailingOnceCore>(view, std::move(loop), std::move(backend),
                                             std::move(changes));
  });
  ASSERT_TRUE(pumpUntil([&] { return linked.isBound(generator); }));
  const HWND edit = window.field({1, Role::Freq}).editHandle();

  // The message box runs its own loop on this thread; another thread reads and closes it.
  std::wstring shownText;
  std::thread user([&] {
    const auto giveUp = std::chrono::steady_clock::now() + Watchdog;
    HWND box = nullptr;
    while (box == nullptr && std::chrono::steady_clock::now() < giveUp) {
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
      // #32770 is the window class of Windows dialogs, message boxes included; the title narrows
      // the search to this program's box.
      box = FindWindowW(L"#32770", L"Tivolan");
    }
    // If no box turns up, shownText stays empty and the comparison below fails.
    if (box == nullptr) {
      return;
    }
    // The text is the box's static control that holds the message.
    for (HWND part = GetWindow(box, GW_CHILD); part != nullptr;
         part = GetWindow(part, GW_HWNDNEXT)) {
      wchar_t partClass[16]{};
      GetClassNameW(part, partClass, 16);
      // An icon in a message box is a Static control as well, but has no text, so the length tells
      // the message apart from it.
      if (std::wstring(partClass) == L"Static" && GetWindowTextLengthW(part) > 0) {
        shownText = windowText(part);
      }
    }
    // Posting the OK command closes the box as its button would, without this thread waiting for
    // the answer.
    PostMessageW(box, WM_COMMAND, IDOK, 0);
  });
  // The handler's error brings up the box while this key is still being handled, so the call
  // returns only once the other thread has closed it.
  typeOver(edit, L"2");
  user.join();

  EXPECT_EQ(shownText, L"the change handler failed");
  // The handler threw before reaching PanelCore's own code, so the first key sent no report.
  EXPECT_TRUE(linked.writesTo(generator).empty());
  // The program goes on: the next key sends again.
  const std::size_t writesBefore = linked.writesTo(generator).size();
  typeOver(edit, L"5");
  EXPECT_EQ(linked.writesTo(generator).size(), writesBefore + 1);
}

}  // namespace
