// Stand-ins until the image builder, the batch import of setup files and the Ethernet transactions
// exist: the builder writes a fresh image without coefficients, the import adds nothing, and the
// Ethernet transactions fail.
#include "kormund/Program.h"

namespace kormund {

void GeneraBClick(Program& p) {
    auto& buf = p.Serial.ImageBuffer;
    WriteImageHeader(buf, p.Main.SystemName);
    WriteImageFill(buf);
}

void ImportSetupFiles(Program& p) { p.Library.LibraryBuffer.fill(0); }

uint8_t SendCommandEthernet(Program&, uint8_t, uint8_t, uint16_t, bool) { return 1; }

void ReadMemoryEthernet(Program&, int32_t) {}

}  // namespace kormund
