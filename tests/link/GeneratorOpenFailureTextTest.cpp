// The words of the line that says why a generator is not taken.
#include "link/GeneratorOpenFailureText.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <string>

namespace {

struct Case {
  const char* name;
  hid::OpenFailure failure;
  std::string line;
};

const Case Cases[] = {
    // Access denied: what to do, whatever the system's text.
    {"access denied",
     {true, EACCES, "Permission denied"},
     "Générateur trouvé sur /dev/hidraw3, accès refusé : installez la règle udev (voir README)"},
    {"access denied, Windows",
     {true, 5, "Accès refusé."},
     "Générateur trouvé sur /dev/hidraw3, accès refusé : installez la règle udev (voir README)"},
    // Any other failure: the system's own text, in the system's language.
    {"busy",
     {false, EBUSY, "Device or resource busy"},
     "Générateur trouvé sur /dev/hidraw3, ouverture impossible : Device or resource busy"},
    {"a localised text",
     {false, EIO, "Erreur d'entrée/sortie"},
     "Générateur trouvé sur /dev/hidraw3, ouverture impossible : Erreur d'entrée/sortie"},
    {"no text from the system",
     {false, 1167, ""},
     "Générateur trouvé sur /dev/hidraw3, ouverture impossible : erreur 1167"},
};

TEST(GeneratorOpenFailureText, OneLineForEachKindOfFailure) {
  for (const Case& c : Cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(generatorOpenFailureText("/dev/hidraw3", c.failure), c.line);
  }
}

}  // namespace
