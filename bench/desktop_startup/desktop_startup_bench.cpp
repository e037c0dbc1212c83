// Desktop start-up: from the fork of Corvane to the map of its main window, measured by an X
// client that watches the root window of a private Xvfb display. The real service answers the
// three commands of the window's creation. Prints every run, then the median.
#include <poll.h>
#include <signal.h>
#include <xcb/xcb.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

#include "support/service_process.h"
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
        program.Signal(SIGTERM);
        program.Wait(std::chrono::seconds(30));
        if (run == 0) continue;
        times.push_back(ms);
        std::printf("run %2d: %7.1f ms\n", run, ms);
    }
    xcb_disconnect(c);
    std::sort(times.begin(), times.end());
    const double median = times.size() % 2 ? times[times.size() / 2]
                                           : (times[times.size() / 2 - 1] + times[times.size() / 2]) / 2;
    std::printf("runs %zu  min %.1f ms  median %.1f ms  max %.1f ms  (goal: median under 500 ms)\n", times.size(),
                times.front(), median, times.back());
    return median < 500.0 ? 0 : 3;
}
