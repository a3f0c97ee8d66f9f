// The Win32 float spin edit: what it shows for a value, what it reads from its text, and one
// change notification for every change of the text, whatever caused it; no limits, ever.
#include "win32/FloatSpinEdit.h"

#include <gtest/gtest.h>

// clang-format off
#include <windows.h>
#include <commctrl.h>
// clang-format on

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "tests/win32/ShownText.h"
#include "tests/win32/UserActions.h"
#include "win32/DecimalText.h"

namespace {

// Each test builds a FieldHost, acts on the field's inner edit or buttons through real window
// messages, then compares the text shown and, where it matters, the number of notifications the
// host counted. The messages are sent, not posted, so an action has been handled when its call
// returns; pending messages are still drained before a count is zeroed or read. Expected texts are
// written with a dot and converted to the user's separator, so the tables hold in every locale.
// Tests of notifications first set the starting text, then zero the count, then act.
constexpr int FieldId = 42;

// A window holding one field, counting the change notifications the field sends it.
class FieldHost {
 public:
  FieldHost() {
    WNDCLASSEXW hostClass{};
    hostClass.cbSize = sizeof(hostClass);
    hostClass.lpfnWndProc = &FieldHost::procedure;
    hostClass.hInstance = GetModuleHandleW(nullptr);
    // Windows takes a system colour in place of a brush only as the colour's index plus one.
    hostClass.hbrBackground = reinterpret_cast<HBRUSH>(COLOR_BTNFACE + 1);
    hostClass.lpszClassName = L"TivolanFieldHost";
    // The class stays registered for the life of the process, so from the second host on this call
    // fails and the window is created from the first registration. The result is therefore not
    // checked.
    RegisterClassExW(&hostClass);
    window_ = CreateWindowExW(WS_EX_CONTROLPARENT, L"TivolanFieldHost", L"field",
                              WS_OVERLAPPEDWINDOW | WS_VISIBLE, 0, 0, 300, 200, nullptr, nullptr,
                              GetModuleHandleW(nullptr), nullptr);
    // Messages sent while the window is being created arrive before this line; procedure finds no
    // host for them and passes them to the default handler.
    SetWindowLongPtrW(window_, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(this));
    // A second control to move the focus to.
    other_ = CreateWindowExW(0, WC_EDITW, L"", WS_CHILD | WS_VISIBLE | WS_TABSTOP, 10, 120, 80, 20,
                             window_, nullptr, GetModuleHandleW(nullptr), nullptr);
    field = std::make_unique<win32::FloatSpinEdit>(window_, FieldId, RECT{16, 40, 193, 79});
    field->setCaption(L"Fréquence (Hz)");
    processPendingMessages();
  }
  ~FieldHost() {
    // The field goes first, while its parent window still exists. Destroying the parent first
    // would take the child windows away under the object.
    field.reset();
    // With the pointer cleared, messages sent during DestroyWindow no longer reach a host whose
    // field is already gone.
    SetWindowLongPtrW(window_, GWLP_USERDATA, 0);
    DestroyWindow(window_);
  }

  std::unique_ptr<win32::FloatSpinEdit> field;
  int changes = 0;
  HWND other() const { return other_; }

 private:
  static LRESULT CALLBACK procedure(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
    auto* host = reinterpret_cast<FieldHost*>(GetWindowLongPtrW(window, GWLP_USERDATA));
    // A notification counts only if id, code and sender all match. The sender must be the field's
    // own frame, so an EN_CHANGE that carries the inner edit's handle would not be counted.
    if (host != nullptr && message == WM_COMMAND && LOWORD(wParam) == FieldId &&
        HIWORD(wParam) == EN_CHANGE && reinterpret_cast<HWND>(lParam) == host->field->handle()) {
      ++host->changes;
      return 0;
    }
    return DefWindowProcW(window, message, wParam, lParam);
  }

