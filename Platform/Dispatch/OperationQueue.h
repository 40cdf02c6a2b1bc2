#pragma once
// OperationQueue lives beside Operation.
#include "Platform/Dispatch/Operation.h"
