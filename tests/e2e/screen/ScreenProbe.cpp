// tivolan-e2e-screen: drives and watches a window from outside, as a person at the screen would,
// so that an end-to-end test can work the real panel and see what it shows. Every action that
// does or sees something prints one line that starts with the wall-clock time (seconds since the
// epoch, with microseconds), the clock the virtual generator logs with, so that a test can time
// a key press against the report it causes.
//
//   tivolan-e2e-screen [--name <title> | --window <id>] [--wait-window <ms>] [--key-delay <ms>]
//                      <action>...
//
// Coordinates are the window's own. Actions, run in order:
//   id                         "id <window id>", for --window in later calls
//   size                       "size <width> <height>"
//   pixel <x> <y>              "pixel <x> <y> #rrggbb"
//   wait <x> <y> #rrggbb <ms>  prints "watch <x> <y> <colour now>", then polls until the pixel
//                              has that colour: "seen <x> <y> #rrggbb"; on time-out prints
//                              "timeout <x> <y> <last colour>" and fails
//   hash <x> <y> <w> <h>       "hash <x> <y> <w> <h> <digest>": equal pictures, equal digests
//   find <x> <y> <w> <h> #rrggbb
//                              "found <x> <y> <w> <h>": the smallest rectangle that holds every
//                              pixel of that colour in the region given; "absent #rrggbb" and a
//                              failure when none is
//   shot <file>                saves the window as a PPM picture
//   focus                      gives the window the keyboard focus
//   close                      asks the window to close, as its frame's close button would
//   click <x> <y>, dblclick <x> <y>, move <x> <y>
//   key <combination>          "key <combination>", e.g. ctrl+a, End, BackSpace, 5
//   type <text>                one "key" line a character (digits, letters, . , - and blanks)
//   pause <ms>
//   clipboard                  "clipboard <text>"; fails when no one hands over any text
//   copy                       presses ctrl+c and prints what that put on the clipboard, as
//                              "clipboard <text>"; fails when nothing new arrives
//   toplevels                  "toplevels <count> <title>|<title>...": the showing top-level
//                              windows, menus and tool tips left out
// Exit status: 0 done, 1 a wait timed out or the clipboard was empty, 2 usage, 3 no display or
// no such window.
#include <algorithm>
#include <chrono>
#include <cinttypes>
#include <cstdio>
#include <cstdlib>
#include <exception>
#include <string>
#include <thread>
#include <vector>

#include "tests/e2e/screen/XScreen.h"

namespace {

constexpr int ExitDone = 0;
constexpr int ExitNotSeen = 1;
constexpr int ExitUsage = 2;
constexpr int ExitNoWindow = 3;
constexpr std::chrono::milliseconds DefaultKeyDelay{30};
constexpr std::chrono::milliseconds PixelPollPeriod{2};
// How long the panel may take to answer a clipboard request: a bound for a busy, emulated and
// perhaps instrumented panel, not a figure of speed.
constexpr std::chrono::milliseconds ClipboardAnswerLimit{60000};

using Clock = std::chrono::steady_clock;

// Prints "<epoch seconds>.<microseconds> " in front of what an action reports.
void printStamped(const std::string& what) {
  const auto sinceEpoch = std::chrono::system_clock::now().time_since_epoch();
  const long long micros =
      std::chrono::duration_cast<std::chrono::microseconds>(sinceEpoch).count();
  constexpr long long MicrosPerSecond = 1'000'000;
  std::printf("%lld.%06lld %s\n", micros / MicrosPerSecond, micros % MicrosPerSecond, what.c_str());
  std::fflush(stdout);
}

// FNV-1a over the pixels' bytes: enough to tell two pictures of a region apart.
std::uint64_t digest(const std::vector<Rgb>& pixels) {
  constexpr std::uint64_t FnvOffset = 14695981039346656037ULL;
  constexpr std::uint64_t FnvPrime = 1099511628211ULL;
  std::uint64_t hash = FnvOffset;
  for (const Rgb& colour : pixels) {
    for (const std::uint8_t byte : {colour.red, colour.green, colour.blue}) {
      hash = (hash ^ byte) * FnvPrime;
    }
  }
  return hash;
}

// The key that types a character, by its X name.
std::string keyNameFor(char c) {
  switch (c) {
    case '.':
      return "period";
    case ',':
      return "comma";
    case '-':
      return "minus";
    case '+':
      return "plus";
    case ' ':
      return "space";
    default:
      return std::string(1, c);
  }
}

class ActionRunner {
 public:
  ActionRunner(XScreen& screen, std::chrono::milliseconds keyDelay)
      : screen_(screen), keyDelay_(keyDelay) {}

