// The reading of a hand-over, apart from the socket so that it can be tried on any text alone.
#include "Corvane_iOS/App/Launch/SingleInstance.h"

std::vector<URL> SingleInstance::handOverURLs(std::string_view message) {
    std::vector<URL> urls;
    size_t start = 0;
    for (size_t end; (end = message.find('\n', start)) != std::string_view::npos; start = end + 1)
        if (auto url = URL::string(std::string(message.substr(start, end - start))); url && url->scheme())
            urls.push_back(*url);
    return urls;
}
