#include "Corvane_iOS/Accounts/OAuth2Client.h"

#include "Corvane_iOS/Accounts/AccountRequests.h"
#include "Platform/Foundation/Data.h"
#include "Platform/Foundation/URLRequest.h"
#include "Platform/Foundation/URLSession.h"
#include "Platform/Security/Crypto.h"
#include "Platform/UIKit/UIApplication.h"

#include <nlohmann/json.hpp>

#include <algorithm>

namespace {

std::mutex registryMutex;
std::vector<std::weak_ptr<OAuth2Client>>& registry() {
    static std::vector<std::weak_ptr<OAuth2Client>> clients;
    return clients;
}

std::string withoutQuery(const std::string& url) {
    return url.substr(0, std::min(url.find('?'), url.find('#')));
}

OAuth2Result failure(std::string description) {
    return OAuth2Result{std::nullopt, std::move(description)};
}

} // namespace

std::shared_ptr<OAuth2Client> OAuth2Client::make(Configuration configuration) {
    auto client = std::shared_ptr<OAuth2Client>(new OAuth2Client(std::move(configuration)));
    std::lock_guard lock(registryMutex);
    auto& clients = registry();
    std::erase_if(clients, [](const std::weak_ptr<OAuth2Client>& c) { return c.expired(); });
    clients.push_back(client);
    return client;
}

OAuth2Client::OAuth2Client(Configuration configuration) : configuration_(std::move(configuration)) {}

void OAuth2Client::setSession(std::shared_ptr<URLSession> session) {
    std::lock_guard lock(mutex_);
    session_ = std::move(session);
}

std::shared_ptr<URLSession> OAuth2Client::session() const {
    std::lock_guard lock(mutex_);
    return session_ ? session_ : URLSession::shared();
}

std::optional<std::string> OAuth2Client::makeCodeVerifier() {
    static const char* unreserved = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789-._~";
    std::string verifier;
    for (int i = 0; i < 64; ++i) {
        auto index = Crypto::randomInteger(0, 65);
        if (!index) return std::nullopt;
        verifier += unreserved[*index];
    }
    return verifier;
}

std::string OAuth2Client::codeChallenge(const std::string& verifier) {
    return Crypto::base64URL(Crypto::sha256(verifier));
}

std::string OAuth2Client::formEncoded(const std::vector<std::pair<std::string, std::string>>& fields) {
    std::string out;
    for (auto& [name, value] : fields) {
        if (!out.empty()) out += '&';
        out += AccountRequests::percentEncoded(name, "-._~") + "=" +
               AccountRequests::percentEncoded(value, "-._~");
    }
    return out;
}

std::string OAuth2Client::authorizationURL(const AuthorizeRequest& request, const std::string& state,
                                           const std::optional<std::string>& challenge) const {
    std::vector<std::pair<std::string, std::string>> items{{"client_id", configuration_.clientId},
                                                           {"redirect_uri", request.redirectURI},
                                                           {"response_type", configuration_.responseType},
                                                           {"scope", request.scope},
                                                           {"state", state}};
    if (challenge) {
        items.emplace_back("code_challenge", *challenge);
        items.emplace_back("code_challenge_method", "S256");
    }
    items.insert(items.end(), request.parameters.begin(), request.parameters.end());
    std::string endpoint = configuration_.authorizeURL();
    // An endpoint's own query stays first.
    return endpoint + (endpoint.find('?') == std::string::npos ? "?" : "&") + formEncoded(items);
}

