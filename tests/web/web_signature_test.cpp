// The detached signature check on files, without any network.
#include <gtest/gtest.h>

#include <QTemporaryDir>

#include "TestPki.h"
#include "net/Signature.h"

namespace {

// Identities made once: a CA, a second CA with the same name but another key, and signers for the
// publisher and for another name. One more signer is issued by the rogue CA, and one is expired.
struct Pki {
    testpki::Identity ca = testpki::MakeCa("Test Root");
    testpki::Identity rogueCa = testpki::MakeCa("Test Root");  // same name, other key
    testpki::Identity good = testpki::MakeSigner(ca, "Zorcab Acoustics");
    testpki::Identity other = testpki::MakeSigner(ca, "Someone Else");
    testpki::Identity rogue = testpki::MakeSigner(rogueCa, "Zorcab Acoustics");
    testpki::Identity expired = testpki::MakeSigner(ca, "Zorcab Acoustics", testpki::Validity::Expired);
};

// A function-local static, so every test shares the same keys and certificates, and they are
// created only once, on first use.
const Pki& Certs() {
    static const Pki pki;
    return pki;
}

class SignatureTest : public ::testing::Test {
protected:
    // The trust store holds only the real CA's certificate, so a chain through rogueCa cannot
    // verify even though the names match.
    void SetUp() override {
        ASSERT_TRUE(dir.isValid());
        file = Path("setup.bin");
        // The signature lies beside the file, with ".p7s" added to its name.
        sig = file + ".p7s";
        store = Path("trust.pem");
        testpki::WriteFile(file, payload);
        testpki::WriteFile(store, Certs().ca.certPem);
    }
    std::string Path(const char* name) const { return dir.filePath(name).toStdString(); }
    // The default is the publisher name the good signer carries; tests pass other names to check
    // how the name is matched.
    net::SignatureCheck Check(const std::string& publisher = "Zorcab Acoustics") const {
        return net::VerifyDetachedSignature(file, sig, store, publisher);
    }

    QTemporaryDir dir;
    // 19 bytes with embedded NULs and then 5000 'x'. The length constructor keeps the NULs, so the
    // signed data includes binary bytes.
    std::string payload = std::string("installer bytes \x00\x01\x02", 19) + std::string(5000, 'x');
    std::string file, sig, store;
};

TEST_F(SignatureTest, GoodSignatureOfThePublisherPasses) {
    testpki::WriteFile(sig, testpki::SignDetached(Certs().good, payload));
    const auto r = Check();
    EXPECT_TRUE(r.ok) << r.reason;
}

TEST_F(SignatureTest, PemArmouredSignaturePasses) {
    const std::string der = testpki::SignDetached(Certs().good, payload);
    // Base64 through OpenSSL's own PEM writer would need the CMS object; build the armour by hand.
    static const char* b64 = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
    std::string enc;
    // Each 3-byte group becomes a 24-bit number split into four 6-bit indices. For example, the
    // bytes 0x30 0x82 0x01 give n = 0x308201 and the indices 12, 8, 8, 1.
    for (size_t i = 0; i < der.size(); i += 3) {
        uint32_t n = static_cast<uint8_t>(der[i]) << 16;
        if (i + 1 < der.size()) n |= static_cast<uint8_t>(der[i + 1]) << 8;
        if (i + 2 < der.size()) n |= static_cast<uint8_t>(der[i + 2]);
        enc += b64[(n >> 18) & 63];
        enc += b64[(n >> 12) & 63];
        // A short last group is padded: one leftover byte gives two characters and "==", two
        // leftover bytes give three characters and "=".
        enc += i + 1 < der.size() ? b64[(n >> 6) & 63] : '=';
        enc += i + 2 < der.size() ? b64[n & 63] : '=';
    }
    std::string pem = "-----BEGIN CMS-----\n";
    // The body is wrapped at 64 characters per line, as in standard PEM.
    for (size_t i = 0; i < enc.size(); i += 64) pem += enc.substr(i, 64) + "\n";
    pem += "-----END CMS-----\n";
    testpki::WriteFile(sig, pem);
    const auto r = Check();
    EXPECT_TRUE(r.ok) << r.reason;
}

TEST_F(SignatureTest, FailuresAreRefused) {
    struct Case {
        const char* what;
        std::string signature;  // empty: no signature file
        std::string publisher;
    };
    // Every case must fail with a reason: no signature, tampered data, wrong subject, an unchained
    // or expired signer, an empty publisher, or a name that differs only in case, which shows that
    // names must match exactly.
    const Case cases[] = {
        {"no signature", "", "Zorcab Acoustics"},
        {"garbage signature", "not a signature at all", "Zorcab Acoustics"},
        {"other bytes", testpki::SignDetached(Certs().good, payload + "!"), "Zorcab Acoustics"},
        {"other publisher", testpki::SignDetached(Certs().other, payload), "Zorcab Acoustics"},
        {"not chained", testpki::SignDetached(Certs().rogue, payload), "Zorcab Acoustics"},
        {"expired", testpki::SignDetached(Certs().expired, payload), "Zorcab Acoustics"},
        {"no publisher set", testpki::SignDetached(Certs().good, payload), ""},
        {"publisher differs in case", testpki::SignDetached(Certs().good, payload), "zorcab acoustics"},
    };
    for (const Case& c : cases) {
        // Removes the previous case's signature; the "no signature" case depends on the file being
        // absent.
        std::remove(sig.c_str());
        if (!c.signature.empty()) testpki::WriteFile(sig, c.signature);
        const auto r = Check(c.publisher);
        EXPECT_FALSE(r.ok) << c.what;
        EXPECT_FALSE(r.reason.empty()) << c.what;
    }
}

TEST_F(SignatureTest, MissingTrustStoreFails) {
    testpki::WriteFile(sig, testpki::SignDetached(Certs().good, payload));
    // Both a trust store path that does not exist and an empty path refuse, even with a good
    // signature.
    EXPECT_FALSE(net::VerifyDetachedSignature(file, sig, Path("none.pem"), "Zorcab Acoustics").ok);
    EXPECT_FALSE(net::VerifyDetachedSignature(file, sig, "", "Zorcab Acoustics").ok);
}

}  // namespace
