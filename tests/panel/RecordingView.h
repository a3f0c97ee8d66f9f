// A window without a toolkit for the panel core's tests: it keeps each control's state as the
// core leaves it, behaves as the window's controls do where the core relies on it (a checked
// radio button unchecks its siblings and raises its click; a value write raises a change only
// when the text changes) and records what the core tells it.
#pragma once

#include <array>
#include <cmath>
#include <cstdio>
#include <functional>
#include <stdexcept>
#include <string>
#include <vector>

#include "panel/PanelView.h"

namespace panel_test {

using panel::ControlId;
using panel::Role;

class RecordingView : public panel::PanelView {
 public:
  // Where the controls' events go: the core's ControlEvent, once the core exists.
  std::function<void(ControlId)> controlEvent;
  std::function<void()> processMessages;

  // What the core said.
  std::vector<std::u16string> statusTexts;  // the message panel's texts, in order
  std::u16string labelCaption;
  panel::Rgb labelColour;
  std::vector<std::u16string> errors;
  std::vector<std::u16string> logLines;
  // The next value write throws, as a window's call can.
  bool failNextValueWrite = false;

  // The start-up state of the window's controls: both boxes and both sine buttons checked,
  // 1000.0 Hz, phases 0.0 and 180.0, amplitudes -12.0, everything enabled.
  RecordingView() {
    enabled_.fill(true);
    for (std::uint8_t gen = 1; gen <= 2; ++gen) {
      checked_.at(index({gen, Role::Enabled})) = true;
      checked_.at(index({gen, Role::Sine})) = true;
      text_.at(index({gen, Role::Freq})) = "1000.0";
      text_.at(index({gen, Role::Phase})) = gen == 1 ? "0.0" : "180.0";
      text_.at(index({gen, Role::Amplitude})) = "-12.0";
    }
  }

  // --- What a user does ---
  // A click on a check box toggles it; on a radio button checks it (a checked one stays).
  void click(ControlId id) {
    if (!enabled_.at(index(id))) {
      return;
    }
    if (id.role == Role::Enabled) {
      checked_.at(index(id)) = !checked_.at(index(id));
      raise(id);
    } else {
      Check(id);
    }
  }
  // Types text over a field's whole text, one character at a time: one change per character.
  void typeOver(ControlId id, const std::string& text) {
    setText(id, "");
    for (const char c : text) {
      setText(id, text_.at(index(id)) + c);
    }
  }
  const std::string& text(ControlId id) const { return text_.at(index(id)); }
  bool isEnabled(ControlId id) const { return enabled_.at(index(id)); }

  // --- PanelView ---
  void SetEnabled(ControlId id, bool enabled) override { enabled_.at(index(id)) = enabled; }
  bool Checked(ControlId id) const override { return checked_.at(index(id)); }
  void Check(ControlId id) override {
    if (checked_.at(index(id))) {
      return;
    }
    for (const Role sibling : {Role::Sine, Role::Triangle, Role::Square}) {
      checked_.at(index({id.gen, sibling})) = false;
    }
    checked_.at(index(id)) = true;
    raise(id);
  }
  double FloatValue(ControlId id) const override {
    const std::string& text = text_.at(index(id));
    char* end = nullptr;
    const double value = std::strtod(text.c_str(), &end);
    return end == text.c_str() || *end != '\0' ? 0.0 : value;
  }
  void SetFloatValue(ControlId id, double value) override {
    if (failNextValueWrite) {
      failNextValueWrite = false;
      throw std::runtime_error("Panne de la fenêtre");
    }
    setText(id, format(value));
  }
  bool Shows(ControlId id, double value) const override {
    return text_.at(index(id)) == format(value) || format(FloatValue(id)) == format(value);
  }
  void SetDetectionLabel(const std::u16string& caption, panel::Rgb colour) override {
    labelCaption = caption;
    labelColour = colour;
  }
  void SetStatusText(int panel, const std::u16string& text) override {
    if (panel == 1) {
      statusTexts.push_back(text);
    }
  }
  void ShowHandlerError(const std::u16string& text) override { errors.push_back(text); }
  void Log(const std::u16string& line) override { logLines.push_back(line); }
  void ProcessMessages() override {
    if (processMessages) {
      processMessages();
    }
  }

  // One decimal, halves to even, as the window's fields show a value.
  static std::string format(double value) {
    char buffer[64];
    std::snprintf(buffer, sizeof buffer, "%.1f", value);
    return buffer;
  }

 private:
  static std::size_t index(ControlId id) { return panel::ControlIndex(id); }
  void setText(ControlId id, const std::string& text) {
    if (text_.at(index(id)) == text) {
      return;
    }
    text_.at(index(id)) = text;
    raise(id);
  }
  void raise(ControlId id) {
    if (controlEvent) {
      controlEvent(id);
    }
  }

  std::array<bool, panel::GeneratorControlCount> enabled_{};
  std::array<bool, panel::GeneratorControlCount> checked_{};
  std::array<std::string, panel::GeneratorControlCount> text_{};
};

}  // namespace panel_test
