#include "link/GeneratorOpenFailureText.h"

namespace {

constexpr const char* FoundOn = "Générateur trouvé sur ";
// What the user can do about it: the README's section on a label that stays red gives the rule
// and the commands.
constexpr const char* AccessDenied = ", accès refusé : installez la règle udev (voir README)";
constexpr const char* CannotOpen = ", ouverture impossible : ";

}  // namespace

std::string generatorOpenFailureText(const std::string& node, const hid::OpenFailure& failure) {
  std::string text = FoundOn + node;
  if (failure.accessDenied) {
    return text + AccessDenied;
  }
  // A system without a text of its own for the code still names the code.
  const std::string reason =
      failure.reason.empty() ? "erreur " + std::to_string(failure.errorCode) : failure.reason;
  return text + CannotOpen + reason;
}

std::string generatorOpenProblemText(const std::string& node, const hid::OpenFailure& failure) {
  std::string text = generatorOpenFailureText(node, failure);
  if (failure.accessDenied && !failure.reason.empty()) {
    text += " (" + failure.reason + ")";
  }
  return text;
}
