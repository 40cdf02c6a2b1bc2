#pragma once
// What a stream task tells its session's delegate beyond the task events: a session delegate
// that adopts this hears of streams opened, of either direction closed and (through
// didComplete) of stream errors; any other delegate hears nothing of them. The calls come on
// the thread where the event happened: the task's queue, or the socket event thread for
// stream errors.

#include "Platform/Foundation/SocketStream.h"
#include "Platform/Foundation/URLSessionDelegate.h"

#include <memory>

class FileProviderStreamTask;

class FPSStreamDelegate : public virtual URLSessionTaskDelegate {
public:
    virtual void readClosed(URLSession& session, FileProviderStreamTask& task) {}
    virtual void writeClosed(URLSession& session, FileProviderStreamTask& task) {}
    // Never sent: sockets here learn of no better route.
    virtual void betterRouteDiscovered(URLSession& session, FileProviderStreamTask& task) {}
    virtual void didBecomeStreams(URLSession& session, FileProviderStreamTask& task,
                                  const std::shared_ptr<SocketInputStream>& inputStream,
                                  const std::shared_ptr<SocketOutputStream>& outputStream) {}
};
