/*
 * Joins a fixed prefix, the serial number when one is given, and the host.
 */
#include "scpid/ServiceName.h"

std::string announcedServiceName(const std::string& host,
                                 const std::optional<std::string>& serialNumber) {
  std::string name = "Tivolan DDS generator ";
  if (serialNumber) {
    name += *serialNumber + " ";
  }
  return name + "on " + host;
}
