// The one line that tells the user why a generator found on the machine is not taken. The
// window's status line and the command-line tool's listing say it in the same words.
#pragma once

#include <string>

#include "device/hid/HidBackend.h"

// For a node the user may not open (EACCES, EPERM, ERROR_ACCESS_DENIED):
//   "Générateur trouvé sur /dev/hidraw3, accès refusé : installez la règle udev (voir README)"
// for any other failure, the system's own text for it:
//   "Générateur trouvé sur /dev/hidraw3, ouverture impossible : Device or resource busy"
// node is the device's path as the system names it. UTF-8, as the failure's reason is.
std::string generatorOpenFailureText(const std::string& node, const hid::OpenFailure& failure);
// The same line for a script's user, who also wants the system's words where the line for a
// refused access does not carry them: "... (voir README) (Permission denied)".
std::string generatorOpenProblemText(const std::string& node, const hid::OpenFailure& failure);
