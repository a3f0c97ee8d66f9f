// A numeric field for a floating-point value shown with one decimal, on the system's own
// controls: a right-aligned edit with an up-down control inside its right edge, and a caption
// label above it in the field's parent.
//
// The field never limits what it holds. Its minimum and maximum are stored for whoever wants
// them, but typing, stepping and value writes are not clamped, and FloatValue() returns what the
// text says, also outside that range and below zero. Every change of the text, whatever its cause,
// sends the parent one WM_COMMAND with EN_CHANGE, the field's id and its window, as an edit does.
#pragma once

#include <windows.h>

#include <string>

#include "win32/GdiObject.h"

namespace win32 {

class FloatSpinEdit {
 public:
  // The field at bounds in parent's client area, with its control id; the caption goes above.
  // Its fonts and parts are sized for dpi dots per inch.
  FloatSpinEdit(HWND parent, int controlId, const RECT& bounds, int dpi = 96);
  ~FloatSpinEdit();
  FloatSpinEdit(const FloatSpinEdit&) = delete;
  FloatSpinEdit& operator=(const FloatSpinEdit&) = delete;

  // The value the text says, read with the user's decimal separator. Empty text (after trimming
  // blanks) and text that does not read as a number give 0.0.
  double FloatValue() const;
  // Replaces the text by value with one decimal. Changes (and notifies) only when the text does.
  void setFloatValue(double value);
  std::wstring text() const;

  // The nominal range. Stored only: nothing in the field enforces it.
  double minFloatValue() const { return minFloatValue_; }
  double maxFloatValue() const { return maxFloatValue_; }
  void setFloatRange(double minValue, double maxValue);

  // Moves the field to bounds and sizes its fonts and parts for dpi dots per inch, as when the
  // window moves to a screen of another resolution.
  void placeAt(const RECT& bounds, int dpi);

  std::wstring caption() const;
  void setCaption(const std::wstring& caption);
  // What a screen reader calls the field, its edit and its up-down control (the caption alone
  // by default, which the edit inside the frame is not next to).
  void setAccessibleName(const std::wstring& name);

  // Adds steps increments of 0.1 (pages of 1.0) to the value; negative values go down.
  void stepBy(int steps);
  void pageStepBy(int pages);

  // value as the field shows it: one decimal in the user's locale, halves to the even neighbour,
  // no thousands separator.
  static std::wstring formatValue(double value);

  // The parts, for whoever needs to reach them directly (tests drive them with real messages).
  HWND handle() const { return frame_; }
  HWND editHandle() const { return edit_; }
  HWND upDownHandle() const { return upDown_; }
  HWND captionHandle() const { return caption_; }

 private:
  struct Procedures;

  void addToValue(double delta);
  void turnWheel(int delta);
  void editFocusLeft(HWND newFocus);
  void showFocusedLook(bool focused);
  void enableParts(bool enabled);
  void notifyChange();
  HBRUSH editColours(HDC dc) const;
  HBRUSH disabledEditColours(HDC dc) const;
  void paintDisabledEdit();
  void paintDisabledCaption();
  void placeCaption();

  HWND parent_ = nullptr;
  int controlId_ = 0;
  HWND frame_ = nullptr;
  HWND edit_ = nullptr;
  HWND upDown_ = nullptr;
  HWND caption_ = nullptr;
  OwnedFont fieldFont_;
  OwnedFont captionFont_;
  OwnedBrush fieldBackground_;
  OwnedBrush disabledBackground_;
  int captionGap_ = 0;
  bool focusedLook_ = false;
  double minFloatValue_ = 0.0;
  double maxFloatValue_ = 0.0;
  // Wheel movement not yet worth a whole notch (high-resolution wheels and touchpads).
  int wheelRemainder_ = 0;
};

}  // namespace win32
