// What the panel core needs of a window, whatever its toolkit: its generator controls, named by
// generator and role, the detection label, the status bar and the thread's message processing.
// A window implements this over its own controls and forwards their events to the core; it
// decides nothing itself.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <string>

namespace panel {

// The seven controls of one generator, in the order the change handler is bound to them.
enum class Role : std::uint8_t {
  Enabled,    // check box "Générateur actif" (cbGenEnabled1, cbGenEnabled2)
  Sine,       // radio button "Sinus" (rbWfSinus1, ...)
  Triangle,   // radio button "Triangle"
  Square,     // radio button "Carré"
  Freq,       // numeric field "Fréquence (Hz)" (seFreq1, ...)
  Phase,      // numeric field "Phase (degrés)"
  Amplitude,  // numeric field "Amplitude (dBu)"
};
inline constexpr std::size_t RoleCount = 7;
inline constexpr std::array<Role, RoleCount> AllRoles = {Role::Enabled,  Role::Sine, Role::Triangle,
                                                         Role::Square,   Role::Freq, Role::Phase,
                                                         Role::Amplitude};
// The six controls that a generator's box turns off with it.
inline constexpr std::array<Role, RoleCount - 1> FollowerRoles = {
    Role::Sine, Role::Triangle, Role::Square, Role::Freq, Role::Phase, Role::Amplitude};

// One generator control: generator 1 or 2 and its role.
struct ControlId {
  std::uint8_t gen = 1;
  Role role = Role::Enabled;
  bool operator==(const ControlId&) const = default;
};

inline constexpr std::size_t GeneratorControlCount = 2 * RoleCount;
// Position of a control among the fourteen: generator 1's seven, then generator 2's.
constexpr std::size_t ControlIndex(ControlId id) {
  return (id.gen - 1u) * RoleCount + static_cast<std::size_t>(id.role);
}

struct Rgb {
  std::uint8_t r = 0;
  std::uint8_t g = 0;
  std::uint8_t b = 0;
  bool operator==(const Rgb&) const = default;
};

class PanelView {
 public:
  virtual ~PanelView() = default;

  // Greys a control and blocks user input to it, or gives it back. Raises no click or change by
  // itself; a numeric field that loses the focus this way re-formats its text as on any loss of
  // focus.
  virtual void SetEnabled(ControlId control, bool enabled) = 0;
  // Whether a check box or radio button is checked.
  virtual bool Checked(ControlId control) const = 0;
  // Checks a radio button as a user's click would: its siblings of the same generator are
  // unchecked, then it raises its click event. A button already checked raises nothing.
  virtual void Check(ControlId button) = 0;
  // A numeric field's value: what its text says with the user's decimal separator, 0.0 for empty
  // or unreadable text; never limited to the field's range.
  virtual double FloatValue(ControlId field) const = 0;
  // Writes value with the field's display precision; raises its change event when the text
  // changes.
  virtual void SetFloatValue(ControlId field, double value) = 0;
  // True when the field's text already reads as value at its display precision.
  virtual bool Shows(ControlId field, double value) const = 0;

  // The detection label's caption on its background colour.
  virtual void SetDetectionLabel(const std::u16string& caption, Rgb colour) = 0;
  // The text of a panel of the status bar.
  virtual void SetStatusText(int panel, const std::u16string& text) = 0;
  // Reports an error that escaped a handler (a message box with its text); the program goes on.
  virtual void ShowHandlerError(const std::u16string& text) = 0;
  // A line for whoever reads the program's log, where the window is not at hand.
  virtual void Log(const std::u16string& line) = 0;
  // Handles every pending message of the window's thread.
  virtual void ProcessMessages() = 0;
};

}  // namespace panel
