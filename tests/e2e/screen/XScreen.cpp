/*
 * Talks to the X server over one connection, on behalf of a single target window that must be set
 * before pixels, pointer, focus or close are used. Reading goes through one image fetch that turns
 * raw pixel values into 8-bit colours. Input is queued as XTest events and then pushed out with a
 * sync, so it has reached the server when a call returns. Clipboard text travels by the X
 * selection protocol, through short-lived helper windows. An X error ends the whole process, while
 * failures noticed here come back as empty results or exceptions.
 */
#include "tests/e2e/screen/XScreen.h"

#include <X11/Xatom.h>
#include <X11/Xutil.h>
#include <X11/extensions/XTest.h>
#include <poll.h>

#include <cstdio>
#include <cstdlib>
#include <memory>
#include <stdexcept>
#include <thread>

namespace {

using Clock = std::chrono::steady_clock;

constexpr int PrimaryButton = 1;
// Long enough between the clicks of a double click for any toolkit to see two clicks, short
// enough to stay under every double-click interval.
constexpr std::chrono::milliseconds DoubleClickGap{60};
constexpr std::chrono::milliseconds WindowLookPeriod{20};
constexpr std::chrono::milliseconds ReplyPollPeriod{5};
// The exit status when the window went away under our feet, as for a window never found.
constexpr int ExitWindowGone = 3;

// Xlib's own handler ends the program with a riddle; a test wants to know which window is gone.
int reportErrorAndEnd(Display* display, XErrorEvent* error) {
  char text[256] = {};
  XGetErrorText(display, error->error_code, text, sizeof text);
  std::fprintf(stderr, "tivolan-e2e-screen: X error on window 0x%lx: %s\n", error->resourceid,
               text);
  // Xlib would carry on after a handler that returns, so the process ends here. std::exit does not
  // unwind the stack, so local objects of the callers are not destroyed.
  std::exit(ExitWindowGone);
}

// The bits of one colour channel in a pixel value, scaled to 8 bits.
std::uint8_t channel(unsigned long pixel, unsigned long mask) {
  // A visual without colour masks gives 0 here. Without this exit the loop below would look for a
  // set bit that never comes.
  if (mask == 0) {
    return 0;
  }
  int shift = 0;
  while (((mask >> shift) & 1) == 0) {
    ++shift;
  }
  const unsigned long maxValue = mask >> shift;
  // Scales by the channel's own maximum, so full intensity becomes 255 at any depth. With mask
  // 0xf800 and pixel 0x8000, shift is 11 and maxValue 31, so 16 * 255 / 31 gives 131.
  return static_cast<std::uint8_t>(((pixel & mask) >> shift) * 255 / maxValue);
}

// XDestroyImage releases the pixel data along with the structure, which a plain XFree of the image
// would not.
struct ImageDeleter {
  void operator()(XImage* image) const { XDestroyImage(image); }
};
using ImagePtr = std::unique_ptr<XImage, ImageDeleter>;

struct XFreeDeleter {
  void operator()(void* data) const { XFree(data); }
};

}  // namespace

std::optional<Rgb> parseRgb(const std::string& text) {
  constexpr std::size_t RgbTextLength = 7;
  if (text.size() != RgbTextLength || text[0] != '#') {
    return std::nullopt;
  }
  char* end = nullptr;
  const unsigned long value = std::strtoul(text.c_str() + 1, &end, 16);
  if (*end != '\0') {
    return std::nullopt;
  }
  // Each cast keeps the low 8 bits, so no masking is needed: 0xff8040 gives 0xff, then 0x80 out of
  // 0xff80, then 0x40.
  return Rgb{static_cast<std::uint8_t>(value >> 16), static_cast<std::uint8_t>(value >> 8),
             static_cast<std::uint8_t>(value)};
}

std::string formatRgb(Rgb colour) {
  // Seven characters and the closing null fill the buffer exactly.
  char text[8];
  std::snprintf(text, sizeof text, "#%02x%02x%02x", colour.red, colour.green, colour.blue);
  return text;
}

