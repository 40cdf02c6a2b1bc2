#pragma once
// The FTP provider: one control connection and, for listings and transfers, data connections,
// each a FileProviderStreamTask of the provider's URL session. For now it holds its settings,
// its session and the command exchange through which every command goes; browsing and
// transfers build on it (with the cache, undo and delegate settings of the provider family).
//
// The exchange reads whole replies as FTP defines them: a reply is a line that begins with a
// three-digit code and a space, or a "ddd-" line up to the line that begins with the same
// code and a space. It waits for one final (non-1xx) reply per command line it sent, so a
// batch ends with the last command's answer and leaves nothing behind for the next command.
// The provider interprets the codes; the exchange does not.

#include "ArdoFileProvider/Stream/FileProviderStreamTask.h"
#include "ArdoFileProvider/Web/ServerTrustPolicy.h"
#include "Platform/Foundation/NSError.h"
#include "Platform/Foundation/URL.h"
#include "Platform/Foundation/URLCredential.h"

#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>

class DispatchQueue;
class OperationQueue;
class SessionDelegate;
class URLSession;

class FTPFileProvider : public std::enable_shared_from_this<FTPFileProvider> {
public:
    // How data connections are opened: "EPSV", "PASV" or "PORT".
    enum class Mode { default_, passive, active, extendedPassive };
    static std::string textOf(Mode mode); // "default", "passive", "active", "extendedPassive"
    static std::optional<Mode> modeFrom(std::string_view text);

    // Sent as the password of an anonymous login: by convention an address, and not one of
    // a real person.
    static constexpr const char* anonymousPassword = "anonymous@example.invalid";

    using PreliminaryReplyHandler = std::function<void(std::optional<NSError> error)>;
    // Exactly one of the two is set.
    using CommandCompletion =
        std::function<void(std::optional<std::string> reply, std::optional<NSError> error)>;

    static constexpr const char* kType = "FTP";

    // `baseURL`: "ftp://host:port/path" or "ftpes://..." (explicit TLS).
    static std::shared_ptr<FTPFileProvider> make(URL baseURL,
                                                 std::optional<URLCredential> credential = std::nullopt);

    std::optional<URL> baseURL() const { return baseURL_; }
    // The URL of a path under the base URL; the root URL for "".
    URL url(const std::string& path) const;

    // Made on first use: the default configuration, a SessionDelegate with the credential,
    // the operation queue as delegate queue and a new UUID as description. The exchange reads
    // its request timeout (write and first reply) and resource timeout (replies after a 1xx).
    std::shared_ptr<URLSession> session();
    // Replaces the session (tests use short timeouts).
    void setSession(std::shared_ptr<URLSession> session);
    std::shared_ptr<SessionDelegate> sessionDelegate() const;

    std::shared_ptr<DispatchQueue> dispatch_queue() const { return dispatch_queue_; }
    std::shared_ptr<OperationQueue> operation_queue() const { return operation_queue_; }
    std::optional<URLCredential> credential() const;
    void setCredential(std::optional<URLCredential> credential);
    Mode mode() const;
    void setMode(Mode mode);
    // Data connections under TLS ("PROT P") too.
    bool securedDataConnection() const;
    void setSecuredDataConnection(bool secured);
    bool supportsRFC3659() const;
    void setSupportsRFC3659(bool supports);
    bool uploadByREST() const;
    void setUploadByREST(bool byREST);
    ServerTrustPolicy serverTrustPolicy() const;
    void setServerTrustPolicy(ServerTrustPolicy policy);
    std::optional<bool> showHiddenFiles() const;
    void setShowHiddenFiles(std::optional<bool> show);
    bool isSearchVideo() const;
    void setIsSearchVideo(bool search);

    // "VERB argument", refused (NSURLErrorBadURL naming the root) when the argument holds CR,
    // LF or NUL: a name must not be able to add commands of its own.
    Result<std::string> commandLine(std::string_view verb, std::string_view argument) const;

    // Sends `command` (one line, or lines joined by CR LF that go out in one write) on the
    // connection and reads until every line has its final reply. The completion gets the
    // final replies' text (trimmed; 1xx replies are left out), or an error: the
    // stream's, NSURLErrorTimedOut when a reply does not come in time, NSURLErrorCancelled on
    // a cancelled connection, NSURLErrorCannotParseResponse (naming the root URL) for a reply
    // that is not UTF-8 or not FTP, NSURLErrorBadURL for a command holding NUL or a CR or LF
    // that does not end a line. `onPreliminaryReply` is called for each read that ends on a
    // 1xx reply with its final still to come. A suspended connection is resumed after the
    // write. Handlers run on the connection's queue (or at once on the caller's thread when
    // the connection has no streams or the command is refused).
    // `minLength` is kept for callers; whole replies make it unnecessary.
    void sendCommand(const std::string& command, const std::shared_ptr<FileProviderStreamTask>& task,
                     int minLength, PreliminaryReplyHandler onPreliminaryReply,
                     CommandCompletion completionHandler);

    FTPFileProvider(URL baseURL, std::optional<URLCredential> credential); // through make()

private:
    const std::optional<URL> baseURL_;
    const std::shared_ptr<DispatchQueue> dispatch_queue_;
    const std::shared_ptr<OperationQueue> operation_queue_;
    mutable std::mutex mutex_;
    std::optional<URLCredential> credential_;
    bool isSearchVideo_ = false;
    std::optional<bool> showHiddenFiles_;
    Mode mode_ = Mode::default_;
    std::shared_ptr<URLSession> _session;
    std::shared_ptr<SessionDelegate> sessionDelegate_;
    bool supportsRFC3659_ = true;
    bool uploadByREST_ = false;
    bool securedDataConnection_ = false;
    ServerTrustPolicy serverTrustPolicy_ = ServerTrustPolicy::performDefaultEvaluation(true);
};
