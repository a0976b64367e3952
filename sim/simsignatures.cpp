// The two signature schemes the simulated services check: "QEL-2:" of the cloud
// platform and "time"/"key"/"sign" of the open platform.

#include "servicesim_p.h"
#include "simcrypto.h"

#include <cstdlib>
#include <ctime>

using namespace simutil;

ServiceSim::SignatureCheck ServiceSim::Private::verifyQel2(const LoggedRequest& e,
                                                           const std::string& content)
{
    SignatureCheck c;
    c.scheme = Scheme::Qel2;
    auto refuse = [&c](const std::string& why) {
        c.ok = false;
        c.reason = why;
        return c;
    };
    const Credentials cred = credentials();
    if (cred.cloudAccessId.empty() || cred.cloudSecretKey.empty())
        return refuse("the simulator has no cloud-platform credentials");
    const std::string auth = e.header("Authorization");
    if (!startsWith(auth, "QEL-2:"))
        return refuse("Authorization is not of the QEL-2 scheme");
    const std::string rest = auth.substr(6);
    const size_t colon = rest.rfind(':');
    if (colon == std::string::npos)
        return refuse("Authorization lacks the signature");
    const std::string accessId = rest.substr(0, colon), signature = rest.substr(colon + 1);
    if (accessId.empty())
        return refuse("empty access id");
    if (accessId != cred.cloudAccessId)
        return refuse("unknown access id");
    const std::string contentType = e.header("Content-Type");
    if (contentType != "application/x-www-form-urlencoded")
        return refuse("Content-Type is not application/x-www-form-urlencoded");
    if (!e.hasHeader("Content-Md5"))
        return refuse("Content-Md5 missing");
    const std::string contentMd5 = e.header("Content-Md5");
    if (contentMd5 != (content.empty() ? std::string() : simcrypto::md5Hex(content)))
        return refuse("Content-Md5 does not match the signed content");
    const std::string date = e.header("Date");
    int64_t when = 0;
    if (!simcrypto::parseHttpDate(date, &when))
        return refuse("Date is not of the form \"Tue, 05 Mar 2024 09:07:03 GMT\"");
    if (std::llabs(when - static_cast<int64_t>(time(nullptr))) > options.maxClockSkewSeconds)
        return refuse("Date is too far from the simulator's clock");
    if (!simcrypto::equalDigests(signature,
                                 ServiceSim::qel2Signature(cred.cloudSecretKey, contentMd5, date)))
        return refuse("wrong signature");
    c.ok = true;
    return c;
}

ServiceSim::SignatureCheck ServiceSim::Private::verifyOpenPlat(const LoggedRequest& e)
{
    SignatureCheck c;
    c.scheme = Scheme::OpenPlat;
    auto refuse = [&c](const std::string& why) {
        c.ok = false;
        c.reason = why;
        return c;
    };
    const Credentials cred = credentials();
    if (cred.openAccessId.empty() || cred.openSecretKey.empty())
        return refuse("the simulator has no open-platform credentials");
    if (!e.hasHeader("time") || !e.hasHeader("key") || !e.hasHeader("sign"))
        return refuse("time, key or sign header missing");
    const std::string key = e.header("key"), stamp = e.header("time"), sign = e.header("sign");
    if (key.empty())
        return refuse("empty key");
    if (key != cred.openAccessId)
        return refuse("unknown key");
    if (stamp.empty() || stamp.size() > 12 ||
        stamp.find_first_not_of("0123456789") != std::string::npos)
        return refuse("time is not whole seconds since 1970");
    if (std::llabs(std::stoll(stamp) - static_cast<int64_t>(time(nullptr))) >
        options.maxClockSkewSeconds)
        return refuse("time is too far from the simulator's clock");
    // A write without parameters goes out without a body but is signed over "{}".
    const std::string body = e.body.empty() ? std::string("{}") : e.body;
    if (!simcrypto::equalDigests(
            sign, ServiceSim::openPlatSign(e.path, e.method, body, stamp, cred.openSecretKey)))
        return refuse("wrong signature");
    c.ok = true;
    return c;
}
