// Wires the LAN remote into the running host.
#include "app/run.h"

namespace zlm::app {

void start_lan_remote(shell::Shell& /*app*/, Ports& /*ports*/) {
  // The remote state and the LAN-server thread join here once the LAN server lands; until then
  // the four remote commands answer the shell's "state not managed" error (ports.remote is null).
}

}  // namespace zlm::app
