#pragma once
// An OAuth 2 client of one service: the authorization-code grant through the system browser
// (with PKCE "S256" when asked), the code exchange and the refresh-token grant, both as form
// posts over the shared URL session.
//
// A sign-in waits in its client from authorize() until the app URL router hands over the
// redirect (handleRedirectURL). The state sent is the caller's state followed by a fresh random
// part, and the client accepts only that state, once. A new sign-in of the same client ends the
// one waiting with an error. Every authorize and renew ends in exactly one outcome, except a
// sign-in whose browser never comes back.
//
// authorize() is called on the main queue (it opens the browser). Outcomes arrive on the
// session's delegate queue, or at once on the caller's thread for failures found before any
// request. Neither tokens, codes, verifiers nor states are logged.

#include "Platform/Foundation/Date.h"
#include "Platform/Foundation/URL.h"

#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <utility>
#include <vector>

class URLSession;

struct OAuth2Credential {
    std::string accessToken;
    std::string refreshToken;       // empty when the answer had none
    std::optional<Date> expireDate; // the answer's moment plus "expires_in"; none without it
};

// One outcome: a credential, or the error's description.
struct OAuth2Result {
    std::optional<OAuth2Credential> credential;
    std::string errorDescription;
    bool ok() const { return credential.has_value(); }
};

class OAuth2Client : public std::enable_shared_from_this<OAuth2Client> {
public:
    using Completion = std::function<void(OAuth2Result)>;

    struct Configuration {
        std::string clientId;
        std::string clientSecret; // empty: not sent
        // Read at each use: endpoints follow the host settings. An authorize endpoint may carry
        // a query of its own, which the client's items follow.
        std::function<std::string()> authorizeURL;
        std::function<std::string()> tokenURL;
        std::string responseType = "code";
    };

    struct AuthorizeRequest {
        std::string redirectURI;
        std::string scope;
        std::string state;
        std::vector<std::pair<std::string, std::string>> parameters;
        bool usePKCE = false;
    };

    static std::shared_ptr<OAuth2Client> make(Configuration configuration);

    // The authorization URL for a request with the given state and PKCE challenge (none
    // without PKCE); what authorize() opens.
    std::string authorizationURL(const AuthorizeRequest& request, const std::string& state,
                                 const std::optional<std::string>& codeChallenge) const;

    void authorize(const AuthorizeRequest& request, Completion completion);
    void renew(const std::string& refreshToken, Completion completion);

    // True when the URL answered this client's waiting sign-in (it is then used up).
    bool handleRedirectURL(const URL& url);
    // Offers the URL to every client alive; true when one took it.
    static bool handleRedirectURLForAll(const URL& url);

    // PKCE (RFC 7636): a verifier of 64 unreserved characters, and its S256 challenge.
    static std::optional<std::string> makeCodeVerifier();
    static std::string codeChallenge(const std::string& verifier);
    // application/x-www-form-urlencoded, every byte but the unreserved ones escaped.
    static std::string formEncoded(const std::vector<std::pair<std::string, std::string>>& fields);

    // The session the requests go through (the shared one unless a test sets another).
    void setSession(std::shared_ptr<URLSession> session);

    const Configuration& configuration() const { return configuration_; }

private:
    explicit OAuth2Client(Configuration configuration);
    void exchange(std::vector<std::pair<std::string, std::string>> fields, Completion completion);
    std::shared_ptr<URLSession> session() const;

    struct Pending {
        AuthorizeRequest request;
        std::string state;
        std::optional<std::string> verifier;
        Completion completion;
    };

    const Configuration configuration_;
    mutable std::mutex mutex_;
    std::optional<Pending> pending_;
    std::shared_ptr<URLSession> session_;
};