  // Runs the actions in order; the exit status.
  int run(const std::vector<std::string>& words) {
    words_ = &words;
    next_ = 0;
    while (next_ < words.size()) {
      const std::string action = words[next_++];
      if (screen_.target() == 0 && needsWindow(action)) {
        std::fprintf(stderr, "tivolan-e2e-screen: %s needs --name or --window\n", action.c_str());
        return ExitUsage;
      }
      const int status = runOne(action);
      if (status != ExitDone) {
        return status;
      }
    }
    return ExitDone;
  }

 private:
  bool take(std::string& word) {
    if (next_ >= words_->size()) {
      return false;
    }
    word = (*words_)[next_++];
    return true;
  }
  bool takeInt(int& value) {
    std::string word;
    if (!take(word)) {
      return false;
    }
    char* end = nullptr;
    value = static_cast<int>(std::strtol(word.c_str(), &end, 10));
    return *end == '\0' && !word.empty();
  }
  bool takePoint(int& x, int& y) { return takeInt(x) && takeInt(y); }

  static bool needsWindow(const std::string& action) {
    return action != "key" && action != "type" && action != "pause" && action != "clipboard" &&
           action != "copy" && action != "toplevels";
  }

  int usage(const std::string& action) {
    std::fprintf(stderr, "tivolan-e2e-screen: missing or bad arguments for %s\n", action.c_str());
    return ExitUsage;
  }

  int runOne(const std::string& action) {
    int x = 0;
    int y = 0;
    if (action == "id") {
      char id[24];
      std::snprintf(id, sizeof id, "0x%lx", screen_.target());
      printStamped(std::string("id ") + id);
    } else if (action == "size") {
      const auto [width, height] = screen_.targetSize();
      printStamped("size " + std::to_string(width) + " " + std::to_string(height));
    } else if (action == "pixel") {
      if (!takePoint(x, y)) {
        return usage(action);
      }
      printStamped("pixel " + point(x, y) + " " + formatRgb(screen_.pixel(x, y)));
    } else if (action == "wait") {
      return waitForColour();
    } else if (action == "hash") {
      int width = 0;
      int height = 0;
      if (!takePoint(x, y) || !takePoint(width, height)) {
        return usage(action);
      }
      char text[24];
      std::snprintf(text, sizeof text, "%016" PRIx64, digest(screen_.region(x, y, width, height)));
      printStamped("hash " + point(x, y) + " " + point(width, height) + " " + text);
    } else if (action == "find") {
      int width = 0;
      int height = 0;
      std::string text;
      if (!takePoint(x, y) || !takePoint(width, height) || width <= 0 || height <= 0 ||
          !take(text) || !parseRgb(text)) {
        return usage(action);
      }
      return findColour(x, y, width, height, *parseRgb(text));
    } else if (action == "shot") {
      std::string path;
      if (!take(path)) {
        return usage(action);
      }
      screen_.savePicture(path);
    } else if (action == "focus") {
      screen_.focusTarget();
    } else if (action == "close") {
      printStamped("close");
      screen_.closeTarget();
    } else if (action == "click" || action == "dblclick") {
      if (!takePoint(x, y)) {
        return usage(action);
      }
      printStamped(action + " " + point(x, y));
      screen_.click(x, y, action == "click" ? 1 : 2);
    } else if (action == "move") {
      if (!takePoint(x, y)) {
        return usage(action);
      }
      screen_.movePointer(x, y);
    } else if (action == "key") {
      std::string combination;
      return take(combination) ? press(combination) : usage(action);
    } else if (action == "type") {
      std::string text;
      if (!take(text)) {
        return usage(action);
      }
      for (const char c : text) {
        if (const int status = press(keyNameFor(c)); status != ExitDone) {
          return status;
        }
      }
    } else if (action == "pause") {
      int ms = 0;
      if (!takeInt(ms)) {
        return usage(action);
      }
      std::this_thread::sleep_for(std::chrono::milliseconds(ms));
    } else if (action == "clipboard" || action == "copy") {
      const auto text = action == "copy" ? screen_.copyText(ClipboardAnswerLimit)
                                         : screen_.clipboardText(ClipboardAnswerLimit);
      if (!text) {
        printStamped("clipboard-empty");
        return ExitNotSeen;
      }
      printStamped("clipboard " + *text);
    } else if (action == "toplevels") {
      std::string names;
      int count = 0;
      for (const TopLevel& window : screen_.showingTopLevels()) {
        if (window.overrideRedirect) {
          continue;
        }
        names += (count++ == 0 ? "" : "|") + window.name;
      }
      printStamped("toplevels " + std::to_string(count) + " " + names);
    } else {
      std::fprintf(stderr, "tivolan-e2e-screen: unknown action %s\n", action.c_str());
      return ExitUsage;
    }
    return ExitDone;
  }

