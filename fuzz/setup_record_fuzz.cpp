// Setup record decoding from a buffer of any size.
#include <cstdint>

#include "kormund/SetupRecord.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    kormund::TSetupFileRecord r;
    kormund::DecodeSetupRecord(data, size, r);
    (void)kormund::SetupMagicValid(r);
    auto again = kormund::EncodeSetupRecord(r);
    (void)again;
    return 0;
}
