#pragma once
// Throw-away certificates and detached signatures for the update tests, made with the OpenSSL API.
#include <string>

namespace testpki {

struct Identity {
    std::string certPem;
    std::string keyPem;
};

enum class Validity { Current, Expired };

// A self-signed CA.
Identity MakeCa(const std::string& commonName);
// A code signing certificate for commonName issued by ca.
Identity MakeSigner(const Identity& ca, const std::string& commonName, Validity validity = Validity::Current);

// Detached DER signature over data by signer.
std::string SignDetached(const Identity& signer, const std::string& data);

void WriteFile(const std::string& path, const std::string& data);

}  // namespace testpki
