#pragma once
// Providers that talk through a URL session.

#include "ArdoFileProvider/Core/FileProviderBasic.h"

class URLSession;
class URLCache;

class FileProviderBasicRemote : public virtual FileProviderBasic {
public:
    // Made on first use.
    virtual std::shared_ptr<URLSession> session() = 0;
    virtual std::shared_ptr<URLCache> cache() const = 0;
    // Answer requests from the cache when possible.
    virtual bool useCache() const = 0;
    virtual void setUseCache(bool use) = 0;
    // Check a cached answer with the server before using it.
    virtual bool validatingCache() const = 0;
    virtual void setValidatingCache(bool validate) = 0;
};
