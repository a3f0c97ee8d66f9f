// The name the daemon announces its service under (mDNS/DNS-SD): one per daemon on the network,
// so two daemons on one machine, each serving the generator of its own serial number, show up as
// two instruments in a browser.
#pragma once

#include <optional>
#include <string>

// "Tivolan DDS generator on bench-pc", or with a serial number chosen (--serial),
// "Tivolan DDS generator TV-0042 on bench-pc".
std::string announcedServiceName(const std::string& host,
                                 const std::optional<std::string>& serialNumber);