XScreen::XScreen() : display_(XOpenDisplay(nullptr)) {
  if (display_ == nullptr) {
    throw std::runtime_error("cannot open the X display (is DISPLAY set?)");
  }
  // The handler is global to the process, not tied to this connection.
  XSetErrorHandler(reportErrorAndEnd);
}

XScreen::~XScreen() {
  XCloseDisplay(display_);
}

std::string XScreen::windowName(Window window) {
  char* name = nullptr;
  if (XFetchName(display_, window, &name) == 0 || name == nullptr) {
    return {};
  }
  std::string text(name);
  XFree(name);
  return text;
}

// Looks at direct children of the root only, so a window nested inside a frame window is not
// listed. The order is the server's stacking order, bottom first.
std::vector<TopLevel> XScreen::showingTopLevels() {
  Window root = 0;
  Window parent = 0;
  Window* children = nullptr;
  unsigned count = 0;
  std::vector<TopLevel> showing;
  if (XQueryTree(display_, DefaultRootWindow(display_), &root, &parent, &children, &count) == 0) {
    return showing;
  }
  // Frees the array on every way out. A null array, as for a root without children, is left alone
  // by unique_ptr.
  const std::unique_ptr<Window, XFreeDeleter> owned(children);
  for (unsigned i = 0; i < count; ++i) {
    XWindowAttributes attributes{};
    if (XGetWindowAttributes(display_, children[i], &attributes) == 0 ||
        attributes.map_state != IsViewable) {
      continue;
    }
    showing.push_back(
        TopLevel{children[i], windowName(children[i]), attributes.override_redirect != 0});
  }
  return showing;
}

// The deadline is checked after a look, so a limit of 0 still looks once. Of several windows with
// the same name, the lowest in the stacking order wins.
std::optional<Window> XScreen::findWindow(const std::string& name,
                                          std::chrono::milliseconds limit) {
  const auto deadline = Clock::now() + limit;
  for (;;) {
    for (const TopLevel& window : showingTopLevels()) {
      if (!window.overrideRedirect && window.name == name) {
        return window.id;
      }
    }
    if (Clock::now() >= deadline) {
      return std::nullopt;
    }
    std::this_thread::sleep_for(WindowLookPeriod);
  }
}

std::pair<int, int> XScreen::targetSize() {
  XWindowAttributes attributes{};
  XGetWindowAttributes(display_, target_, &attributes);
  return {attributes.width, attributes.height};
}

std::vector<Rgb> XScreen::region(int x, int y, int width, int height) {
  const ImagePtr image(XGetImage(display_, target_, x, y, static_cast<unsigned>(width),
                                 static_cast<unsigned>(height), AllPlanes, ZPixmap));
  if (!image) {
    throw std::runtime_error("cannot read the window's pixels (is it showing?)");
  }
  // Filled row by row: the pixel at column x, row y sits at index y * width + x, and callers index
  // it that way.
  std::vector<Rgb> pixels;
  pixels.reserve(static_cast<std::size_t>(width) * static_cast<std::size_t>(height));
  for (int row = 0; row < height; ++row) {
    for (int column = 0; column < width; ++column) {
      const unsigned long value = XGetPixel(image.get(), column, row);
      pixels.push_back(Rgb{channel(value, image->red_mask), channel(value, image->green_mask),
                           channel(value, image->blue_mask)});
    }
  }
  return pixels;
}

Rgb XScreen::pixel(int x, int y) {
  return region(x, y, 1, 1).front();
}

