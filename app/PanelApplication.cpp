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
  // Wayland compositors find the window's desktop entry, and with it its name and icon, by this.
  setDesktopFileName(QStringLiteral("org.tivolan.Tivolan"));
  setStyle(new PanelStyle);
  loadDesignFonts();
  setPanelIconAfterFirstPaint(this);
}