  int press(const std::string& combination) {
    // Stamped before the key goes out: the time a person's finger would have pressed it.
    printStamped("key " + combination);
    if (!screen_.pressKey(combination)) {
      std::fprintf(stderr, "tivolan-e2e-screen: unknown key %s\n", combination.c_str());
      return ExitUsage;
    }
    std::this_thread::sleep_for(keyDelay_);
    return ExitDone;
  }

  // Where a colour shows in the target: a window whose frame and menu bar the program or its
  // platform draws, not the toolkit, is found by a colour of its own (the detection label).
  int findColour(int regionX, int regionY, int width, int height, Rgb colour) {
    const std::vector<Rgb> pixels = screen_.region(regionX, regionY, width, height);
    int left = width;
    int top = height;
    int right = -1;
    int bottom = -1;
    for (int y = 0; y < height; ++y) {
      for (int x = 0; x < width; ++x) {
        if (pixels[static_cast<std::size_t>(y) * static_cast<std::size_t>(width) +
                   static_cast<std::size_t>(x)] == colour) {
          left = std::min(left, x);
          right = std::max(right, x);
          top = std::min(top, y);
          bottom = std::max(bottom, y);
        }
      }
    }
    if (right < 0) {
      printStamped("absent " + formatRgb(colour));
      return ExitNotSeen;
    }
    printStamped("found " + point(regionX + left, regionY + top) + " " +
                 point(right - left + 1, bottom - top + 1));
    return ExitDone;
  }

  int waitForColour() {
    int x = 0;
    int y = 0;
    std::string colourText;
    int limitMs = 0;
    if (!takePoint(x, y) || !take(colourText) || !takeInt(limitMs)) {
      return usage("wait");
    }
    const std::optional<Rgb> wanted = parseRgb(colourText);
    if (!wanted) {
      return usage("wait");
    }
    const auto deadline = Clock::now() + std::chrono::milliseconds(limitMs);
    // Tells a test that the watch has begun, so it can set off the change only now.
    printStamped("watch " + point(x, y) + " " + formatRgb(screen_.pixel(x, y)));
    for (;;) {
      const Rgb seen = screen_.pixel(x, y);
      if (seen == *wanted) {
        printStamped("seen " + point(x, y) + " " + formatRgb(seen));
        return ExitDone;
      }
      if (Clock::now() >= deadline) {
        printStamped("timeout " + point(x, y) + " " + formatRgb(seen));
        return ExitNotSeen;
      }
      std::this_thread::sleep_for(PixelPollPeriod);
    }
  }

  static std::string point(int x, int y) { return std::to_string(x) + " " + std::to_string(y); }

  XScreen& screen_;
  std::chrono::milliseconds keyDelay_;
  const std::vector<std::string>* words_ = nullptr;
  std::size_t next_ = 0;
};

int usage() {
  std::fputs(
      "usage: tivolan-e2e-screen [--name <title> | --window <id>] [--wait-window <ms>]\n"
      "                          [--key-delay <ms>] <action>...\n"
      "actions: id, size, pixel x y, wait x y #rrggbb ms, hash x y w h, shot file, focus, close,\n"
      "         click x y, dblclick x y, move x y, key combination, type text, pause ms,\n"
      "         clipboard, copy, toplevels\n",
      stderr);
  return ExitUsage;
}

}  // namespace

int main(int argc, char** argv) {
  std::string name;
  Window window = 0;
  int waitWindowMs = 0;
  std::chrono::milliseconds keyDelay = DefaultKeyDelay;
  int first = 1;
  for (; first + 1 < argc; first += 2) {
    const std::string option = argv[first];
    const char* value = argv[first + 1];
    if (option == "--name") {
      name = value;
    } else if (option == "--window") {
      window = static_cast<Window>(std::strtoul(value, nullptr, 0));
    } else if (option == "--wait-window") {
      waitWindowMs = std::atoi(value);
    } else if (option == "--key-delay") {
      keyDelay = std::chrono::milliseconds(std::atoi(value));
    } else {
      break;
    }
  }
  if (first >= argc) {
    return usage();
  }
  try {
    XScreen screen;
    if (!name.empty()) {
      const auto found = screen.findWindow(name, std::chrono::milliseconds(waitWindowMs));
      if (!found) {
        std::fprintf(stderr, "tivolan-e2e-screen: no window named %s\n", name.c_str());
        return ExitNoWindow;
      }
      window = *found;
    }
    screen.setTarget(window);
    ActionRunner runner(screen, keyDelay);
    return runner.run(std::vector<std::string>(argv + first, argv + argc));
  } catch (const std::exception& error) {
    std::fprintf(stderr, "tivolan-e2e-screen: %s\n", error.what());
    return ExitNoWindow;
  }
}
