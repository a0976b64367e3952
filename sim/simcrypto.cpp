/*
 * Wraps OpenSSL for digests, random tokens and a small test certificate chain, and writes and
 * reads HTTP dates without the locale. Digests and tokens share one hex writer, so they come out
 * as lower-case text that can be compared byte by byte. Both date functions use the same name
 * tables. Certificates are built in a fixed order, CA before server, because the server's one
 * takes its issuer name, key identifier and signature from the CA.
 */
#include "simcrypto.h"

#include <openssl/evp.h>
#include <openssl/pem.h>
#include <openssl/rand.h>
#include <openssl/x509.h>
#include <openssl/x509v3.h>

#include <sys/stat.h>

#include <cstdio>
#include <cstring>
#include <ctime>
#include <memory>

namespace simcrypto
{

namespace
{

// Both tables start where tm_wday and tm_mon do, at 0 for Sunday and January, so httpDate indexes
// them directly and parseHttpDate uses the position found as the field value.
const char* const kDays[] = {"Sun", "Mon", "Tue", "Wed", "Thu", "Fri", "Sat"};
const char* const kMonths[] = {"Jan", "Feb", "Mar", "Apr", "May", "Jun",
                               "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};

std::string toHex(const unsigned char* data, size_t size)
{
    static const char digits[] = "0123456789abcdef";
    std::string out;
    out.reserve(size * 2);
    for (size_t i = 0; i < size; ++i) {
        out += digits[data[i] >> 4];
        out += digits[data[i] & 15];
    }
    return out;
}

// EVP_Digest sets size to the digest's real length: 16 bytes for MD5 give 32 digits, 20 for SHA-1
// give 40. A failed digest yields an empty string, which no real digest equals.
std::string digestHex(const EVP_MD* md, const std::string& data)
{
    unsigned char out[EVP_MAX_MD_SIZE];
    unsigned int size = 0;
    if (!EVP_Digest(data.data(), data.size(), out, &size, md, nullptr))
        return std::string();
    return toHex(out, size);
}

// The bounds test comes first so neither index can pass the end. The casts are needed because
// isdigit is undefined for negative char values.
bool twoDigits(const std::string& s, size_t at, int* value)
{
    if (at + 2 > s.size() || !isdigit(static_cast<unsigned char>(s[at])) ||
        !isdigit(static_cast<unsigned char>(s[at + 1])))
        return false;
    *value = (s[at] - '0') * 10 + (s[at + 1] - '0');
    return true;
}

struct PkeyFree {
    void operator()(EVP_PKEY* k) const { EVP_PKEY_free(k); }
};
struct X509Free {
    void operator()(X509* x) const { X509_free(x); }
};
using PkeyPtr = std::unique_ptr<EVP_PKEY, PkeyFree>;
using X509Ptr = std::unique_ptr<X509, X509Free>;

// The context names issuer and subject because "hash" is computed from the subject's key and
// "keyid" is taken from the issuer. X509_add_ext stores a copy, so ext is freed here whether or
// not adding worked.
bool addExtension(X509* cert, X509* issuer, int nid, const char* value)
{
    X509V3_CTX ctx;
    X509V3_set_ctx_nodb(&ctx);
    X509V3_set_ctx(&ctx, issuer, cert, nullptr, nullptr, 0);
    X509_EXTENSION* ext = X509V3_EXT_conf_nid(nullptr, &ctx, nid, value);
    if (!ext)
        return false;
    const bool ok = X509_add_ext(cert, ext, -1) == 1;
    X509_EXTENSION_free(ext);
    return ok;
}

// With a null issuer and issuerKey the certificate names itself as issuer and is signed with its
// own key, which is how the CA is made. Returns null when an extension or the signature fails.
X509Ptr makeCert(EVP_PKEY* key, const char* commonName, X509* issuer, EVP_PKEY* issuerKey,
                 bool isCa)
{
    X509Ptr cert(X509_new());
    if (!cert)
        return nullptr;
    // The field counts from 0, so 2 means X.509 version 3, the one that allows extensions.
    X509_set_version(cert.get(), 2);
    unsigned char serial[16];
    RAND_bytes(serial, sizeof serial);
    serial[0] &= 0x7f; // positive
    BIGNUM* bn = BN_bin2bn(serial, sizeof serial, nullptr);
    BN_to_ASN1_INTEGER(bn, X509_get_serialNumber(cert.get()));
    BN_free(bn);
    // Validity starts an hour back, so a peer whose clock is a little behind still accepts the
    // certificate; it ends after 365 days.
    X509_gmtime_adj(X509_getm_notBefore(cert.get()), -3600);
    X509_gmtime_adj(X509_getm_notAfter(cert.get()), 60L * 60 * 24 * 365);
    X509_set_pubkey(cert.get(), key);
    X509_NAME* name = X509_get_subject_name(cert.get());
    X509_NAME_add_entry_by_txt(name, "O", MBSTRING_ASC,
                               reinterpret_cast<const unsigned char*>("servicesim"), -1, -1, 0);
    X509_NAME_add_entry_by_txt(name, "CN", MBSTRING_ASC,
                               reinterpret_cast<const unsigned char*>(commonName), -1, -1, 0);
    // The subject must be complete by now: a self-signed certificate copies its own name as
    // issuer.
    X509* signer = issuer ? issuer : cert.get();
    X509_set_issuer_name(cert.get(), X509_get_subject_name(signer));
    bool ok = true;
    if (isCa) {
        ok = ok && addExtension(cert.get(), signer, NID_basic_constraints, "critical,CA:TRUE");
        ok = ok && addExtension(cert.get(), signer, NID_key_usage, "critical,keyCertSign,cRLSign");
        ok = ok && addExtension(cert.get(), signer, NID_subject_key_identifier, "hash");
    } else {
        ok = ok && addExtension(cert.get(), signer, NID_basic_constraints, "critical,CA:FALSE");
        ok = ok && addExtension(cert.get(), signer, NID_key_usage,
                                "critical,digitalSignature,keyEncipherment");
        ok = ok && addExtension(cert.get(), signer, NID_ext_key_usage, "serverAuth");
        ok = ok &&
             addExtension(cert.get(), signer, NID_subject_alt_name, "IP:127.0.0.1,DNS:localhost");
        ok = ok && addExtension(cert.get(), signer, NID_subject_key_identifier, "hash");
        ok = ok && addExtension(cert.get(), signer, NID_authority_key_identifier, "keyid:always");
    }
    // Signing comes last because the signature covers every field and extension set above.
    if (!ok || !X509_sign(cert.get(), issuerKey ? issuerKey : key, EVP_sha256()))
        return nullptr;
    return cert;
}

// Writes the key when one is given, else the certificate. fopen asks for mode 0666, so the masks
// leave 0600 for a new key file and 0644 for a certificate. The mask belongs to the whole process
// and is put back at once.
bool writePem(const std::string& path, X509* cert, EVP_PKEY* key)
{
    // Keys are for the owner only; certificates may be read by anyone.
    const mode_t old = umask(key ? 077 : 022);
    FILE* f = fopen(path.c_str(), "w");
    umask(old);
    if (!f)
        return false;
    const bool ok = key ? PEM_write_PrivateKey(f, key, nullptr, nullptr, 0, nullptr, nullptr) == 1
                        : PEM_write_X509(f, cert) == 1;
    // fclose stands first so the file is closed even after a failed write, and an error while
    // flushing counts as failure too.
    return fclose(f) == 0 && ok;
}

} // namespace

std::string md5Hex(const std::string& data)
{
    return digestHex(EVP_md5(), data);
}

std::string sha1Hex(const std::string& data)
{
    return digestHex(EVP_sha1(), data);
}

// The text is twice as long as the count: 16 bytes give 32 digits.
std::string randomHex(int bytes)
{
    std::string raw(static_cast<size_t>(bytes), '\0');
    RAND_bytes(reinterpret_cast<unsigned char*>(&raw[0]), bytes);
    return toHex(reinterpret_cast<const unsigned char*>(raw.data()), raw.size());
}

bool equalDigests(const std::string& a, const std::string& b)
{
    if (a.size() != b.size())
        return false;
    // The loop ORs every difference together and has no early exit, so its time does not depend on
    // where the first mismatch lies. Letter case counts: "AB" and "ab" differ.
    unsigned char diff = 0;
    for (size_t i = 0; i < a.size(); ++i)
        diff |= static_cast<unsigned char>(a[i] ^ b[i]);
    return diff == 0;
}

std::string httpDate(int64_t secondsSinceEpoch)
{
    const time_t t = static_cast<time_t>(secondsSinceEpoch);
    struct tm tm;
    gmtime_r(&t, &tm);
    char buf[64];
    snprintf(buf, sizeof buf, "%s, %02d %s %04d %02d:%02d:%02d GMT", kDays[tm.tm_wday], tm.tm_mday,
             kMonths[tm.tm_mon], tm.tm_year + 1900, tm.tm_hour, tm.tm_min, tm.tm_sec);
    return buf;
}

bool parseHttpDate(const std::string& s, int64_t* secondsSinceEpoch)
{
    // "Tue, 05 Mar 2024 09:07:03 GMT" is exactly 29 characters.
    if (s.size() != 29 || s.compare(3, 2, ", ") != 0 || s[7] != ' ' || s[11] != ' ' ||
        s[16] != ' ' || s[19] != ':' || s[22] != ':' || s.compare(25, 4, " GMT") != 0)
        return false;
    int wday = -1, mon = -1;
    for (int i = 0; i < 7; ++i)
        if (s.compare(0, 3, kDays[i]) == 0)
            wday = i;
    for (int i = 0; i < 12; ++i)
        if (s.compare(8, 3, kMonths[i]) == 0)
            mon = i;
    // The year is read as two pairs: "2024" gives 20 and 24, and 20 * 100 + 24 - 1900 stores 124.
    int day, hh, mm, ss, y1, y2;
    if (wday < 0 || mon < 0 || !twoDigits(s, 5, &day) || !twoDigits(s, 12, &y1) ||
        !twoDigits(s, 14, &y2) || !twoDigits(s, 17, &hh) || !twoDigits(s, 20, &mm) ||
        !twoDigits(s, 23, &ss))
        return false;
    struct tm tm;
    memset(&tm, 0, sizeof tm);
    tm.tm_year = y1 * 100 + y2 - 1900;
    tm.tm_mon = mon;
    tm.tm_mday = day;
    tm.tm_hour = hh;
    tm.tm_min = mm;
    tm.tm_sec = ss;
    if (day < 1 || day > 31 || hh > 23 || mm > 59 || ss > 60)
        return false;
    // timegm reads the fields as UTC and carries overflow instead of failing: 31 Feb 2024 becomes
    // 2 Mar, so the day read back is 2, not 31.
    const time_t t = timegm(&tm);
    struct tm check;
    gmtime_r(&t, &check);
    // Rejects 31 Feb and a weekday that does not belong to the date.
    if (check.tm_mday != day || check.tm_wday != wday)
        return false;
    *secondsSinceEpoch = static_cast<int64_t>(t);
    return true;
}

// The error pointer may be null. The four files are written in turn and the first failure stops
// the rest, so files already written stay in the directory.
bool makeTestCertificates(const std::string& dir, std::string* error)
{
    auto fail = [error](const char* what) {
        if (error)
            *error = what;
        return false;
    };
    PkeyPtr caKey(EVP_EC_gen("P-256"));
    PkeyPtr serverKey(EVP_EC_gen("P-256"));
    if (!caKey || !serverKey)
        return fail("cannot make keys");
    X509Ptr ca = makeCert(caKey.get(), "servicesim test CA", nullptr, nullptr, true);
    if (!ca)
        return fail("cannot make the CA certificate");
    X509Ptr server = makeCert(serverKey.get(), "127.0.0.1", ca.get(), caKey.get(), false);
    if (!server)
        return fail("cannot make the server certificate");
    if (!writePem(dir + "/ca.pem", ca.get(), nullptr) ||
        !writePem(dir + "/ca.key", nullptr, caKey.get()) ||
        !writePem(dir + "/server.pem", server.get(), nullptr) ||
        !writePem(dir + "/server.key", nullptr, serverKey.get()))
        return fail("cannot write the PEM files");
    return true;
}

} // namespace simcrypto