void XScreen::savePicture(const std::string& path) {
  const auto [width, height] = targetSize();
  // The pixels are read before the file is opened, so a failed read leaves an existing picture
  // untouched.
  const std::vector<Rgb> pixels = region(0, 0, width, height);
  std::FILE* file = std::fopen(path.c_str(), "wb");
  if (file == nullptr) {
    throw std::runtime_error("cannot write " + path);
  }
  std::fprintf(file, "P6\n%d %d\n255\n", width, height);
  for (const Rgb& colour : pixels) {
    const std::uint8_t bytes[] = {colour.red, colour.green, colour.blue};
    std::fwrite(bytes, 1, sizeof bytes, file);
  }
  std::fclose(file);
}

void XScreen::focusTarget() {
  XSetInputFocus(display_, target_, RevertToParent, CurrentTime);
  XSync(display_, False);
}

// Only queues the event; the caller has to sync.
void XScreen::sendKey(unsigned keycode, bool press) {
  XTestFakeKeyEvent(display_, keycode, press ? True : False, CurrentTime);
}

bool XScreen::pressKey(const std::string& combination) {
  std::vector<unsigned> modifiers;
  std::string rest = combination;
  // Peels modifiers off the front: "ctrl+shift+a" leaves "shift+a", then "a". A plus sign at the
  // very end is not a separator and stays in the key name.
  for (std::size_t plus = rest.find('+'); plus != std::string::npos && plus + 1 < rest.size();
       plus = rest.find('+')) {
    const std::string modifier = rest.substr(0, plus);
    rest = rest.substr(plus + 1);
    const char* keysymName = modifier == "ctrl"    ? "Control_L"
                             : modifier == "shift" ? "Shift_L"
                             : modifier == "alt"   ? "Alt_L"
                                                   : nullptr;
    if (keysymName == nullptr) {
      return false;
    }
    modifiers.push_back(XKeysymToKeycode(display_, XStringToKeysym(keysymName)));
  }
  const KeySym keysym = XStringToKeysym(rest.c_str());
  const unsigned keycode = keysym == NoSymbol ? 0 : XKeysymToKeycode(display_, keysym);
  // Every name is resolved before the first event goes out, so an unknown key leaves no modifier
  // held down.
  if (keycode == 0) {
    return false;
  }
  for (const unsigned modifier : modifiers) {
    sendKey(modifier, true);
  }
  sendKey(keycode, true);
  sendKey(keycode, false);
  // Modifiers are released in reverse order, after the key, so they are down for the whole stroke.
  for (auto it = modifiers.rbegin(); it != modifiers.rend(); ++it) {
    sendKey(*it, false);
  }
  XSync(display_, False);
  return true;
}

// XTest moves the pointer in root coordinates, so the target's offset is added: with the target at
// (100, 50), point (10, 20) becomes (110, 70).
std::pair<int, int> XScreen::toRoot(int x, int y) {
  int rootX = 0;
  int rootY = 0;
  Window child = 0;
  XTranslateCoordinates(display_, target_, DefaultRootWindow(display_), x, y, &rootX, &rootY,
                        &child);
  return {rootX, rootY};
}

void XScreen::movePointer(int x, int y) {
  const auto [rootX, rootY] = toRoot(x, y);
  XTestFakeMotionEvent(display_, DefaultScreen(display_), rootX, rootY, CurrentTime);
  XSync(display_, False);
}

// Only posts the request; the window may still exist on return.
void XScreen::closeTarget() {
  XEvent event{};
  event.xclient.type = ClientMessage;
  event.xclient.window = target_;
  event.xclient.message_type = XInternAtom(display_, "WM_PROTOCOLS", False);
  event.xclient.format = 32;
  event.xclient.data.l[0] = static_cast<long>(XInternAtom(display_, "WM_DELETE_WINDOW", False));
  event.xclient.data.l[1] = CurrentTime;
  // With an empty event mask, the server delivers the event to the client that created the window.
  XSendEvent(display_, target_, False, NoEventMask, &event);
  XSync(display_, False);
}

