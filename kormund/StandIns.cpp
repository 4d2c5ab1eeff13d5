// Stand-ins until the image builder and the batch import of setup files exist: the builder writes a
// fresh image without coefficients, the import adds nothing.
#include "kormund/Program.h"

namespace kormund {

void GeneraBClick(Program& p) {
    auto& buf = p.Serial.ImageBuffer;
    WriteImageHeader(buf, p.Main.SystemName);
    WriteImageFill(buf);
}

void ImportSetupFiles(Program& p) { p.Library.LibraryBuffer.fill(0); }

}  // namespace kormund
