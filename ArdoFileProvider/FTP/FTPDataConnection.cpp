// Data connections: PASV, EPSV (with PASV when the server does not know it) and PORT.
#include "ArdoFileProvider/FTP/FTPFileProvider.h"
#include "ArdoFileProvider/FTP/FileProviderFTPError.h"
#include "ArdoFileProvider/Web/ProviderHelpers.h"
#include "Platform/Foundation/SocketStream.h"
#include "Platform/Foundation/URLSession.h"

#include <cctype>
#include <cstdint>

namespace {

// The cast to unsigned char matters: tolower is undefined for negative values, which a plain char
// above 127 can hold. passiveCommand compares schemes through this, so "FTPES" and "ftpes" choose
// alike.
std::string lowercased(std::string text) {
    for (auto& c : text)
        c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return text;
}

std::string trimmed(const std::string& text) {
    size_t begin = 0, end = text.size();
    while (begin < end && std::isspace(static_cast<unsigned char>(text[begin])))
        ++begin;
    while (end > begin && std::isspace(static_cast<unsigned char>(text[end - 1])))
        --end;
    return text.substr(begin, end - begin);
}

// Trims first, so that a trailing line break or space does not leave an empty last word. "227
// Entering Passive Mode (192,168,1,2,19,137)" gives "(192,168,1,2,19,137)"; a reply without a
// space comes back whole.
std::string lastWord(const std::string& reply) {
    std::string text = trimmed(reply);
    size_t space = text.find_last_of(' ');
    return space == std::string::npos ? text : text.substr(space + 1);
}

// Drops whatever is not a digit, wherever it stands: "(192" becomes "192" and "137)." becomes
// "137". This is how the brackets and a closing full stop around a passive address disappear. Text
// without digits gives an empty string.
std::string digitsOf(const std::string& text) {
    std::string digits;
    for (char c : text)
        if (std::isdigit(static_cast<unsigned char>(c))) digits += c;
    return digits;
}

} // namespace

// Returns null when there are no streams for the host and port; both passive paths turn that into
// a bad server response. Otherwise the task is already resumed when the caller gets it.
std::shared_ptr<FileProviderStreamTask>
FTPFileProvider::dataTask(const std::shared_ptr<FileProviderStreamTask>& control, const std::string& host,
                          int port, bool secured) {
    auto streams = getStreamsToHost(host, port);
    if (!streams) return nullptr;
    // The certificate names the server as the control connection reached it.
    auto task = session()->fpstreamTask(std::move(*streams), baseURL_.host().value_or(host));
    // Its reader wakes straight from the socket, the first bytes of a range first of all.
    task->setWaitsOnSocket(true);
    // Trust policy, peer ID and security level are taken over from the control connection, the
    // peer ID so that its TLS session can be presented again here. They are set before TLS is
    // started, and TLS is started before the task resumes.
    if (secured) {
        task->setServerTrustPolicy(control->serverTrustPolicy());
        if (auto input = control->inputStream()) task->setPeerID(sslPeerID(*input));
        task->setSecurityLevel(control->securityLevel());
        task->startSecureConnection();
    }
    task->resume();
    return task;
}

// An empty result means active mode, which openDataConnection answers with PORT. In the default
// mode port 990 and the schemes ftps and ftpes give EPSV, and plain FTP gives PASV.
std::optional<std::string> FTPFileProvider::passiveCommand() const {
    const std::string scheme = lowercased(baseURL_.scheme().value_or(""));
    switch (mode_) {
    case Mode::default_:
        return baseURL_.port() == 990 || scheme == "ftps" || scheme == "ftpes" ? "EPSV" : "PASV";
    case Mode::passive:
        return "PASV";
    case Mode::extendedPassive:
        return "EPSV";
    case Mode::active:
        break;
    }
    return std::nullopt;
}