void OAuth2Client::authorize(const AuthorizeRequest& request, Completion completion) {
    auto random = Crypto::randomBytes(16);
    std::optional<std::string> verifier;
    if (request.usePKCE) verifier = makeCodeVerifier();
    if (!random || (request.usePKCE && !verifier)) {
        completion(failure("The system's random source failed"));
        return;
    }
    // The caller's state keeps its form; the random part makes it this sign-in's alone.
    std::string state = request.state + "-" + Data(random->data(), random->size()).hexString(false);
    std::optional<std::string> challenge;
    if (verifier) challenge = codeChallenge(*verifier);
    std::string address = authorizationURL(request, state, challenge);

    Completion replaced;
    {
        std::lock_guard lock(mutex_);
        if (pending_) replaced = std::move(pending_->completion);
        pending_ = Pending{request, state, verifier, completion};
    }
    if (replaced) replaced(failure("A new sign-in replaced this one"));

    auto url = URL::string(address);
    if (!url) {
        std::lock_guard lock(mutex_);
        pending_.reset();
    }
    if (!url) {
        completion(failure("The authorization address is not a valid URL"));
        return;
    }
    std::weak_ptr<OAuth2Client> weak = shared_from_this();
    UIApplication::shared().open(*url, [weak, state](bool opened) {
        if (opened) return;
        auto self = weak.lock();
        if (!self) return;
        Completion waiting;
        {
            std::lock_guard lock(self->mutex_);
            if (!self->pending_ || self->pending_->state != state) return;
            waiting = std::move(self->pending_->completion);
            self->pending_.reset();
        }
        waiting(failure("The browser could not be opened"));
    });
}

bool OAuth2Client::handleRedirectURL(const URL& url) {
    Pending pending;
    {
        std::lock_guard lock(mutex_);
        if (!pending_ || withoutQuery(url.absoluteString()) != withoutQuery(pending_->request.redirectURI))
            return false;
        pending = std::move(*pending_);
        pending_.reset();
    }
    auto items = AccountRequests::queryItems(url.absoluteString());
    auto item = [&](const char* name) -> std::optional<std::string> {
        for (auto& [key, value] : items)
            if (key == name) return value;
        return std::nullopt;
    };
    if (item("state") != pending.state) {
        pending.completion(failure("The answer's state does not match the sign-in"));
        return true;
    }
    if (auto error = item("error")) {
        pending.completion(
            failure("The authorization was refused: " + item("error_description").value_or(*error)));
        return true;
    }
    auto code = item("code");
    if (!code || code->empty()) {
        pending.completion(failure("The answer carries no authorization code"));
        return true;
    }
    std::vector<std::pair<std::string, std::string>> fields{{"client_id", configuration_.clientId}};
    if (!configuration_.clientSecret.empty())
        fields.emplace_back("client_secret", configuration_.clientSecret);
    fields.emplace_back("code", *code);
    fields.emplace_back("redirect_uri", pending.request.redirectURI);
    fields.emplace_back("grant_type", "authorization_code");
    if (pending.verifier) fields.emplace_back("code_verifier", *pending.verifier);
    exchange(std::move(fields), std::move(pending.completion));
    return true;
}

bool OAuth2Client::handleRedirectURLForAll(const URL& url) {
    std::vector<std::shared_ptr<OAuth2Client>> clients;
    {
        std::lock_guard lock(registryMutex);
        for (auto& weak : registry())
            if (auto client = weak.lock()) clients.push_back(client);
    }
    for (auto& client : clients)
        if (client->handleRedirectURL(url)) return true;
    return false;
}

void OAuth2Client::renew(const std::string& refreshToken, Completion completion) {
    std::vector<std::pair<std::string, std::string>> fields{{"client_id", configuration_.clientId}};
    if (!configuration_.clientSecret.empty())
        fields.emplace_back("client_secret", configuration_.clientSecret);
    fields.emplace_back("refresh_token", refreshToken);
    fields.emplace_back("grant_type", "refresh_token");
    exchange(std::move(fields), std::move(completion));
}

void OAuth2Client::exchange(std::vector<std::pair<std::string, std::string>> fields, Completion completion) {
    auto url = URL::string(configuration_.tokenURL());
    if (!url) {
        completion(failure("The token endpoint is not a valid URL"));
        return;
    }
    URLRequest request(*url);
    request.httpMethod = "POST";
    request.setValue("application/x-www-form-urlencoded", "Content-Type");
    request.setValue("application/json", "Accept");
    request.httpBody = Data(formEncoded(fields));
    session()
        ->dataTask(request,
                   [completion = std::move(completion)](std::optional<Data> data,
                                                        std::optional<HTTPURLResponse> response,
                                                        std::optional<NSError> error) {
                       if (error) return completion(failure(error->localizedDescription()));
                       completion(AccountRequests::readTokenAnswer(response ? response->statusCode : 0,
                                                                   data ? data->toString() : std::string()));
                   })
        ->resume();
}
