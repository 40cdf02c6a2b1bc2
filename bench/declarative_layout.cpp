// One layout pass of the declarative layer over stacks nested as a settings sheet nests them
// (sections of rows, each row a label, a spacer and the next level), by depth. The time per
// pass against the depth is the figure: it should grow with the number of views, not faster.

#include "Platform/Declarative/HostingView.h"
#include "Platform/Declarative/Views.h"
#include "Platform/UIKit/HeadlessHost.h"
#include "Platform/UIKit/UIWindow.h"

#include <benchmark/benchmark.h>

#include <string>
#include <vector>

namespace {

AnyView nestedRows(int depth) {
    AnyView inner = Text("leaf");
    for (int level = 1; level <= depth; ++level) {
        std::vector<AnyView> row{Text("level " + std::to_string(level)), Spacer(), inner.padding(2),
                                 Text("detail").frame(FrameSpec().widthRange(std::nullopt, INFINITY))};
        inner = level % 2 ? HStack(std::move(row)) : VStack(std::move(row));
    }
    return inner;
}

void BM_NestedStacksLayoutPass(benchmark::State& state) {
    HeadlessHost host({400, 800}, 2, {});
    auto view = HostingView::make(nestedRows(int(state.range(0))));
    view->setFrame(host.window()->bounds());
    host.window()->addSubview(view);
    view->update();
    view->layoutIfNeeded();
    uint64_t sizes = view->sizeEvaluations();
    for (auto _ : state) {
        view->setNeedsLayout();
        view->layoutIfNeeded();
    }
    state.counters["sizes_per_pass"] =
        benchmark::Counter(double(view->sizeEvaluations() - sizes) / double(state.iterations()));
}
BENCHMARK(BM_NestedStacksLayoutPass)->DenseRange(2, 8, 2)->Unit(benchmark::kMicrosecond);

} // namespace

BENCHMARK_MAIN();
