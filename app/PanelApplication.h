// The application object of the panel's programs. Qt is given the program's name and nothing
// else, so no command-line argument can change how the panel runs; the panel's style and its
// design font are set before any widget exists, its icon as soon as the window has painted.
#pragma once

#include <QApplication>
#include <string>

namespace detail {

// Qt keeps references to argc and argv for the application's whole life: they live in a base
// constructed before QApplication.
struct FixedArguments {
  explicit FixedArguments(const char* programName);

  int argc = 1;
  std::string name;
  char* argv[2];
};

}  // namespace detail

class PanelApplication : private detail::FixedArguments, public QApplication {
 public:
  explicit PanelApplication(const char* programName);
};
