// The panel over one simulated generator, for trying it without the hardware. The generator
// answers each control report with an input report of the same settings, as the real one does.
#include <memory>

#include "app/PanelApplication.h"
#include "app/frmMain.h"
#include "device/hid/sim/SimulatedBackend.h"
#include "protocol/GeneratorIdentity.h"

int main() {
  PanelApplication application("tivolan-demo");

  auto backend = std::make_unique<hid::SimulatedBackend>();
  hid::SimulatedBackend::DeviceProfile generator;
  generator.vendorId = GenVendorId;
  generator.productId = GenProductId;
  generator.productString = GeneratorProductName(u" Tivolan DDS (simulé)");
  generator.echo = true;
  backend->plug(generator);
  auto changes = backend->makeChangeSource();

  TfmMain window(std::move(backend), std::move(changes));
  window.setWindowTitle(QStringLiteral("Tivolan — démo"));
  window.show();
  const int exitCode = QApplication::exec();
  return exitCode;
}
