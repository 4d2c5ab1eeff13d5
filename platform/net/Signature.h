#pragma once
// Code-signature check of a downloaded file: a detached CMS (PKCS#7) signature in file + ".p7s",
// DER or PEM, verified with OpenSSL against a trust store.
#include <string>

namespace net {

struct SignatureCheck {
    bool ok = false;
    std::string reason;  // why it failed, for the log and the tests
};

// The signature must cover exactly the bytes of file, every signer certificate must chain to a CA in
// trustStoreFile (PEM) and be valid now, carry code signing among its key purposes when it lists
// any, and its subject's common name must equal publisher. An empty publisher or trust store fails.
SignatureCheck VerifyDetachedSignature(const std::string& file, const std::string& signatureFile,
                                       const std::string& trustStoreFile, const std::string& publisher);

}  // namespace net
