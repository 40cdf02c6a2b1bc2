#pragma once
// Where a challenge comes from: host, port, scheme, realm and the way it asks to be answered.
// A plain value.

#include <optional>
#include <string>
#include <string_view>
#include <vector>

// The platform's texts for the authentication methods.
inline constexpr const char* NSURLAuthenticationMethodDefault = "NSURLAuthenticationMethodDefault";
inline constexpr const char* NSURLAuthenticationMethodHTTPBasic = "NSURLAuthenticationMethodHTTPBasic";
inline constexpr const char* NSURLAuthenticationMethodHTTPDigest = "NSURLAuthenticationMethodHTTPDigest";
inline constexpr const char* NSURLAuthenticationMethodNTLM = "NSURLAuthenticationMethodNTLM";
inline constexpr const char* NSURLAuthenticationMethodNegotiate = "NSURLAuthenticationMethodNegotiate";
inline constexpr const char* NSURLAuthenticationMethodServerTrust = "NSURLAuthenticationMethodServerTrust";
inline constexpr const char* NSURLAuthenticationMethodClientCertificate =
    "NSURLAuthenticationMethodClientCertificate";

// What OpenSSL found when it checked a server's certificate chain: the chain's subjects
// (leaf first) and the first failure, if any, with the leaf certificate itself.
struct URLServerTrust {
    std::string host;
    std::vector<std::string> certificateSubjects;
    // OpenSSL's verification error text (empty when the chain was accepted) and code.
    std::string verificationError;
    long verificationErrorCode = 0;
    // The chain's own check (authorities, dates, purpose), before any host name was compared.
    long chainErrorCode = 0;
    std::string leafCertificateDER;
    bool trusted() const { return verificationErrorCode == 0 && verificationError.empty(); }
    // The platform's default evaluation for `hostName` (a name or an address literal): the
    // chain leads to a trusted authority and the leaf names that host.
    bool evaluate(std::string_view hostName) const;
};

struct URLProtectionSpace {
    std::string host;
    int port = 0;
    std::string protocol; // "http" or "https"
    std::optional<std::string> realm;
    std::string authenticationMethod = NSURLAuthenticationMethodDefault;
    // Set for a proxy's challenge (407): "http" or "https".
    std::optional<std::string> proxyType;
    // Only for NSURLAuthenticationMethodServerTrust.
    std::optional<URLServerTrust> serverTrust;

    bool isProxy() const { return proxyType.has_value(); }
    bool receivesCredentialSecurely() const { return protocol == "https"; }
};
