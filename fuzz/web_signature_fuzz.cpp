// The detached signature reader on arbitrary signature bytes.
#include <cstddef>
#include <cstdint>
#include <string>

#include "FuzzSupport.h"
#include "net/Signature.h"

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    fuzz::WriteFile(fuzz::Folder() + "file.bin", "installer", 9);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string& folder = fuzz::Folder();
    fuzz::WriteFile(folder + "file.bin.p7s", data, size);
    const auto r = net::VerifyDetachedSignature(folder + "file.bin", folder + "file.bin.p7s",
                                                "/etc/ssl/certs/ca-certificates.crt", "Zorcab Acoustics");
    if (r.ok) __builtin_trap();  // nothing here is signed by a trusted publisher
    return 0;
}
