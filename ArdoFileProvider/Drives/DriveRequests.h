#pragma once
// Request pieces that the id-addressed drives (189, 139, Premiumize) share: form bodies, the
// text of an operation a drive does not serve, the server text of an error body, and one file
// operation judged by its status and by the refusal the drive writes into a 200 answer.

#include "ArdoFileProvider/Core/FileOperationType.h"
#include "ArdoFileProvider/Core/FileProvider.h"
#include "ArdoFileProvider/Core/FileProviderHTTPErrorCode.h"
#include "Platform/Foundation/Data.h"
#include "Platform/Foundation/HTTPURLResponse.h"
#include "Platform/Foundation/NSError.h"
#include "Platform/Foundation/URLRequest.h"

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

class HTTPFileProvider;

namespace DriveRequests {

using Fields = std::vector<std::pair<std::string, std::string>>;

// Every byte but the unreserved ones percent-encoded, so "&", "=", "+" and spaces in a value
// arrive whole.
std::string formEncoded(const std::string& text);
// name=value pairs joined with "&".
std::string formBody(const Fields& fields);

// Reachability as Aliyun and Baidu judge it: below 400 reachable exactly on 200 (with the
// transport's error); a known status of 400 or more (no answer counts as 400) gives
// `record(code, the body as UTF-8 text)` with the transport's error behind it.
void judgeReachability(const std::optional<Data>& data, const std::optional<HTTPURLResponse>& response,
                       const std::optional<NSError>& error,
                       const std::function<NSError(FileProviderHTTPErrorCode, std::optional<std::string>)>& record,
                       const std::function<void(bool, std::optional<NSError>)>& completion);

// The drive's host as the user default `key` names it, without trailing "/"; `defaultHost`
// when unset or empty. The caller judges whether it makes a URL.
std::string hostSetting(const char* key, const char* defaultHost);

// NSFeatureUnsupportedError, "Unimplemented operation <Name> in <source>".
NSError unimplemented(const FileOperationType& operation, const std::string& source);

// The server's text of an error body: a JSON object's text "message", else its text "code";
// a body that is no JSON object as UTF-8 text; none without a body or for one that is not UTF-8.
std::optional<std::string> serverDescription(const std::optional<Data>& body);

// The refusal hidden in a 2xx answer, or none when the drive did the operation.
using RefusalReader =
    std::function<std::optional<NSError>(const std::optional<Data>& body, const HTTPURLResponse& response)>;

// Runs one file operation that the delegate allowed, under `progress`: `request` none ends it
// with `refusedWith` and sends nothing. A transport error, a status of 300 or more (the
// provider's serverError) or the reader's refusal end it with that error; anything else is
// done. The completion is called once, on the session's delegate queue (on dispatch_queue when
// nothing was sent); the delegate and the undo manager hear of the outcome as with doOperation.
void runOperation(const std::shared_ptr<HTTPFileProvider>& provider, const FileOperationType& operation,
                  const std::shared_ptr<Progress>& progress, std::optional<URLRequest> request,
                  const NSError& refusedWith, RefusalReader refusal, OperationCompletion completionHandler);

} // namespace DriveRequests
