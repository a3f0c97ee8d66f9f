// The panel over one simulated generator, for trying it without the hardware. The generator
// answers each control report with an input report of the same settings, as the real one does.
#include <windows.h>

#include <memory>

#include "device/hid/sim/SimulatedBackend.h"
#include "protocol/GeneratorIdentity.h"
#include "win32/MessageLoop.h"
#include "win32/frmMain.h"

int WINAPI wWinMain(HINSTANCE /*instance*/, HINSTANCE /*previous*/, PWSTR /*commandLine*/,
                    int showCommand) {
  auto backend = std::make_unique<hid::SimulatedBackend>();
  hid::SimulatedBackend::DeviceProfile generator;
  generator.vendorId = GenVendorId;
  generator.productId = GenProductId;
  generator.productString = GeneratorProductName(u" Tivolan DDS (simulé)");
  generator.echo = true;
  backend->plug(generator);
  auto changes = backend->makeChangeSource();

  TfmMain window(std::move(backend), std::move(changes));
  window.SetCaption(L"Tivolan — démo");
  window.Show(showCommand);
  return win32::RunMessageLoop(window.handle());
}
