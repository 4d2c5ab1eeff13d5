/*
 * Builds a throwaway public-key setup with OpenSSL for the web tests: a self-signed CA,
 * code-signing certificates issued by that CA (current or expired), and detached CMS signatures
 * made with them. Identities travel as PEM text, so signing and issuing parse the certificate and
 * key again each time and free them afterwards. Make does the issuing, and MakeCa and MakeSigner
 * only choose its issuer and validity. Any parse, extension or signing failure throws
 * std::runtime_error.
 */
#include "TestPki.h"

#include <openssl/bio.h>
#include <openssl/cms.h>
#include <openssl/evp.h>
#include <openssl/pem.h>
#include <openssl/x509.h>
#include <openssl/x509v3.h>

#include <fstream>
#include <stdexcept>

namespace testpki {

namespace {

// Copies the whole memory BIO, binary bytes included, so it also carries DER; the caller still
// frees the BIO.
std::string BioText(BIO* bio) {
    char* data = nullptr;
    const long n = BIO_get_mem_data(bio, &data);
    return std::string(data, static_cast<size_t>(n));
}

std::string KeyPem(EVP_PKEY* key) {
    BIO* bio = BIO_new(BIO_s_mem());
    // No cipher and no passphrase, so the key is written unencrypted.
    PEM_write_bio_PrivateKey(bio, key, nullptr, nullptr, 0, nullptr, nullptr);
    std::string s = BioText(bio);
    BIO_free(bio);
    return s;
}

std::string CertPem(X509* cert) {
    BIO* bio = BIO_new(BIO_s_mem());
    PEM_write_bio_X509(bio, cert);
    std::string s = BioText(bio);
    BIO_free(bio);
    return s;
}

// The returned certificate belongs to the caller, who frees it with X509_free.
X509* ReadCert(const std::string& pem) {
    BIO* bio = BIO_new_mem_buf(pem.data(), static_cast<int>(pem.size()));
    X509* c = PEM_read_bio_X509(bio, nullptr, nullptr, nullptr);
    BIO_free(bio);
    if (!c) throw std::runtime_error("bad certificate");
    return c;
}

EVP_PKEY* ReadKey(const std::string& pem) {
    BIO* bio = BIO_new_mem_buf(pem.data(), static_cast<int>(pem.size()));
    EVP_PKEY* k = PEM_read_bio_PrivateKey(bio, nullptr, nullptr, nullptr);
    BIO_free(bio);
    if (!k) throw std::runtime_error("bad key");
    return k;
}

// The issuer goes into the context because extensions such as the subject key identifier "hash"
// are worked out from the certificates it holds. Appending at -1 places the extension last.
void AddExt(X509* cert, X509* issuer, int nid, const char* value) {
    X509V3_CTX ctx;
    X509V3_set_ctx_nodb(&ctx);
    X509V3_set_ctx(&ctx, issuer, cert, nullptr, nullptr, 0);
    X509_EXTENSION* ext = X509V3_EXT_conf_nid(nullptr, &ctx, nid, value);
    if (!ext) throw std::runtime_error("bad extension");
    X509_add_ext(cert, ext, -1);
    X509_EXTENSION_free(ext);
}

Identity Make(const std::string& cn, const Identity* ca, Validity validity) {
    // A static counter, so every certificate made in one process gets its own serial number,
    // starting at 1.
    static long serial = 1;
    EVP_PKEY* key = EVP_EC_gen("P-256");
    X509* cert = X509_new();
    // The value 2 selects X.509 version 3, which extensions need.
    X509_set_version(cert, 2);
    ASN1_INTEGER_set(X509_get_serialNumber(cert), serial++);
    // Expired runs from three days ago to one day ago. Otherwise the certificate is valid from an
    // hour ago until 30 days ahead.
    if (validity == Validity::Expired) {
        X509_gmtime_adj(X509_getm_notBefore(cert), -3 * 86400L);
        X509_gmtime_adj(X509_getm_notAfter(cert), -1 * 86400L);
    } else {
        X509_gmtime_adj(X509_getm_notBefore(cert), -3600L);
        X509_gmtime_adj(X509_getm_notAfter(cert), 30 * 86400L);
    }
    X509_set_pubkey(cert, key);
    X509_NAME* name = X509_get_subject_name(cert);
    X509_NAME_add_entry_by_txt(name, "O", MBSTRING_UTF8, reinterpret_cast<const unsigned char*>("Test"), -1, -1, 0);
    X509_NAME_add_entry_by_txt(name, "CN", MBSTRING_UTF8, reinterpret_cast<const unsigned char*>(cn.c_str()), -1, -1, 0);
    // Without a CA the certificate is self-signed: its own subject becomes the issuer and its own
    // key signs it.
    X509* issuerCert = ca ? ReadCert(ca->certPem) : cert;
    EVP_PKEY* issuerKey = ca ? ReadKey(ca->keyPem) : key;
    X509_set_issuer_name(cert, X509_get_subject_name(issuerCert));
    if (ca) {
        AddExt(cert, issuerCert, NID_basic_constraints, "critical,CA:FALSE");
        AddExt(cert, issuerCert, NID_key_usage, "critical,digitalSignature");
        AddExt(cert, issuerCert, NID_ext_key_usage, "codeSigning");
    } else {
        AddExt(cert, issuerCert, NID_basic_constraints, "critical,CA:TRUE");
        AddExt(cert, issuerCert, NID_key_usage, "critical,keyCertSign,cRLSign");
    }
    AddExt(cert, issuerCert, NID_subject_key_identifier, "hash");
    X509_sign(cert, issuerKey, EVP_sha256());
    Identity id{CertPem(cert), KeyPem(key)};
    // Only parsed issuer objects are freed here; for a self-signed certificate they are cert and
    // key themselves, which are freed below.
    if (ca) {
        X509_free(issuerCert);
        EVP_PKEY_free(issuerKey);
    }
    X509_free(cert);
    EVP_PKEY_free(key);
    return id;
}

}  // namespace

Identity MakeCa(const std::string& commonName) { return Make(commonName, nullptr, Validity::Current); }

Identity MakeSigner(const Identity& ca, const std::string& commonName, Validity validity) {
    return Make(commonName, &ca, validity);
}

// Output is DER CMS. CMS_DETACHED leaves the data out of the signature, and CMS_BINARY signs the
// bytes exactly as given, without any line-ending conversion.
std::string SignDetached(const Identity& signer, const std::string& data) {
    X509* cert = ReadCert(signer.certPem);
    EVP_PKEY* key = ReadKey(signer.keyPem);
    BIO* in = BIO_new_mem_buf(data.data(), static_cast<int>(data.size()));
    CMS_ContentInfo* cms = CMS_sign(cert, key, nullptr, in, CMS_DETACHED | CMS_BINARY);
    if (!cms) throw std::runtime_error("cannot sign");
    BIO* out = BIO_new(BIO_s_mem());
    i2d_CMS_bio(out, cms);
    std::string der = BioText(out);
    BIO_free(out);
    BIO_free(in);
    CMS_ContentInfo_free(cms);
    X509_free(cert);
    EVP_PKEY_free(key);
    return der;
}

// The file is truncated and written as is, and a failed open or write is not reported.
void WriteFile(const std::string& path, const std::string& data) {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(data.data(), static_cast<std::streamsize>(data.size()));
}

}  // namespace testpki
