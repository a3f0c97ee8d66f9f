/*
 * Turns a session's end or generator state into one line of text by a switch over its kind. Kinds
 * with wording of their own take a text by its id, with counts, durations or names filled in. The
 * remaining kinds leave the switch and show the message carried in the struct, widened from UTF-8.
 * Neither switch has a default, so a kind added without a case also ends at that message.
 */
#include "win32-response/SessionWords.h"

#include "win32-response/TextIds.h"
#include "win32-response/WideUtf8.h"

std::wstring sessionEndWords(const WindowTexts& texts, const SessionEnd& end) {
  const std::wstring measured = std::to_wstring(end.measured);
  const std::wstring steps = std::to_wstring(end.steps);
  switch (end.kind) {
    case SessionEnd::Kind::Completed:
      return texts.format(TEXT_MEASURED, {steps});
    case SessionEnd::Kind::Stopped:
      return texts.format(TEXT_STOPPED_AFTER, {measured, steps});
    case SessionEnd::Kind::GeneratorLost:
      return texts.format(TEXT_UNPLUGGED_AFTER, {measured, steps});
    case SessionEnd::Kind::WriteFailed:
      // Names the step that failed, the one after those measured: with 4 measured, the text gets
      // 5.
      return texts.format(TEXT_WRITE_FAILED, {std::to_wstring(end.measured + 1)});
    case SessionEnd::Kind::SilentCard:
      return texts.format(TEXT_SILENT_CARD,
                          {win32::WideFromUtf8(end.input), std::to_wstring(end.silence.count())});
    case SessionEnd::Kind::NoFirstReport:
      return texts.format(TEXT_NO_FIRST_REPORT, {std::to_wstring(end.reportWait.count())});
    case SessionEnd::Kind::StoppedWaiting:
      return texts.text(TEXT_STOPPED_WAITING);
    case SessionEnd::Kind::NoCapture:
      return texts.text(TEXT_NO_CAPTURE);
    // These kinds have no text id here; breaking out reaches the return of end.message below.
    case SessionEnd::Kind::CaptureFailed:
    case SessionEnd::Kind::StepFailed:
    case SessionEnd::Kind::PlanRefused:
    case SessionEnd::Kind::NotBound:
    case SessionEnd::Kind::CaptureNotOpened:
      break;
  }
  return win32::WideFromUtf8(end.message);
}

std::wstring generatorWords(const WindowTexts& texts, const GeneratorState& state) {
  switch (state.kind) {
    case GeneratorState::Kind::Bound:
      return texts.format(TEXT_GENERATOR_ON, {win32::WideFromUtf8(state.node)});
    case GeneratorState::Kind::Unplugged:
      return texts.text(TEXT_GENERATOR_UNPLUGGED);
    case GeneratorState::Kind::NotBound:
      break;
  }
  return win32::WideFromUtf8(state.message);
}
