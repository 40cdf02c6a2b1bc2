#pragma once
// A layer that a secure connection puts between its socket and its streams' bytes (TLS).
// The socket streams call it from their event thread (handshake, reads) and from writers'
// threads (writes); an implementation guards its own state. Every call is non-blocking: it
// says what the socket must become (readable, writable) before the step can go on.

#include "Platform/Foundation/NSError.h"

#include <cstddef>
#include <cstdint>
#include <optional>

class SocketStreamLayer {
public:
    enum class Step {
        done,      // the step finished (count says how many bytes for reads and writes)
        wantRead,  // try again once the socket is readable
        wantWrite, // try again once the socket is writable
        closed,    // the peer ended the layer (its close notification), or the socket's end
        failed     // error() says why; the layer is unusable
    };

    virtual ~SocketStreamLayer() = default;

    // Binds the layer to the connected socket; called once, before any other call.
    virtual void attach(int fd) = 0;
    virtual Step handshake() = 0;
    virtual Step read(uint8_t* buffer, size_t maxLength, size_t& count) = 0;
    virtual Step write(const uint8_t* buffer, size_t length, size_t& count) = 0;
    // Sends the layer's close notification; done once the peer's has come back too.
    virtual Step shutdown() = 0;
    virtual std::optional<NSError> error() const = 0;
};
