#include "win32-response/SessionWords.h"

#include "win32-response/WideUtf8.h"

std::wstring sessionEndWords(const SessionEnd& end) {
  const std::wstring measured = std::to_wstring(end.measured);
  const std::wstring steps = std::to_wstring(end.steps);
  std::wstring text;
  switch (end.kind) {
    case SessionEnd::Kind::Completed:
      text = L"Measured ";
      text += steps;
      text += L" steps.";
      return text;
    case SessionEnd::Kind::Stopped:
      text = L"Stopped after step ";
      text += measured;
      text += L" of ";
      text += steps;
      text += L".";
      return text;
    case SessionEnd::Kind::GeneratorLost:
      text = L"The generator was unplugged after step ";
      text += measured;
      text += L" of ";
      text += steps;
      text += L".";
      return text;
    case SessionEnd::Kind::WriteFailed:
      text = L"The report of step ";
      text += std::to_wstring(end.measured + 1);
      text += L" could not be written.";
      return text;
    case SessionEnd::Kind::SilentCard:
      text = L"The capture device \"";
      text += win32::WideFromUtf8(end.input);
      text += L"\" delivered nothing for ";
      text += std::to_wstring(end.silence.count());
      text += L" s.";
      return text;
    case SessionEnd::Kind::NoFirstReport:
      text = L"No report from the generator within ";
      text += std::to_wstring(end.reportWait.count());
      text +=
          L" ms: the other generator's settings are unknown. Let it report (the panel's "
          L"generator does when asked), then start again.";
      return text;
    case SessionEnd::Kind::StoppedWaiting:
      return L"Stopped before the first step.";
    case SessionEnd::Kind::NoCapture:
      return L"This build has no sound-card capture.";
    case SessionEnd::Kind::CaptureFailed:
    case SessionEnd::Kind::StepFailed:
    case SessionEnd::Kind::PlanRefused:
    case SessionEnd::Kind::NotBound:
    case SessionEnd::Kind::CaptureNotOpened:
      break;
  }
  return win32::WideFromUtf8(end.message);
}

std::wstring generatorWords(const GeneratorState& state) {
  switch (state.kind) {
    case GeneratorState::Kind::Bound: {
      std::wstring text = L"Generator on ";
      text += win32::WideFromUtf8(state.node);
      return text;
    }
    case GeneratorState::Kind::Unplugged:
      return L"Generator unplugged";
    case GeneratorState::Kind::NotBound:
      break;
  }
  return win32::WideFromUtf8(state.message);
}
