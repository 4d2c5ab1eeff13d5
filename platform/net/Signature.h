#pragma once
// Code-signature check of a downloaded file: a detached CMS (PKCS#7) signature in file + ".p7s",
// DER or PEM, verified with OpenSSL against a trust store.
#include <memory>
#include <string>
#include <string_view>

typedef struct x509_store_st X509_STORE;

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

// The CA certificates of a trust store file, read once for any number of checks.
class TrustStore {
public:
    explicit TrustStore(const std::string& trustStoreFile);
    ~TrustStore();
    X509_STORE* Store() const { return store_.get(); }  // null when the file could not be read
    const std::string& Error() const { return error_; }

private:
    struct Free {
        void operator()(X509_STORE* s) const;
    };
    std::unique_ptr<X509_STORE, Free> store_;
    std::string error_;
};

// The same check on bytes already read: content is the file, signature its ".p7s".
SignatureCheck VerifyDetachedSignatureBytes(std::string_view content, std::string_view signature,
                                            const TrustStore& trustStore, const std::string& publisher);

}  // namespace net
