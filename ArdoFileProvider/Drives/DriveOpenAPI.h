#pragma once
// What the 115 and 123 providers share besides reading answers (DriveOpenAPIAnswer.h): both
// APIs count calls per family and second and are judged reachable by the HTTP status alone.

#include "ArdoFileProvider/Core/FileObject.h"
#include "ArdoFileProvider/Core/FileProviderHTTPErrorCode.h"
#include "ArdoFileProvider/Drives/DriveOpenAPIAnswer.h"
#include "ArdoFileProvider/Web/HTTPFileProvider.h"
#include "Platform/Foundation/Data.h"
#include "Platform/Foundation/NSError.h"

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include <nlohmann/json_fwd.hpp>

namespace DriveOpenAPI {

// Hands `resume` one permit of a family: at once, or later in arrival order.
using PermitTaker = std::function<void(std::function<void()> resume)>;

// Reachability from the status alone: below 400 reachable exactly on 200 (with the transport's
// error); a known status of 400 or more gives `record(code, body text)`; anything else the
// transport's error. No answer counts as 400.
using ErrorRecord = std::function<NSError(FileProviderHTTPErrorCode, std::optional<std::string> text)>;
void judgeReachability(const std::optional<Data>& data, const std::optional<HTTPURLResponse>& response,
                       std::optional<NSError> error, const ErrorRecord& record,
                       const std::function<void(bool, std::optional<NSError>)>& completion);

// Pages of a listing at a limiter's pace. Each page's request is built and sent when its permit
// comes, or 30 s after asking (then without one); no thread waits meanwhile, so the session's
// other answers keep arriving while a page is parked. The completion comes once, as
// HTTPFileProvider::requestPages gives it; a provider released meanwhile ends the listing with
// NSURLErrorCancelled.
void requestPagesAtPace(std::weak_ptr<HTTPFileProvider> provider, PermitTaker permit, std::string path,
                        std::optional<std::string> token, std::shared_ptr<Progress> progress,
                        std::vector<std::shared_ptr<FileObject>> items,
                        HTTPFileProvider::PageRequestBuilder requestHandler,
                        HTTPFileProvider::PageParser pageHandler, ListingCompletion completionHandler);

// Sends an operation's request when its permit comes (or 30 s after asking) and reports as the
// base's operations do: the transport's error, a status of 300 or more through serverError(), or
// `refused(body)` for a refusal inside a successful answer. No request (an operation the drive
// does not serve) completes with `unserved` on dispatch_queue and sends nothing. `progress` is
// the operation's; it completes on success and cancelling it cancels the request.
void runOperationAtPace(const std::shared_ptr<HTTPFileProvider>& provider, PermitTaker permit,
                        const FileOperationType& operation, std::shared_ptr<Progress> progress,
                        std::optional<URLRequest> request, NSError unserved,
                        std::function<std::optional<NSError>(const std::optional<Data>&)> refused,
                        OperationCompletion completionHandler);

// "key=value" pairs joined by "&", each side form-encoded: ASCII letters, digits and "-._*" stay,
// a space is "+", every other byte "%XX"; so "&", "=", "+" and spaces in a value arrive whole.
std::string formBody(const std::vector<std::pair<std::string, std::string>>& pairs);

// An operation the drive does not serve: "Unimplemented operation <Name> in <source>".
NSError unimplemented(const FileOperationType& operation, const std::string& sourceName);

} // namespace DriveOpenAPI
