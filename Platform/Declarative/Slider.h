#pragma once
// A horizontal slider over a closed range, in steps from its lower end. Main thread.

#include "Platform/Declarative/Binding.h"
#include "Platform/Declarative/View.h"

// Dragging writes the value, rounded to the nearest step and kept in [lower, upper], while the
// thumb moves. The slider's identifier is "slider".
AnyView Slider(Binding<double> value, double lower, double upper, double step);
