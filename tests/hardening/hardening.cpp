// Shared pieces of the hardening tests.
#include "hardening.h"

#include <X11/Xutil.h>
#include <sys/wait.h>

#include <sstream>

#include "xwin.h"

// Xlib's default handler prints the error and exits the process; returning from this one lets the
// test carry on.
static int ignore_x_error(Display*, XErrorEvent*) { return 0; }

bool open_server(Server& server) {
    server.x = start_xvfb();
    if (server.x.pid <= 0) return false;
    server.display = XOpenDisplay(server.x.display.c_str());
    XSetErrorHandler(ignore_x_error);
    return server.display != nullptr;
}

void close_server(Server& server) {
    // Disconnect while Xvfb still runs, since Xlib ends the process when its connection breaks.
    if (server.display != nullptr) XCloseDisplay(server.display);
    stop(server.x.pid);
    server = Server{};
}

GameRun start_on(const Server& server, const std::string& binary, const std::vector<std::string>& extra_env,
                 const std::string& dir) {
    std::vector<std::string> env{"DISPLAY=" + server.x.display, "HOME=" + dir};
    env.insert(env.end(), extra_env.begin(), extra_env.end());
    return start_game(binary, env, dir);
}

int top_windows(const Server& server) {
    Window root, parent, *children = nullptr;
    unsigned count = 0;
    XSync(server.display, False);
    // A failed query gives -1, so a caller waiting for 0 can't mistake it for an empty screen.
    if (XQueryTree(server.display, DefaultRootWindow(server.display), &root, &parent, &children, &count) == 0) return -1;
    // Xlib allocates the list, and leaves it null when the root has no children.
    if (children != nullptr) XFree(children);
    return static_cast<int>(count);
}

bool has_icon(const Server& server, Window window) {
    int width = 0, height = 0;
    return !window_icon(server.display, window, &width, &height).empty();
}

// A status of -1 marks a run that has not ended, so it is ruled out before the wait macros decode
// it.
bool exited_with(int status, int code) { return status != -1 && WIFEXITED(status) && WEXITSTATUS(status) == code; }

std::string describe(int status) {
    if (status == -1) return "still running";
    if (WIFSIGNALED(status)) return "killed by signal " + std::to_string(WTERMSIG(status));
    return "exit status " + std::to_string(WEXITSTATUS(status));
}

std::string without_libpng(const std::string& text) {
    std::istringstream lines(text);
    std::string line, kept;
    // getline drops each newline and kept lines get one back: "libpng error: x\nabc" becomes
    // "abc\n", while empty text stays empty.
    while (std::getline(lines, line))
        if (line.rfind("libpng ", 0) != 0) kept += line + "\n";
    return kept;
}
