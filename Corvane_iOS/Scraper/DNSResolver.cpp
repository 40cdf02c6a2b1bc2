#include "Corvane_iOS/Scraper/DNSResolver.h"

DNSResolver& DNSResolver::shared() {
    static DNSResolver instance;
    return instance;
}
