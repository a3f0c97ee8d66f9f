/*
 * Fills in the simulated backend's device profile, packing the start-up settings of every
 * generator into one output report that also serves as the input report given on request.
 */
#include "scpid/SimulatedGenerator.h"

#include "protocol/GeneratorIdentity.h"
#include "protocol/GeneratorReading.h"

hid::SimulatedBackend::DeviceProfile simulatedGeneratorProfile() {
  hid::SimulatedBackend::DeviceProfile generator;
  generator.vendorId = GenVendorId;
  generator.productId = GenProductId;
  generator.productString = GeneratorProductName(u" Tivolan DDS Generator (simulated)");
  generator.serialNumberString = u"SIMULATED";
  generator.echo = true;
  BothGenerators startup;
  // Generators are numbered from 1, so GenCount itself is included.
  for (int gen = 1; gen <= GenCount; ++gen) {
    startup[gen] = panelStartupSettings(gen);
  }
  const TReportBuffer report = outputReport(startup);
  generator.inputReportOnRequest = std::vector<std::uint8_t>(report.begin(), report.end());
  return generator;
}
