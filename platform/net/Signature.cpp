/*
 * Checks a detached CMS signature over a file's bytes with OpenSSL. The file path entry point
 * reads the file and its signature and hands them to the bytes entry point, which parses the
 * signature as DER or PEM and requires SignedData without embedded content. It then verifies the
 * signature and chain against a TrustStore in binary mode, and finally requires every signer to
 * allow code signing when it lists key purposes and to carry exactly the publisher as its common
 * name. A TrustStore loads its CA file once and records the OpenSSL error if loading fails.
 */
#include "net/Signature.h"

#include <openssl/bio.h>
#include <openssl/pem.h>
#include <openssl/cms.h>
#include <openssl/err.h>
#include <openssl/pem.h>
#include <openssl/x509.h>
#include <openssl/x509_vfy.h>
#include <openssl/x509v3.h>

#include <fstream>
#include <iterator>
#include <memory>
#include <optional>

namespace net {

namespace {

// Wraps an OpenSSL free function as a unique_ptr deleter, so each object is freed on every return
// path.
template <typename T, void (*F)(T*)>
struct Deleter {
    void operator()(T* p) const { F(p); }
};
using BioPtr = std::unique_ptr<BIO, Deleter<BIO, BIO_free_all>>;
using CmsPtr = std::unique_ptr<CMS_ContentInfo, Deleter<CMS_ContentInfo, CMS_ContentInfo_free>>;

// nullopt when the file cannot be opened or a read fails; an empty file gives an empty string,
// which the bytes check rejects as a missing signature.
std::optional<std::string> ReadWhole(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    if (!in) return std::nullopt;
    std::string data((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    if (in.bad()) return std::nullopt;
    return data;
}

// Reports the most recent queued error and then clears the queue, so a later message cannot repeat
// an old failure.
std::string LastOpenSslError() {
    const unsigned long e = ERR_peek_last_error();
    char buf[256] = {};
    if (e) ERR_error_string_n(e, buf, sizeof buf);
    ERR_clear_error();
    return buf[0] ? std::string(buf) : std::string("unknown error");
}

CmsPtr ParseSignature(std::string_view der) {
    BioPtr bio(BIO_new_mem_buf(der.data(), static_cast<int>(der.size())));
    CmsPtr cms(d2i_CMS_bio(bio.get(), nullptr));
    if (cms) return cms;
    // The DER attempt's errors are cleared so that a PEM failure reports its own reason.
    ERR_clear_error();
    // PEM: the same DER between armour lines.
    BioPtr pem(BIO_new_mem_buf(der.data(), static_cast<int>(der.size())));
    char* name = nullptr;
    char* header = nullptr;
    unsigned char* body = nullptr;
    long len = 0;
    // Whatever label the PEM block carries, its body is parsed as DER below.
    if (PEM_read_bio(pem.get(), &name, &header, &body, &len) != 1) return nullptr;
    BioPtr inner(BIO_new_mem_buf(body, static_cast<int>(len)));
    CmsPtr parsed(d2i_CMS_bio(inner.get(), nullptr));
    OPENSSL_free(name);
    OPENSSL_free(header);
    OPENSSL_free(body);
    return parsed;
}

std::string CommonName(X509* cert) {
    X509_NAME* subject = X509_get_subject_name(cert);
    // Starting from -1 finds the first common name entry, and only that one is compared.
    const int i = X509_NAME_get_index_by_NID(subject, NID_commonName, -1);
    if (i < 0) return {};
    ASN1_STRING* data = X509_NAME_ENTRY_get_data(X509_NAME_get_entry(subject, i));
    unsigned char* utf8 = nullptr;
    const int n = ASN1_STRING_to_UTF8(&utf8, data);
    // No common name or a failed conversion gives an empty string, which cannot match because an
    // empty publisher is rejected earlier.
    if (n < 0) return {};
    std::string cn(reinterpret_cast<char*>(utf8), static_cast<size_t>(n));
    OPENSSL_free(utf8);
    return cn;
}

}  // namespace

void TrustStore::Free::operator()(X509_STORE* s) const { X509_STORE_free(s); }

TrustStore::TrustStore(const std::string& trustStoreFile) : store_(X509_STORE_new()) {
    // On failure Store() stays null and the reason is kept for Error(), so the check reports it
    // rather than failing inside CMS_verify.
    if (!store_ || X509_STORE_load_file(store_.get(), trustStoreFile.c_str()) != 1) {
        error_ = LastOpenSslError();
        store_.reset();
        return;
    }
    // Code signing certificates need not carry the mail purposes; the key purpose is checked below.
    X509_STORE_set_purpose(store_.get(), X509_PURPOSE_ANY);
    // Leaves the error queue empty so that errors from later verifications are reported without
    // leftovers from loading.
    ERR_clear_error();
}

TrustStore::~TrustStore() = default;

SignatureCheck VerifyDetachedSignature(const std::string& file, const std::string& signatureFile,
                                       const std::string& trustStoreFile, const std::string& publisher) {
    // These checks come before any file is read, so a missing setting is reported even when the
    // files are also missing.
    if (publisher.empty()) return {false, "no publisher is configured"};
    if (trustStoreFile.empty()) return {false, "no trust store is configured"};
    const auto content = ReadWhole(file);
    if (!content) return {false, "the file cannot be read"};
    const auto signature = ReadWhole(signatureFile);
    if (!signature) return {false, "the signature is missing"};
    // The temporary TrustStore lives until the full expression ends, so it outlives the check.
    return VerifyDetachedSignatureBytes(*content, *signature, TrustStore(trustStoreFile), publisher);
}

SignatureCheck VerifyDetachedSignatureBytes(std::string_view content, std::string_view signature,
                                            const TrustStore& trustStore, const std::string& publisher) {
    if (publisher.empty()) return {false, "no publisher is configured"};
    if (signature.empty()) return {false, "the signature is missing"};
    CmsPtr cms = ParseSignature(signature);
    if (!cms) return {false, "the signature cannot be read: " + LastOpenSslError()};
    // Only SignedData is accepted; an enveloped or digest structure fails here.
    if (OBJ_obj2nid(CMS_get0_type(cms.get())) != NID_pkcs7_signed) return {false, "not a signature"};
    ASN1_OCTET_STRING** embedded = CMS_get0_content(cms.get());
    // The signed bytes must come only from content; a signature with its own embedded content is
    // refused.
    if (embedded && *embedded) return {false, "the signature carries content of its own"};
    if (!trustStore.Store()) return {false, "the trust store cannot be read: " + trustStore.Error()};

    BioPtr data(BIO_new_mem_buf(content.data(), static_cast<int>(content.size())));
    // A null certificate list means the signer certificates are taken from the signature itself;
    // CMS_BINARY verifies the bytes exactly as given, with no line-ending translation.
    if (CMS_verify(cms.get(), nullptr, trustStore.Store(), data.get(), nullptr, CMS_BINARY) != 1)
        return {false, "the signature does not verify: " + LastOpenSslError()};
    // Called after a successful verify, which is when the signer list has been filled.
    STACK_OF(X509)* signers = CMS_get0_signers(cms.get());
    const int count = signers ? sk_X509_num(signers) : 0;
    if (count == 0) {
        sk_X509_free(signers);
        return {false, "the signature has no signer"};
    }
    SignatureCheck result{true, {}};
    // Every signer must pass, and the loop stops at the first failure so its reason is the one
    // returned.
    for (int i = 0; i < count && result.ok; ++i) {
        X509* cert = sk_X509_value(signers, i);
        // The key purpose test applies only when the certificate has an extended key usage
        // extension: serverAuth alone is refused, while no extension at all passes.
        if ((X509_get_extension_flags(cert) & EXFLAG_XKUSAGE) && !(X509_get_extended_key_usage(cert) & XKU_CODE_SIGN))
            result = {false, "the signer certificate is not for code signing"};
        else if (CommonName(cert) != publisher)
            result = {false, "the signer is not " + publisher};
    }
    sk_X509_free(signers);
    return result;
}

}  // namespace net
