#include "app/PanelApplication.h"

#include "app/DesignFonts.h"
#include "app/PanelStyle.h"
#include "app/WindowIcon.h"

namespace detail {

FixedArguments::FixedArguments(const char* programName)
    : name(programName), argv{name.data(), nullptr} {}

}  // namespace detail

PanelApplication::PanelApplication(const char* programName)
    : FixedArguments(programName), QApplication(argc, argv) {
  setStyle(new PanelStyle);
  loadDesignFonts();
  setPanelIconAfterFirstPaint(this);
}
