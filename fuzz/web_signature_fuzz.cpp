// The detached signature reader on arbitrary signature bytes.
#include <cstddef>
#include <cstdint>
#include <fstream>
#include <string>
#include <unistd.h>

#include "net/Signature.h"

namespace {
std::string folder;

void Write(const std::string& path, const void* data, size_t size) {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(static_cast<const char*>(data), static_cast<std::streamsize>(size));
}
}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    char tmpl[] = "/tmp/web_signature_fuzz.XXXXXX";
    folder = mkdtemp(tmpl) ? std::string(tmpl) + "/" : std::string("/tmp/");
    Write(folder + "file.bin", "installer", 9);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    Write(folder + "file.bin.p7s", data, size);
    const auto r = net::VerifyDetachedSignature(folder + "file.bin", folder + "file.bin.p7s",
                                                "/etc/ssl/certs/ca-certificates.crt", "Zorcab Acoustics");
    if (r.ok) __builtin_trap();  // nothing here is signed by a trusted publisher
    return 0;
}
