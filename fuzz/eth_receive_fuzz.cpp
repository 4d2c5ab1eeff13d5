// The receive transaction over Ethernet: the script's answers come in read events of the socket (at
// most the 101 bytes a read event keeps). See TransactionFuzz.h.
#include "TransactionFuzz.h"

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    fuzz::EnsureApplication();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    fuzz::ReceiveOverEvents(data, size, kormund::EthernetRules, false, kormund::EthRxBufferSize);
    return 0;
}
