// Desktop start-up: from the fork of Corvane to the map of its main window, measured by an X
// client that watches the root window of a private Xvfb display. The real service answers the
// three commands of the window's creation. Prints every run, then the median.
#include <poll.h>
#include <signal.h>
#include <unistd.h>
#include <xcb/xcb.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "support/service_process.h"
#include "support/test_support.h"
#include "support/xvfb_display.h"

using namespace corvane::test;
using Clock = std::chrono::steady_clock;

namespace {

std::string WindowName(xcb_connection_t* c, xcb_window_t window) {
    auto cookie = xcb_get_property(c, 0, window, XCB_ATOM_WM_NAME, XCB_GET_PROPERTY_TYPE_ANY, 0, 256);
    std::unique_ptr<xcb_get_property_reply_t, decltype(&std::free)> reply(xcb_get_property_reply(c, cookie, nullptr),
                                                                         &std::free);
    if (!reply) return {};
    return std::string(static_cast<const char*>(xcb_get_property_value(reply.get())),
                       xcb_get_property_value_length(reply.get()));
}

// Waits for the map of a top-level window titled "Corvane"; returns false on time-out.
bool WaitForMainWindow(xcb_connection_t* c, Clock::time_point deadline) {
    while (Clock::now() < deadline) {
        std::unique_ptr<xcb_generic_event_t, decltype(&std::free)> event(xcb_poll_for_event(c), &std::free);
        if (!event) {
            if (xcb_connection_has_error(c)) return false;
            pollfd pfd{xcb_get_file_descriptor(c), POLLIN, 0};
            ::poll(&pfd, 1, 5);
            continue;
        }
        if ((event->response_type & 0x7f) != XCB_MAP_NOTIFY) continue;
        const auto* map = reinterpret_cast<xcb_map_notify_event_t*>(event.get());
        if (!map->override_redirect && WindowName(c, map->window) == "Corvane") return true;
    }
    return false;
}

// CPU time (user + system) the process has used so far: what start-up costs when the machine
// is busy with other work and the wall time mostly measures waiting for a core.
double CpuMs(pid_t pid) { return 1000.0 * corvane::test::CpuSeconds(pid); }

double Median(std::vector<double> v) {
    std::sort(v.begin(), v.end());
    return v.size() % 2 ? v[v.size() / 2] : (v[v.size() / 2 - 1] + v[v.size() / 2]) / 2;
}

}  // namespace

int main(int argc, char** argv) {
    const int runs = argc > 1 ? std::max(1, std::atoi(argv[1])) : 15;
    if (!XvfbDisplay::Available()) {
        std::fprintf(stderr, "Xvfb and xdotool are needed\n");
        return 2;
    }
    ServiceProcess service;
    XvfbDisplay display;
    TempDir runtime;
    std::filesystem::permissions(runtime.path(), std::filesystem::perms::owner_all,
                                 std::filesystem::perm_options::replace);

    xcb_connection_t* c = xcb_connect(display.name().c_str(), nullptr);
    if (xcb_connection_has_error(c)) {
        std::fprintf(stderr, "cannot connect to %s\n", display.name().c_str());
        return 1;
    }
    const xcb_window_t root = xcb_setup_roots_iterator(xcb_get_setup(c)).data->root;
    const uint32_t mask = XCB_EVENT_MASK_SUBSTRUCTURE_NOTIFY;
    xcb_change_window_attributes(c, root, XCB_CW_EVENT_MASK, &mask);
    xcb_flush(c);

    std::vector<double> times;
    std::vector<double> cpu;
    for (int run = 0; run <= runs; ++run) {   // run 0 warms the caches and is not counted
        Process::Options options;
        options.args = {(BinDir() / "Corvane").string()};
        options.env = display.Env();
        options.env["XDG_RUNTIME_DIR"] = runtime.path().string();
        options.env["CORVANE_CONTROL_PORT"] = std::to_string(service.port());
        options.stdoutFile = runtime / "corvane.out";
        options.stderrFile = runtime / "corvane.out";
        const auto start = Clock::now();
        Process program(std::move(options));
        if (!WaitForMainWindow(c, start + std::chrono::seconds(30))) {
            std::fprintf(stderr, "run %d: no window within 30 s\n", run);
            return 1;
        }
        const double ms = std::chrono::duration<double, std::milli>(Clock::now() - start).count();
        const double cpuMs = CpuMs(program.pid());
        program.Signal(SIGTERM);
        program.Wait(std::chrono::seconds(30));
        if (run == 0) continue;
        times.push_back(ms);
        cpu.push_back(cpuMs);
        std::printf("run %2d: %7.1f ms  (cpu %5.0f ms)\n", run, ms, cpuMs);
    }
    xcb_disconnect(c);
    const double median = Median(times);
    std::sort(times.begin(), times.end());
    std::printf("runs %zu  min %.1f ms  median %.1f ms  max %.1f ms  cpu median %.0f ms  (goal: median under 500 ms)\n",
                times.size(), times.front(), median, times.back(), Median(cpu));
    return median < 500.0 ? 0 : 3;
}
