// Stand-ins until the Ethernet transactions exist: they fail.
#include "kormund/Program.h"

namespace kormund {

uint8_t SendCommandEthernet(Program&, uint8_t, uint8_t, uint16_t, bool) { return 1; }

void ReadMemoryEthernet(Program&, int32_t) {}

}  // namespace kormund