  HWND window_ = nullptr;
  HWND other_ = nullptr;
};

TEST(FloatSpinEdit, ShowsOneDecimalWithHalvesToTheEvenNeighbourAndNoLimits) {
  const struct {
    double value;
    const wchar_t* shown;
  } cases[] = {
      {1000.0, L"1000.0"},       {0.25, L"0.2"},     {0.75, L"0.8"},
      {-12.0, L"-12.0"},         {-0.04, L"0.0"},    {999999.96, L"1000000.0"},
      {1234567.0, L"1234567.0"}, {-60.05, L"-60.0"}, {359.94, L"359.9"},
  };
  FieldHost host;
  for (const auto& row : cases) {
    SCOPED_TRACE(row.value);
    host.field->setFloatValue(row.value);
    EXPECT_EQ(host.field->text(), withUserSeparator(row.shown));
  }
}

// The whole text must be a number: "12abc" gives 0, not 12. "1e3" and "inf" give 0 too, although
// the C library's strtod would accept both.
TEST(FloatSpinEdit, ReadsWhatTheTextSaysAndZeroForWhatIsNoNumber) {
  const struct {
    const wchar_t* text;
    double value;
  } cases[] = {
      {L"440.5", 440.5},
      {L"  12.0 ", 12.0},
      {L"-75.5", -75.5},
      {L"+3", 3.0},
      {L"9999999.9", 9999999.9},
      {L"", 0.0},
      {L"   ", 0.0},
      {L"-", 0.0},
      {L"1e3", 0.0},
      {L"12abc", 0.0},
      {L"1.2.3", 0.0},
      {L"inf", 0.0},
  };
  FieldHost host;
  for (const auto& row : cases) {
    SCOPED_TRACE(testing::PrintToString(std::wstring(row.text)));
    // Setting the text directly gets past the refusal of typed letters, so the reading is tested
    // on texts that nobody could type.
    SetWindowTextW(host.field->editHandle(), withUserSeparator(row.text).c_str());
    EXPECT_DOUBLE_EQ(host.field->FloatValue(), row.value);
  }
}

TEST(FloatSpinEdit, NotifiesOnceForEveryChangeOfItsTextWhateverCausedIt) {
  struct Action {
    const char* name;
    const wchar_t* before;
    std::function<void(FieldHost&)> act;
    const wchar_t* after;
    int changes;
  };
  const auto edit = [](FieldHost& h) { return h.field->editHandle(); };
  const std::vector<Action> cases = {
      {"typing a digit at the end", L"12.5",
       [&](FieldHost& h) {
         // Puts the caret behind the four characters of "12.5"; the key then adds at the end.
         SendMessageW(edit(h), EM_SETSEL, 4, 4);
         typeKey(edit(h), L'7');
       },
       L"12.57", 1},
      {"a letter is refused", L"12.5",
       [&](FieldHost& h) {
         SendMessageW(edit(h), EM_SETSEL, 4, 4);
         typeKey(edit(h), L'x');
       },
       L"12.5", 0},
      {"backspace", L"12.5",
       [&](FieldHost& h) {
         SendMessageW(edit(h), EM_SETSEL, 4, 4);
         // Backspace arrives as a character, code 8, so it takes the same way as a typed digit.
         // The "12." it leaves is not completed while editing goes on.
         typeKey(edit(h), VK_BACK);
       },
       L"12.", 1},
      {"replacing the selection", L"12.5",
       [&](FieldHost& h) {
         // From 0 to -1 selects the whole text. Replacing it removes and inserts in one step,
         // which must give one notification and not two.
         SendMessageW(edit(h), EM_SETSEL, 0, -1);
         SendMessageW(edit(h), EM_REPLACESEL, TRUE, reinterpret_cast<LPARAM>(L"7"));
       },
       L"7", 1},
      {"arrow up", L"12.5", [&](FieldHost& h) { pressKey(edit(h), VK_UP); }, L"12.6", 1},
      {"arrow down", L"0.0", [&](FieldHost& h) { pressKey(edit(h), VK_DOWN); }, L"-0.1", 1},
      {"page up, past the maximum", L"999999.9", [&](FieldHost& h) { pressKey(edit(h), VK_PRIOR); },
       L"1000000.9", 1},
      {"page down", L"-59.5", [&](FieldHost& h) { pressKey(edit(h), VK_NEXT); }, L"-60.5", 1},
      {"the up button", L"1000.0", [&](FieldHost& h) { clickAt(h.field->upDownHandle(), 16, 4); },
       L"1000.1", 1},
      {"the down button", L"1000.0",
       [&](FieldHost& h) {
         RECT area;
         GetClientRect(h.field->upDownHandle(), &area);
         // Four pixels above the bottom edge lies in the lower button; 16 is the middle of the 32
         // pixel width.
         clickAt(h.field->upDownHandle(), 16, area.bottom - 4);
       },
       L"999.9", 1},
      {"the wheel, two notches", L"5.0", [&](FieldHost& h) { turnWheel(edit(h), 2); }, L"5.2", 1},
      {"a value write that changes the text", L"5.0",
       [&](FieldHost& h) { h.field->setFloatValue(7.25); }, L"7.2", 1},
      {"a value write of what is shown", L"5.0", [&](FieldHost& h) { h.field->setFloatValue(5.0); },
       L"5.0", 0},
      {"leaving a half-typed number", L"12",
       [&](FieldHost& h) {
         SetFocus(edit(h));
         // Moving the focus away is what completes "12" to "12.0", and that rewrite counts as a
         // change of the text.
         SetFocus(h.other());
       },
       L"12.0", 1},
      {"being disabled while it has the focus", L"12",
       [&](FieldHost& h) {
         SetFocus(edit(h));
         // The frame is disabled while its inner edit has the focus, and the half-typed number
         // must be completed just as when the user leaves it.
         EnableWindow(h.field->handle(), FALSE);
       },
       L"12.0", 1},
      {"leaving an empty field", L"",
       [&](FieldHost& h) {
         SetFocus(edit(h));
         // An empty field stays empty when left, though it reads as zero: no "0.0" is written and
         // nothing is notified.
         SetFocus(h.other());
       },
       L"", 0},
  };
  for (const Action& row : cases) {
    SCOPED_TRACE(row.name);
    // A new host for each row keeps focus, selection and count of one action out of the next.
    FieldHost host;
    SetWindowTextW(host.field->editHandle(), withUserSeparator(row.before).c_str());
    processPendingMessages();
    // Writing the starting text can itself notify, so counting begins only here.
    host.changes = 0;
    row.act(host);
    processPendingMessages();
    EXPECT_EQ(host.field->text(), withUserSeparator(row.after));
    EXPECT_EQ(host.changes, row.changes);
  }
}

TEST(FloatSpinEdit, IsLimeOnBlackSystemColouredWhileFocusedAndSilverWhileDisabled) {
  FieldHost host;
  const HWND frame = host.field->handle();
  // A corner of the frame's area beside the edit, where no character is drawn.
  const auto background = [&] { return pixelAt(frame, 1, 1); };

  EXPECT_EQ(colourText(background()), colourText(RGB(0, 0, 0)));
  SetFocus(host.field->editHandle());
  // The focused colour comes from the user's Windows settings, so it is asked for and not written
  // as a constant like the other two.
  EXPECT_EQ(colourText(background()), colourText(GetSysColor(COLOR_WINDOW)));
  SetFocus(host.other());
  EXPECT_EQ(colourText(background()), colourText(RGB(0, 0, 0)));

  EnableWindow(frame, FALSE);
  EXPECT_EQ(colourText(background()), colourText(RGB(192, 192, 192)));
  // Disabling a window does not set the disabled state of its children, and IsWindowEnabled looks
  // at the control's own state. These checks hold only if the field passes the change on to its
  // edit, buttons and caption.
  EXPECT_FALSE(IsWindowEnabled(host.field->editHandle()));
  EXPECT_FALSE(IsWindowEnabled(host.field->upDownHandle()));
  EXPECT_FALSE(IsWindowEnabled(host.field->captionHandle()));
  EnableWindow(frame, TRUE);
  EXPECT_TRUE(IsWindowEnabled(host.field->captionHandle()));
}

// Puts text on the clipboard, as a copy in another program does.
void copyToClipboard(HWND owner, const std::wstring& text) {
  ASSERT_TRUE(OpenClipboard(owner));
  // Frees the old content and makes owner the clipboard's owner, which has to happen before new
  // data is set.
  EmptyClipboard();
  // One character more than the text, for the terminating null by which readers of CF_UNICODETEXT
  // find the end.
  const std::size_t bytes = (text.size() + 1) * sizeof(wchar_t);
  const HGLOBAL memory = GlobalAlloc(GMEM_MOVEABLE, bytes);
  std::memcpy(GlobalLock(memory), text.c_str(), bytes);
  GlobalUnlock(memory);
  // From here the memory belongs to the system, so it is not freed in this function.
  SetClipboardData(CF_UNICODETEXT, memory);
  CloseClipboard();
}

// The clipboard is the display's, shared with every program on it: no other test uses it.
TEST(FloatSpinEdit, PastesANumberAndRefusesOtherText) {
  const struct {
    const char* name;
    const wchar_t* copied;
    const wchar_t* after;
    int changes;
  } cases[] = {
      {"a number", L"440.5", L"440.5", 1},
      {"a negative number", L"-3", L"-3", 1},
      {"text that is no number", L"quatre", L"12.5", 0},
      {"a number with a unit", L"440 Hz", L"12.5", 0},
  };
  for (const auto& row : cases) {
    SCOPED_TRACE(row.name);
    FieldHost host;
    SetWindowTextW(host.field->editHandle(), withUserSeparator(L"12.5").c_str());
    processPendingMessages();
    host.changes = 0;
    copyToClipboard(host.field->handle(), withUserSeparator(row.copied));
    // With everything selected, an accepted paste replaces "12.5" whole. A refused one must leave
    // it whole too: "440 Hz" does not paste its "440".
    SendMessageW(host.field->editHandle(), EM_SETSEL, 0, -1);
    SendMessageW(host.field->editHandle(), WM_PASTE, 0, 0);
    processPendingMessages();
    EXPECT_EQ(host.field->text(), withUserSeparator(row.after));
    EXPECT_EQ(host.changes, row.changes);
  }
}

// Run once more by ctest in a French locale, where it must find a decimal comma.
TEST(FloatSpinEdit, WritesAndReadsTheUsersDecimalSeparator) {
  const std::wstring separator = win32::UserDecimalSeparator();
  std::printf("the user's decimal separator: \"%ls\"\n", separator.c_str());
  // Without the variable the separator is only printed, and the rest of the test runs with
  // whatever the user has set.
  if (const char* expected = std::getenv("TIVOLAN_EXPECTED_DECIMAL_SEPARATOR")) {
    EXPECT_EQ(separator, std::wstring(expected, expected + std::strlen(expected)));
  }
  FieldHost host;
  host.field->setFloatValue(2.5);
  EXPECT_EQ(host.field->text(), L"2" + separator + L"5");

  SendMessageW(host.field->editHandle(), EM_SETSEL, 0, -1);
  for (const wchar_t c : L"7" + separator + L"25") {
    typeKey(host.field->editHandle(), c);
  }
  EXPECT_EQ(host.field->text(), L"7" + separator + L"25");
  // Typed decimals are kept and read in full: the text still says 7.25, where setFloatValue would
  // have shown 7.2.
  EXPECT_DOUBLE_EQ(host.field->FloatValue(), 7.25);
}

TEST(FloatSpinEdit, CaptionSitsAboveTheFieldLeftAlignedWithAGapOfFourPixels) {
  FieldHost host;
  RECT field;
  RECT caption;
  GetWindowRect(host.field->handle(), &field);
  GetWindowRect(host.field->captionHandle(), &caption);
  EXPECT_EQ(caption.left, field.left);
  // A rectangle's bottom is the first row below the window, so adding 4 leaves exactly four free
  // rows. Both rectangles are in screen coordinates.
  EXPECT_EQ(caption.bottom + 4, field.top);
  EXPECT_EQ(host.field->caption(), L"Fréquence (Hz)");
}

TEST(FloatSpinEdit, ItsButtonsAre32PixelsWideInsideTheRightEdge) {
  FieldHost host;
  RECT frame;
  RECT buttons;
  GetClientRect(host.field->handle(), &frame);
  // Converts the client area, passed as its two corner points, to the screen coordinates that
  // GetWindowRect gives for the buttons.
  MapWindowPoints(host.field->handle(), HWND_DESKTOP, reinterpret_cast<POINT*>(&frame), 2);
  GetWindowRect(host.field->upDownHandle(), &buttons);
  EXPECT_EQ(buttons.right - buttons.left, 32);
  EXPECT_EQ(buttons.right, frame.right);
  EXPECT_EQ(buttons.top, frame.top);
  EXPECT_EQ(buttons.bottom, frame.bottom);
}

TEST(FloatSpinEdit, DisabledTakesNoTypingNorSteps) {
  FieldHost host;
  host.field->setFloatValue(3.0);
  EnableWindow(host.field->handle(), FALSE);
  processPendingMessages();
  // Neither the value write nor the disabling above is to be counted.
  host.changes = 0;
  // A disabled window receives no input from the system; the wheel is the one message that
  // could still be forwarded to it.
  turnWheel(host.field->handle(), 1);
  // A sent message reaches a disabled window all the same, so the field itself has to ignore the
  // wheel, on the frame as well as on the edit.
  turnWheel(host.field->editHandle(), 1);
  EXPECT_EQ(host.field->text(), withUserSeparator(L"3.0"));
  EXPECT_EQ(host.changes, 0);
}

}  // namespace
