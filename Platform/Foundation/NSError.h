#pragma once
// The error record that every completion handler and failing call carries.
// A value: copy it freely; no exception crosses a module border.

#include <map>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <variant>

inline constexpr const char* NSLocalizedDescriptionKey = "NSLocalizedDescription";
inline constexpr const char* NSLocalizedFailureReasonErrorKey = "NSLocalizedFailureReason";
inline constexpr const char* NSURLErrorKey = "NSURL";
inline constexpr const char* NSFilePathErrorKey = "NSFilePath";

inline constexpr const char* NSURLErrorDomain = "NSURLErrorDomain";
inline constexpr const char* NSPOSIXErrorDomain = "NSPOSIXErrorDomain";
inline constexpr const char* NSCocoaErrorDomain = "NSCocoaErrorDomain";

struct NSError {
    std::string domain;
    long code = 0;
    std::map<std::string, std::string> userInfo;
    std::shared_ptr<const NSError> underlyingError;

    NSError() = default;
    NSError(std::string domain, long code, std::map<std::string, std::string> userInfo = {},
            std::shared_ptr<const NSError> underlying = nullptr)
        : domain(std::move(domain)), code(code), userInfo(std::move(userInfo)),
          underlyingError(std::move(underlying)) {}

    // The description from the user info, or "<domain> error <code>".
    std::string localizedDescription() const {
        auto it = userInfo.find(NSLocalizedDescriptionKey);
        if (it != userInfo.end()) return it->second;
        return domain + " error " + std::to_string(code);
    }
    bool operator==(const NSError& other) const { return domain == other.domain && code == other.code; }
};

// A value or the error that prevented it.
template <class T>
class Result {
public:
    Result(T value) : storage_(std::move(value)) {}
    Result(NSError error) : storage_(std::move(error)) {}

    bool ok() const { return std::holds_alternative<T>(storage_); }
    explicit operator bool() const { return ok(); }
    T& value() { return std::get<T>(storage_); }
    const T& value() const { return std::get<T>(storage_); }
    T* operator->() { return &value(); }
    const T* operator->() const { return &value(); }
    T& operator*() { return value(); }
    const T& operator*() const { return value(); }
    const NSError& error() const { return std::get<NSError>(storage_); }

private:
    std::variant<T, NSError> storage_;
};

// A call that yields nothing on success.
using Status = std::optional<NSError>;
