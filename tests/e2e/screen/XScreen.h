// What a person at the screen does with a window, done from outside the program that owns it:
// look at its pixels, read the clipboard, press keys and click with the X server's test input
// (the same path as a real keyboard and mouse), and see which top-level windows are showing.
#pragma once

#include <X11/Xlib.h>

#include <chrono>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

struct Rgb {
  std::uint8_t red = 0;
  std::uint8_t green = 0;
  std::uint8_t blue = 0;

  bool operator==(const Rgb&) const = default;
};

// "#rrggbb"; nothing when the text is not such a colour.
std::optional<Rgb> parseRgb(const std::string& text);
std::string formatRgb(Rgb colour);

struct TopLevel {
  Window id = 0;
  std::string name;
  bool overrideRedirect = false;  // menus, tool tips: not windows of their own
};

class XScreen {
 public:
  // Opens $DISPLAY; throws std::runtime_error when there is none.
  XScreen();
  ~XScreen();
  XScreen(const XScreen&) = delete;
  XScreen& operator=(const XScreen&) = delete;

  // The first showing top-level window with exactly this name, waiting up to `limit` for it.
  std::optional<Window> findWindow(const std::string& name, std::chrono::milliseconds limit);
  std::vector<TopLevel> showingTopLevels();

  void setTarget(Window window) { target_ = window; }
  Window target() const { return target_; }
  // The target's width and height.
  std::pair<int, int> targetSize();

  // Pixels of the target, in its own coordinates.
  Rgb pixel(int x, int y);
  std::vector<Rgb> region(int x, int y, int width, int height);
  // The target as a binary PPM picture.
  void savePicture(const std::string& path);

  // Gives the target the keyboard focus, as a window manager would on a click.
  void focusTarget();
  // A key with modifiers, "ctrl+a", "End", "5", "period"; false for an unknown key name.
  bool pressKey(const std::string& combination);
  void click(int x, int y, int clicks);
  // Moves the pointer to the target's point, so that nothing is hovered by accident.
  void movePointer(int x, int y);
  // Asks the target to close, as a window manager does for the close button of its frame.
  void closeTarget();

  // The text the clipboard owner hands over (UTF-8); nothing when no one owns the clipboard or
  // the owner does not answer within `limit`.
  std::optional<std::string> clipboardText(std::chrono::milliseconds limit);
  // Presses ctrl+c and gives the text that the focused window then puts on the clipboard. The
  // clipboard is taken from its owner first, so an earlier copy is never mistaken for this one.
  std::optional<std::string> copyText(std::chrono::milliseconds limit);

 private:
  void sendKey(unsigned keycode, bool press);
  std::pair<int, int> toRoot(int x, int y);
  std::string windowName(Window window);
  Window makeHelperWindow();

  Display* display_;
  Window target_ = 0;
};
