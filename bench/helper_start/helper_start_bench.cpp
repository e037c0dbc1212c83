// The network helper's start as the service pays it before each exchange: spawn, library set-up,
// confinement, and the answer to a first (empty) request, then the helper's end when idle.
//
//   helper_start_bench [--runs N]   (CorvaneHelper beside this program or in the build)
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "service/network_helper.h"

int main(int argc, char** argv) {
    int runs = 200;
    for (int i = 1; i + 1 < argc; ++i)
        if (std::strcmp(argv[i], "--runs") == 0) runs = std::max(1, std::atoi(argv[i + 1]));
    corvane::NetworkHelper helper;
    // A kind the helper does not take: it answers Failed at once, so only the start is measured.
    const corvane::helper::Message request = corvane::helper::Encode(corvane::helper::Failed{"bench"});
    std::vector<double> ms;
    for (int i = 0; i < runs; ++i) {
        const auto start = std::chrono::steady_clock::now();
        helper.Exchange(request, std::chrono::seconds(30));
        ms.push_back(std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count());
    }
    std::sort(ms.begin(), ms.end());
    const auto at = [&](double q) { return ms[static_cast<std::size_t>(q * static_cast<double>(ms.size() - 1))]; };
    std::printf("helper start and first answer, %d runs: median %.2f ms, p95 %.2f ms, max %.2f ms\n", runs, at(0.5),
                at(0.95), ms.back());
    return 0;
}
