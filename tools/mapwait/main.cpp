// zubb-mapwait [--title REGEX] [--timeout SECONDS]
//
// Blocks until a top-level window is mapped on $DISPLAY (one whose title matches REGEX when
// given) and prints the wall-clock time it heard of it, in nanoseconds since the epoch. It
// prints "ready" once it listens, so that a caller starts the program it times only then.
// It waits on the X connection, never polling: timing a start must not slow it.
// Exit status: 0 when the window came, 1 on timeout, 2 on a bad command line or no display.
#include <xcb/xcb.h>

#include <poll.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <memory>
#include <regex>
#include <string>

namespace {

// Replies and events from xcb are malloc'ed and the caller's to free; a unique_ptr with this
// deleter does so on every way out.
struct FreeDeleter
{
    void operator()(void* p) const { std::free(p); }
};

// Waits for the server's reply, a full round trip. The 0 asks for the atom to be created when it
// does not exist yet.
xcb_atom_t atom(xcb_connection_t* connection, const char* name)
{
    std::unique_ptr<xcb_intern_atom_reply_t, FreeDeleter> reply(xcb_intern_atom_reply(
        connection, xcb_intern_atom(connection, 0, uint16_t(std::strlen(name)), name), nullptr));
    return reply ? reply->atom : xcb_atom_t(XCB_ATOM_NONE);
}

// Takes the property whatever its type. The 1024 counts units of four bytes, so at most 4096 bytes
// come back; a property that is not set, or a window already gone, gives an empty string.
std::string textProperty(xcb_connection_t* connection, xcb_window_t window, xcb_atom_t property)
{
    std::unique_ptr<xcb_get_property_reply_t, FreeDeleter> reply(xcb_get_property_reply(
        connection, xcb_get_property(connection, 0, window, property, XCB_GET_PROPERTY_TYPE_ANY, 0, 1024), nullptr));
    if (!reply)
        return {};
    // The value has no closing null byte, so its length must be passed along.
    return std::string(static_cast<const char*>(xcb_get_property_value(reply.get())),
                       size_t(xcb_get_property_value_length(reply.get())));
}

long long nowNs()
{
    timespec now{};
    clock_gettime(CLOCK_REALTIME, &now);
    return now.tv_sec * 1000000000LL + now.tv_nsec;
}

} // namespace

int main(int argc, char* argv[])
{
    const char* const usage =
        "usage: zubb-mapwait [--title REGEX] [--timeout SECONDS]\n"
        "Waits until a top-level window (one whose title matches REGEX) is mapped on $DISPLAY\n"
        "and prints when, in nanoseconds since the epoch; \"ready\" once it listens. Exit code 1\n"
        "on timeout (60 s), 2 on a bad command line or no display.\n";
    const char* titlePattern = nullptr;
    int timeoutSeconds = 60;
    for (int i = 1; i < argc; ++i) {
        // strtol leaves this at the first character it did not take: "30" ends at the null byte
        // and passes, while "30s" and "0" fall through to the bad argument, as does an option
        // without its value.
        char* end = nullptr;
        if (!std::strcmp(argv[i], "--help") || !std::strcmp(argv[i], "-h")) {
            std::fputs(usage, stdout);
            return 0;
        } else if (!std::strcmp(argv[i], "--title") && i + 1 < argc) {
            titlePattern = argv[++i];
        } else if (!std::strcmp(argv[i], "--timeout") && i + 1 < argc
                   && (timeoutSeconds = int(std::strtol(argv[i + 1], &end, 10))) > 0 && *end == '\0') {
            ++i;
        } else {
            std::fprintf(stderr, "zubb-mapwait: a bad argument \"%s\"\n%s", argv[i], usage);
            return 2;
        }
    }
    std::regex title;
    try {
        if (titlePattern)
            title = std::regex(titlePattern);
    } catch (const std::regex_error&) {
        std::fprintf(stderr, "zubb-mapwait: the title pattern is no regular expression\n");
        return 2;
    }

    // xcb_connect does not return null on failure: the error is kept in the connection, so it has
    // to be asked for.
    xcb_connection_t* connection = xcb_connect(nullptr, nullptr);
    if (xcb_connection_has_error(connection)) {
        std::fprintf(stderr, "zubb-mapwait: no X display\n");
        return 2;
    }
    const xcb_window_t root = xcb_setup_roots_iterator(xcb_get_setup(connection)).data->root;
    // Selected on the root window, this reports the mapping of its direct children.
    const uint32_t mask = XCB_EVENT_MASK_SUBSTRUCTURE_NOTIFY;
    // The check waits until the server has handled the request, so the selection is in force
    // before "ready" goes out.
    std::free(xcb_request_check(connection,
                                xcb_change_window_attributes_checked(connection, root, XCB_CW_EVENT_MASK, &mask)));
    const xcb_atom_t netWmName = atom(connection, "_NET_WM_NAME");
    std::printf("ready\n");
    // Into a pipe the output is buffered, and a caller waiting for "ready" would not see it
    // without the flush.
    std::fflush(stdout);

    const long long deadline = nowNs() + timeoutSeconds * 1000000000LL;
    pollfd watched{xcb_get_file_descriptor(connection), POLLIN, 0};
    for (;;) {
        // Empties xcb's own queue before poll: waiting for a reply can read events into it, and
        // the descriptor then no longer shows them.
        while (xcb_generic_event_t* event = xcb_poll_for_event(connection)) {
            // Taken before the title is fetched, so those round trips do not count in the printed
            // time.
            const long long heard = nowNs();
            std::unique_ptr<xcb_generic_event_t, FreeDeleter> owned(event);
            // The top bit only marks an event sent by another client, so it is masked off.
            if ((event->response_type & 0x7f) != XCB_MAP_NOTIFY)
                continue;
            const auto* map = reinterpret_cast<const xcb_map_notify_event_t*>(event);
            // Such windows, menus and tooltips for instance, bypass the window manager.
            if (map->override_redirect)
                continue;
            if (titlePattern) {
                std::string name = textProperty(connection, map->window, netWmName);
                // Windows without the newer UTF-8 title may still have the older one.
                if (name.empty())
                    name = textProperty(connection, map->window, XCB_ATOM_WM_NAME);
                // The pattern may match any part of the title, unless it is anchored.
                if (!std::regex_search(name, title))
                    continue;
            }
            std::printf("%lld\n", heard);
            return 0;
        }
        // Looked at only once the queue is empty, so a window already reported wins over the
        // deadline.
        const long long left = deadline - nowNs();
        if (left <= 0 || xcb_connection_has_error(connection))
            return 1;
        // Poll takes milliseconds: 400000 ns left gives 0 + 1 = 1, where a plain 0 would spin
        // until the deadline.
        poll(&watched, 1, int(left / 1000000) + 1);
    }
}
