#pragma once
// A private X display (Xvfb) for tests that run the real Corvane program and look at its
// windows from outside with xdotool.
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "support/test_support.h"

namespace corvane::test {

class XvfbDisplay {
public:
    static bool Available();   // Xvfb and xdotool are installed

    XvfbDisplay();             // throws when no display could be started
    ~XvfbDisplay();
    XvfbDisplay(const XvfbDisplay&) = delete;
    XvfbDisplay& operator=(const XvfbDisplay&) = delete;

    const std::string& name() const { return name_; }   // ":123"
    // DISPLAY and the xcb platform, for programs started on this display.
    std::map<std::string, std::string> Env() const;
    // Ids of the mapped windows whose title matches the regular expression.
    std::vector<std::string> VisibleWindows(const std::string& titlePattern) const;
    // Runs xdotool with these arguments on this display; true on exit code 0.
    bool XDoTool(const std::vector<std::string>& args, std::string* output = nullptr) const;
    // Asks the window to close, as a window manager's close button does; true when sent.
    bool CloseWindow(const std::string& windowId) const;

private:
    std::string name_;
    std::unique_ptr<Process> server_;
};

}  // namespace corvane::test
