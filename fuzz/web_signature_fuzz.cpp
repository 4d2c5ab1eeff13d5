// The detached signature reader on arbitrary signature bytes, against the system's trust store.
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "net/Signature.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static const net::TrustStore store("/etc/ssl/certs/ca-certificates.crt");
    const auto r = net::VerifyDetachedSignatureBytes(
        "installer", std::string_view(reinterpret_cast<const char*>(data), size), store, "Zorcab Acoustics");
    if (r.ok) __builtin_trap();  // nothing here is signed by a trusted publisher
    return 0;
}
