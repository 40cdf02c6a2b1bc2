#pragma once
// What the network detector asks of the app, given to the shared detector by the launch: the
// remote configuration, the host resolver, the sync engine's network flag and first-network
// flow, and the downloads' cellular stop.

#include "Corvane_iOS/App/Foundation/NetworkInfoDetector.h"

NetworkInfoDetector::Services appNetworkServices();