void XScreen::click(int x, int y, int clicks) {
  // Button events carry no position and act wherever the pointer is, so it has to move first.
  movePointer(x, y);
  for (int i = 0; i < clicks; ++i) {
    if (i > 0) {
      std::this_thread::sleep_for(DoubleClickGap);
    }
    XTestFakeButtonEvent(display_, PrimaryButton, True, CurrentTime);
    XTestFakeButtonEvent(display_, PrimaryButton, False, CurrentTime);
    // Syncing inside the loop sends each click before the pause; otherwise both would wait in the
    // buffer and leave without the gap.
    XSync(display_, False);
  }
}

// Never mapped, so nothing shows on screen. The caller must destroy it.
Window XScreen::makeHelperWindow() {
  return XCreateSimpleWindow(display_, DefaultRootWindow(display_), 0, 0, 1, 1, 0, 0, 0);
}

std::optional<std::string> XScreen::copyText(std::chrono::milliseconds limit) {
  const Atom clipboard = XInternAtom(display_, "CLIPBOARD", False);
  const Window placeholder = makeHelperWindow();
  // From here any owner other than the placeholder means a new copy. The sync makes the server
  // record this before the key press can cause one.
  XSetSelectionOwner(display_, clipboard, placeholder, CurrentTime);
  XSync(display_, False);
  pressKey("ctrl+c");
  const auto deadline = Clock::now() + limit;
  bool copied = false;
  while (!copied && Clock::now() < deadline) {
    const Window owner = XGetSelectionOwner(display_, clipboard);
    // None is ruled out as well: a clipboard without an owner has no text to fetch.
    copied = owner != placeholder && owner != None;
    if (!copied) {
      std::this_thread::sleep_for(ReplyPollPeriod);
    }
  }
  XDestroyWindow(display_, placeholder);
  XSync(display_, False);
  if (!copied) {
    return std::nullopt;
  }
  // The limit starts afresh here, so the whole call can take up to twice as long.
  return clipboardText(limit);
}

std::optional<std::string> XScreen::clipboardText(std::chrono::milliseconds limit) {
  const Atom clipboard = XInternAtom(display_, "CLIPBOARD", False);
  const Atom utf8 = XInternAtom(display_, "UTF8_STRING", False);
  const Atom property = XInternAtom(display_, "TIVOLAN_E2E_CLIPBOARD", False);
  if (XGetSelectionOwner(display_, clipboard) == None) {
    return std::nullopt;
  }
  // The owner answers by writing the text into a property of a window of ours.
  const Window requestor = makeHelperWindow();
  XConvertSelection(display_, clipboard, utf8, property, requestor, CurrentTime);
  XFlush(display_);
  std::optional<std::string> text;
  const auto deadline = Clock::now() + limit;
  bool answered = false;
  while (!answered && Clock::now() < deadline) {
    XEvent event{};
    // SelectionNotify is sent without being selected for, so the helper needs no event mask.
    if (XCheckTypedWindowEvent(display_, requestor, SelectionNotify, &event) != 0) {
      answered = true;
      if (event.xselection.property == None) {
        break;  // the owner has no text to give
      }
      Atom type = 0;
      int format = 0;
      unsigned long items = 0;
      unsigned long left = 0;
      unsigned char* data = nullptr;
      // The length counts 32-bit units, so one read takes at most 65536 * 4 = 262144 bytes.
      constexpr long MaxClipboardWords = 1 << 16;
      if (XGetWindowProperty(display_, requestor, property, 0, MaxClipboardWords, True,
                             AnyPropertyType, &type, &format, &items, &left, &data) == Success) {
        text = std::string(reinterpret_cast<const char*>(data), items);
        XFree(data);
      }
      break;
    }
    // Sleeps until the server sends something, but no longer than one poll period, so the deadline
    // is still checked.
    pollfd connection{ConnectionNumber(display_), POLLIN, 0};
    poll(&connection, 1, static_cast<int>(ReplyPollPeriod.count()));
  }
  XDestroyWindow(display_, requestor);
  XSync(display_, False);
  return text;
}
