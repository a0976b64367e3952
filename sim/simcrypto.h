#pragma once
// Digests, random tokens, HTTP dates and test certificates over OpenSSL.

#include <cstdint>
#include <string>

namespace simcrypto
{

std::string md5Hex(const std::string& data);
std::string sha1Hex(const std::string& data);
// Lower-case hex of `bytes` random bytes from the OpenSSL generator.
std::string randomHex(int bytes);
// Constant-time comparison, so a wrong signature tells nothing about the right one.
bool equalDigests(const std::string& a, const std::string& b);

// "Tue, 05 Mar 2024 09:07:03 GMT"; English names, 24-hour clock.
std::string httpDate(int64_t secondsSinceEpoch);
// Parses exactly that form; false for anything else (other languages included).
bool parseHttpDate(const std::string& text, int64_t* secondsSinceEpoch);

bool makeTestCertificates(const std::string& dir, std::string* error);

} // namespace simcrypto
