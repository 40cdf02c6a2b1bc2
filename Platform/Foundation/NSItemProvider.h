#pragma once
// One dragged item, offered in representations named by type identifier. Data is loaded on
// request, off the main thread: completions arrive on the providers' own serial queue, in the
// order the loads were asked for. Any thread.

#include "Platform/Foundation/Data.h"
#include "Platform/Foundation/NSError.h"

#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

class URL;

// The representation a file's URL is offered in: its URL text, UTF-8.
inline constexpr const char* kFileURLTypeIdentifier = "public.file-url";

class NSItemProvider {
public:
    // Makes the data when asked; nullopt with the error filled in when it cannot.
    using Loader = std::function<std::optional<Data>(NSError& error)>;
    using Completion = std::function<void(std::optional<Data> data, std::optional<NSError> error)>;

    NSItemProvider() = default;
    // A provider of one file: its URL as the file-URL representation.
    static std::shared_ptr<NSItemProvider> forFileURL(const URL& url);

    void registerDataRepresentation(const std::string& typeIdentifier, Loader loader);
    void registerDataRepresentation(const std::string& typeIdentifier, Data data);

    // In the order registered.
    std::vector<std::string> registeredTypeIdentifiers() const;
    bool hasItemConformingToTypeIdentifier(const std::string& typeIdentifier) const;

    // An unregistered type completes with an error (NSCocoaErrorDomain, code 4 - the
    // representation does not exist).
    void loadDataRepresentation(const std::string& typeIdentifier, Completion completion) const;

private:
    std::vector<std::pair<std::string, Loader>> representations_;
};
