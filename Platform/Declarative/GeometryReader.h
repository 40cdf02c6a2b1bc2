#pragma once
// A view whose content is made from the size it is given: it takes all the space offered and
// builds its content again whenever that size changes (a turn, a resize), placing it at the
// top leading corner. Main thread only.

#include "Platform/Declarative/View.h"

#include <functional>

AnyView GeometryReader(std::function<AnyView(CGSize size)> content);
