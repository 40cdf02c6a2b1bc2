#pragma once
// What a session tells its delegate. Every method has a default: nothing, or (for questions)
// the answer the platform gives when a delegate does not implement them. A delegate
// overrides what it needs. The session holds its delegate weakly: the owner keeps it alive.
// All calls come on the session's delegate queue, in the order the events happened.
//
// Questions (challenges, responses) take a completion that must be called once; a completion
// dropped without a call counts as the default answer, so a load never hangs on it.

#include "Platform/Foundation/Data.h"
#include "Platform/Foundation/HTTPURLResponse.h"
#include "Platform/Foundation/NSError.h"
#include "Platform/Foundation/URL.h"
#include "Platform/Foundation/URLAuthenticationChallenge.h"
#include "Platform/Foundation/URLCredential.h"

#include <cstdint>
#include <functional>
#include <optional>

class URLSession;
class URLSessionTask;
class URLSessionDataTask;
class URLSessionDownloadTask;

// The platform's raw values.
enum class URLSessionAuthChallengeDisposition {
    useCredential = 0,
    performDefaultHandling = 1,
    cancelAuthenticationChallenge = 2,
    rejectProtectionSpace = 3,
};

// Only allow and cancel change anything here; the others load on as allow does.
enum class URLSessionResponseDisposition { cancel = 0, allow = 1, becomeDownload = 2, becomeStream = 3 };

using URLSessionChallengeCompletion =
    std::function<void(URLSessionAuthChallengeDisposition, std::optional<URLCredential>)>;
using URLSessionResponseCompletion = std::function<void(URLSessionResponseDisposition)>;

class URLSessionDelegate {
public:
    virtual ~URLSessionDelegate() = default;
    // After invalidation, once every task has completed. No more calls follow.
    virtual void didBecomeInvalid(URLSession& session, const std::optional<NSError>& error);
    // Session-wide challenges (server trust), and task challenges a task delegate passes on.
    virtual void didReceiveChallenge(URLSession& session, const URLAuthenticationChallenge& challenge,
                                     URLSessionChallengeCompletion completion);
};

class URLSessionTaskDelegate : public URLSessionDelegate {
public:
    // By default the session-level method answers.
    virtual void didReceiveChallenge(URLSession& session, URLSessionTask& task,
                                     const URLAuthenticationChallenge& challenge,
                                     URLSessionChallengeCompletion completion);
    using URLSessionDelegate::didReceiveChallenge;
    virtual void didSendBodyData(URLSession& session, URLSessionTask& task, int64_t bytesSent,
                                 int64_t totalBytesSent, int64_t totalBytesExpectedToSend);
    // Last call for a task made without a completion handler.
    virtual void didComplete(URLSession& session, URLSessionTask& task, const std::optional<NSError>& error);
};

class URLSessionDataDelegate : public virtual URLSessionTaskDelegate {
public:
    // Before any data; the load goes on only after `completion(allow)`.
    virtual void didReceiveResponse(URLSession& session, URLSessionDataTask& task,
                                    const HTTPURLResponse& response, URLSessionResponseCompletion completion);
    virtual void didReceiveData(URLSession& session, URLSessionDataTask& task, const Data& data);
};

class URLSessionDownloadDelegate : public virtual URLSessionTaskDelegate {
public:
    // The file is removed when this returns: move it away inside.
    virtual void didFinishDownloading(URLSession& session, URLSessionDownloadTask& task, const URL& location);
    virtual void didWriteData(URLSession& session, URLSessionDownloadTask& task, int64_t bytesWritten,
                              int64_t totalBytesWritten, int64_t totalBytesExpectedToWrite);
};