// Command and reply travel on the control connection. The matching open method then reads the
// reply and hands completionHandler either a resumed task without an error, or null with one.
void FTPFileProvider::openDataConnection(const std::shared_ptr<FileProviderStreamTask>& control,
                                         TaskCompletion completionHandler) {
    // The login failed unless the server accepted "PROT P" on a TLS connection.
    const bool secured = control->isSecure() && securedDataConnection();
    const auto passive = passiveCommand();
    if (!passive) return openActive(control, secured, std::move(completionHandler));
    const bool extended = *passive == "EPSV";
    auto self = sharedFTP();
    sendCommand(*passive, control, 4, nullptr,
                [self, control, secured, extended, completionHandler = std::move(completionHandler)](
                    std::optional<std::string> reply, std::optional<NSError> error) mutable {
                    if (extended)
                        self->openExtendedPassive(control, std::move(reply), std::move(error), secured,
                                                  std::move(completionHandler));
                    else
                        self->openPassive(control, std::move(reply), std::move(error), secured,
                                          std::move(completionHandler));
                });
}

void FTPFileProvider::openPassive(const std::shared_ptr<FileProviderStreamTask>& control,
                                  std::optional<std::string> reply, std::optional<NSError> error,
                                  bool secured, TaskCompletion completionHandler) {
    if (error) return completionHandler(nullptr, std::move(error));
    const NSError bad = urlError(NSURLErrorBadServerResponse, url(""));
    if (!reply) return completionHandler(nullptr, bad);
    std::vector<uint32_t> numbers;
    std::string word = lastWord(*reply);
    size_t start = 0;
    // Reads the last word as numbers between commas. A part without digits, or with a number
    // beyond 32 bits, is left out, so the count check below refuses the reply. The limit of ten
    // digits keeps stoull from throwing: 9999999999 still fits 64 bits.
    for (;;) {
        size_t comma = word.find(',', start);
        std::string digits =
            digitsOf(word.substr(start, comma == std::string::npos ? std::string::npos : comma - start));
        if (!digits.empty() && digits.size() <= 10) {
            uint64_t value = std::stoull(digits);
            if (value <= UINT32_MAX) numbers.push_back(static_cast<uint32_t>(value));
        }
        if (comma == std::string::npos) break;
        start = comma + 1;
    }
    if (numbers.size() != 6) return completionHandler(nullptr, bad);
    // For this one pattern the first four numbers are not held to 255, just the two port bytes.
    // The host is then the control connection's peer or, without one, the base URL's host, so the
    // four numbers are not used as an address.
    const bool placeholder = numbers[0] == 127 && numbers[1] == 555 && numbers[2] == 555 && numbers[3] == 555;
    for (size_t i = placeholder ? 4 : 0; i < 6; ++i)
        if (numbers[i] > 255) return completionHandler(nullptr, bad);
    // The port comes as a high and a low byte: 19,137 gives 19 * 256 + 137 = 5001. With both at
    // most 255 the sum cannot pass 65535, so 0 is the one value left to refuse.
    const int port = static_cast<int>(numbers[4] * 256 + numbers[5]);
    if (port < 1) return completionHandler(nullptr, bad);
    // Whatever address the reply names, the data goes to the server the control connection
    // reached: a reply must not be able to point the client at another host.
    std::string host = std::to_string(numbers[0]) + "." + std::to_string(numbers[1]) + "." +
                       std::to_string(numbers[2]) + "." + std::to_string(numbers[3]);
    if (auto peer = control->peerAddress())
        host = peer->host;
    else if (placeholder)
        host = baseURL_.host().value_or("");
    auto task = dataTask(control, host, port, secured);
    if (!task) return completionHandler(nullptr, bad);
    completionHandler(task, std::nullopt);
}

