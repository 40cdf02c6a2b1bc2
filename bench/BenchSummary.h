#pragma once
// Rows of the one summary every benchmark feeds (build/bench-summary.tsv, put together by
// bench/run, which adds each figure's aim): figure, lumora, peer, unit, ratio. A benchmark hands its samples, one per
// run, Lumora's and the peer's taken in the same runs; the row holds their medians and the
// median of the per-run ratios, so that a change of the machine's load during one run does
// not pass for a gain or a loss. Rows go to the file named by LUMORA_BENCH_SUMMARY_ROWS
// (bench/run sets it) and always to stdout.

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

namespace bench {

inline double median(std::vector<double> values) {
    std::erase_if(values, [](double v) { return !std::isfinite(v); });
    if (values.empty()) return NAN;
    std::sort(values.begin(), values.end());
    size_t n = values.size();
    return n % 2 ? values[n / 2] : (values[n / 2 - 1] + values[n / 2]) / 2;
}

enum class Better { lower, higher };

namespace detail {
inline std::string number(double v) {
    if (!std::isfinite(v)) return "-";
    char text[32];
    std::snprintf(text, sizeof text, "%.4g", v);
    return text;
}
inline void emit(const std::string& line) {
    std::printf("summary\t%s\n", line.c_str());
    std::fflush(stdout);
    if (const char* path = std::getenv("LUMORA_BENCH_SUMMARY_ROWS"); path && *path) {
        if (FILE* out = std::fopen(path, "a")) {
            std::fprintf(out, "%s\n", line.c_str());
            std::fclose(out);
        }
    }
}
}  // namespace detail

// A figure measured against a peer. `lumora[i]` and `peer[i]` come from run i. The ratio is
// Lumora over the peer; for a throughput (higher is better) the peer over Lumora, so that
// lower is better in every row.
inline void summaryRow(const std::string& figure, const std::vector<double>& lumora, const std::vector<double>& peer,
                       const std::string& unit, Better better = Better::lower) {
    std::vector<double> ratios;
    for (size_t i = 0; i < std::min(lumora.size(), peer.size()); ++i) {
        double r = better == Better::lower ? lumora[i] / peer[i] : peer[i] / lumora[i];
        if (std::isfinite(r)) ratios.push_back(r);
    }
    detail::emit(figure + "\t" + detail::number(median(lumora)) + "\t" + detail::number(median(peer)) + "\t" + unit +
                 "\t" + detail::number(median(ratios)));
}

// A figure whose aim is on Lumora's own value, shown beside the peer's: the ratio column holds
// Lumora's value.
inline void summaryValueBeside(const std::string& figure, double lumora, double peer, const std::string& unit) {
    detail::emit(figure + "\t" + detail::number(lumora) + "\t" + detail::number(peer) + "\t" + unit + "\t" +
                 detail::number(lumora));
}

// A figure of Lumora alone: the ratio column holds the median value itself.
inline void summaryValue(const std::string& figure, const std::vector<double>& values, const std::string& unit) {
    std::string m = detail::number(median(values));
    detail::emit(figure + "\t" + m + "\t-\t" + unit + "\t" + m);
}

}  // namespace bench
