/*
 * Tells how many whole seconds have passed since the last input, by a question to the X server
 * whose answer a later call picks up. The connection and its root window are kept between calls,
 * with at most one question under way. idleSeconds() is const yet changes this state without a
 * lock, so calls must not overlap.
 */
#include "util/linux/xssidletimesource.h"

#include "util/linux/x11connection.h"

#include <xcb/screensaver.h>
#include <xcb/xcb.h>
// xcb_poll_for_reply: the answer without waiting for it.
#include <xcb/xcbext.h>

#include <cstdlib>

struct XssIdleTimeSource::Connection
{
    ~Connection() { xcb_disconnect(connection); }

    xcb_connection_t* connection = nullptr;
    xcb_window_t root = XCB_NONE;
    xcb_screensaver_query_info_cookie_t question{};
    // True while the question awaits its answer; no further one is sent until that is taken.
    bool asked = false;
    unsigned int seconds = 0;
};

XssIdleTimeSource::XssIdleTimeSource() = default;

XssIdleTimeSource::~XssIdleTimeSource() = default;

unsigned int XssIdleTimeSource::idleSeconds() const
{
    if (!m_connection) {
        if (m_unavailable || !X11Connection::isAvailable())
            return 0;
        int screenNumber = 0;
        auto connection = std::make_unique<Connection>();
        connection->connection = xcb_connect(nullptr, &screenNumber);
        const xcb_query_extension_reply_t* extension = xcb_connection_has_error(connection->connection)
                                                           ? nullptr
                                                           : xcb_get_extension_data(connection->connection,
                                                                                    &xcb_screensaver_id);
        xcb_screen_iterator_t screens = xcb_setup_roots_iterator(xcb_get_setup(connection->connection));
        for (int i = 0; screens.rem && i < screenNumber; ++i)
            xcb_screen_next(&screens);
        if (!extension || !extension->present || !screens.rem) {
            // Asked again it would say the same.
            m_unavailable = true;
            return 0;
        }
        connection->root = screens.data->root;
        m_connection = std::move(connection);
    }

    Connection& c = *m_connection;
    if (c.asked) {
        void* reply = nullptr;
        xcb_generic_error_t* error = nullptr;
        // Reads what the socket holds and returns at once; 0: not answered yet.
        if (!xcb_poll_for_reply(c.connection, c.question.sequence, &reply, &error)) {
            // No answer can also mean a lost connection: dropping it lets the next call open a new
            // one.
            if (xcb_connection_has_error(c.connection)) {
                m_connection.reset();
                return 0;
            }
            return c.seconds;
        }
        c.asked = false;
        // An error reply leaves the last seconds standing. The division drops the remainder: 2999
        // ms become 2.
        if (reply)
            c.seconds = static_cast<xcb_screensaver_query_info_reply_t*>(reply)->ms_since_user_input / 1000;
        std::free(reply);
        std::free(error);
    }
    c.question = xcb_screensaver_query_info(c.connection, c.root);
    c.asked = true;
    // xcb buffers requests; unflushed, the question could stay here and the next poll would find
    // nothing.
    xcb_flush(c.connection);
    return c.seconds;
}

const IdleTimeSource& IdleTimeSource::system()
{
    static const XssIdleTimeSource source;
    return source;
}
