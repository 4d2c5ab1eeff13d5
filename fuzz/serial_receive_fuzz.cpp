// The receive transaction over the serial port: the answers to one write of the host are one piece
// of the receive events. See TransactionFuzz.h.
#include "TransactionFuzz.h"

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    fuzz::EnsureApplication();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    fuzz::ReceiveOverEvents(data, size, kormund::SerialRules, true, SIZE_MAX);
    return 0;
}
