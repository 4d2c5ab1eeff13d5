// The receive transaction over Ethernet: each answer of the script is one read event of the socket
// (at most the 101 bytes the read event keeps). See TransactionFuzz.h.
#include "TransactionFuzz.h"

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    fuzz::EnsureApplication();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    fuzz::ReceiveOverEvents(data, size, kormund::EthernetRules, false, kormund::EthRxBufferSize);
    return 0;
}
