// Scan replies of Ethernet modules: ParseScanReply on the fuzzer's bytes as one datagram.
#include <cstdint>

#include "kormund/RO100.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    kormund::TNet net;
    const int length = int(size < kormund::UdpBufferSize ? size : kormund::UdpBufferSize);  // the receive event cuts longer ones
    (void)kormund::ParseScanReply(data, length, net);
    return 0;
}