void FTPFileProvider::openExtendedPassive(const std::shared_ptr<FileProviderStreamTask>& control,
                                          std::optional<std::string> reply, std::optional<NSError> error,
                                          bool secured, TaskCompletion completionHandler) {
    if (error) return completionHandler(nullptr, std::move(error));
    const NSError bad = urlError(NSURLErrorBadServerResponse, url(""));
    if (!reply) return completionHandler(nullptr, bad);
    // Replies such as 500 or 502 lead to PASV. Another refusal, such as "522 Network protocol not
    // supported, use (1,2)", goes on and fails below, because its last word has too few bars.
    if (trimmed(*reply).compare(0, 2, "50") == 0) {
        // The server does not know EPSV or will not do it: PASV instead.
        auto self = sharedFTP();
        sendCommand("PASV", control, 4, nullptr,
                    [self, control, secured, completionHandler = std::move(completionHandler)](
                        std::optional<std::string> reply, std::optional<NSError> error) mutable {
                        self->openPassive(control, std::move(reply), std::move(error), secured,
                                          std::move(completionHandler));
                    });
        return;
    }
    std::vector<std::string> fields;
    std::string word = lastWord(*reply);
    size_t start = 0;
    // Splits at each bar and keeps empty fields, since the position counts. "(|||6446|)" gives
    // "(", "", "", "6446" and ")": field 2 is the address, empty here, and field 3 the port.
    for (size_t bar; (bar = word.find('|', start)) != std::string::npos; start = bar + 1)
        fields.push_back(word.substr(start, bar - start));
    fields.push_back(word.substr(start));
    if (fields.size() < 4) return completionHandler(nullptr, bad);
    std::string digits = digitsOf(fields[3]);
    // At most five digits keep stoi within int; the range check after it then refuses values such
    // as 0 or 70000.
    if (digits.empty() || digits.size() > 5) return completionHandler(nullptr, bad);
    const int port = std::stoi(digits);
    if (port < 1 || port > 65535) return completionHandler(nullptr, bad);
    std::string host = !fields[2].empty() ? fields[2] : baseURL_.host().value_or("");
    // As in openPassive, the peer's address replaces the host just chosen, which counts when the
    // control connection has no peer address to give.
    if (auto peer = control->peerAddress()) host = peer->host;
    auto task = dataTask(control, host, port, secured);
    if (!task) return completionHandler(nullptr, bad);
    completionHandler(task, std::nullopt);
}

// Listens first and sends PORT second, since the command has to carry the port the listener was
// given. The task is resumed before the server is told, and is handed over after a reply that
// starts with 2; an error, an empty reply or a refusal cancels it.
void FTPFileProvider::openActive(const std::shared_ptr<FileProviderStreamTask>& control, bool secured,
                                 TaskCompletion completionHandler) {
    const NSError cannotConnect = urlError(NSURLErrorCannotConnectToHost, url(""));
    auto local = control->localAddress();
    auto peer = control->peerAddress();
    // PORT names an IPv4 address.
    unsigned octets[4];
    // The octets are read out of the dotted text. For an IPv6 address such as "::1" sscanf finds
    // fewer than four numbers, and the connection fails before anything is sent.
    if (!local || !peer ||
        std::sscanf(local->host.c_str(), "%u.%u.%u.%u", &octets[0], &octets[1], &octets[2], &octets[3]) != 4)
        return completionHandler(nullptr, cannotConnect);
    // Only the server the control connection reached may connect.
    auto listener = listenForOneConnection(local->host, peer->host);
    if (!listener) return completionHandler(nullptr, cannotConnect);
    const int port = listener->address.port;
    if (port < 1) return completionHandler(nullptr, cannotConnect);
    auto task = session()->fpstreamTask(std::move(listener->streams), baseURL_.host().value_or(local->host));
    task->setWaitsOnSocket(true);
    if (secured) {
        task->setServerTrustPolicy(control->serverTrustPolicy());
        if (auto input = control->inputStream()) task->setPeerID(sslPeerID(*input));
        task->setSecurityLevel(control->securityLevel());
        task->startSecureConnection();
    }
    task->resume();
    std::string argument = std::to_string(octets[0]) + "," + std::to_string(octets[1]) + "," +
                           std::to_string(octets[2]) + "," + std::to_string(octets[3]) + "," +
                           std::to_string(port / 256) + "," + std::to_string(port % 256);
    auto rootURL = url("");
    sendCommand("PORT " + argument, control, 4, nullptr,
                [task, rootURL, completionHandler = std::move(completionHandler)](
                    std::optional<std::string> reply, std::optional<NSError> error) {
                    if (error) {
                        task->cancel();
                        return completionHandler(nullptr, std::move(error));
                    }
                    if (!reply || reply->empty()) {
                        task->cancel();
                        return completionHandler(nullptr, urlError(NSURLErrorBadServerResponse, rootURL));
                    }
                    if (reply->front() != '2') {
                        task->cancel();
                        return completionHandler(nullptr, urlError(NSURLErrorCannotConnectToHost, rootURL));
                    }
                    completionHandler(task, std::nullopt);
                });
}
