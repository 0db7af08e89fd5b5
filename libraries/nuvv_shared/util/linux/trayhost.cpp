#include "util/linux/trayhost.h"

#include "util/linux/x11connection.h"

#include <QByteArray>
#include <QSocketNotifier>

#include <xcb/xcb.h>

#include <cstdlib>

struct TrayHost::Connection
{
    ~Connection() { xcb_disconnect(connection); }

    xcb_atom_t atom(const QByteArray& name) const
    {
        xcb_intern_atom_reply_t* reply = xcb_intern_atom_reply(
            connection, xcb_intern_atom(connection, 0, uint16_t(name.size()), name.constData()), nullptr);
        const xcb_atom_t atom = reply ? reply->atom : xcb_atom_t(XCB_ATOM_NONE);
        std::free(reply);
        return atom;
    }

    // Structure events of `window` (its end, for a host's window) come to this connection.
    void follow(xcb_window_t window) const
    {
        const uint32_t mask = XCB_EVENT_MASK_STRUCTURE_NOTIFY;
        xcb_change_window_attributes(connection, window, XCB_CW_EVENT_MASK, &mask);
    }

    xcb_window_t owner() const
    {
        xcb_get_selection_owner_reply_t* reply =
            xcb_get_selection_owner_reply(connection, xcb_get_selection_owner(connection, selection), nullptr);
        const xcb_window_t window = reply ? reply->owner : xcb_window_t(XCB_WINDOW_NONE);
        std::free(reply);
        return window;
    }

    xcb_connection_t* connection = nullptr;
    xcb_atom_t selection = XCB_ATOM_NONE;
    xcb_atom_t manager = XCB_ATOM_NONE;
    xcb_window_t host = XCB_WINDOW_NONE;
    QSocketNotifier* notifier = nullptr;
};

TrayHost::TrayHost(QObject* parent)
    : QObject(parent)
{
    if (!X11Connection::isAvailable())
        return;
    int screenNumber = 0;
    auto connection = std::make_unique<Connection>();
    connection->connection = xcb_connect(nullptr, &screenNumber);
    if (xcb_connection_has_error(connection->connection))
        return;
    xcb_screen_iterator_t screens = xcb_setup_roots_iterator(xcb_get_setup(connection->connection));
    for (int i = 0; screens.rem && i < screenNumber; ++i)
        xcb_screen_next(&screens);
    if (!screens.rem)
        return;
    connection->selection = connection->atom("_NET_SYSTEM_TRAY_S" + QByteArray::number(screenNumber));
    connection->manager = connection->atom("MANAGER");
    if (connection->selection == XCB_ATOM_NONE || connection->manager == XCB_ATOM_NONE)
        return;
    // A new host announces itself to the root window's structure listeners.
    connection->follow(screens.data->root);
    m_connection = std::move(connection);
    m_present = findHost();
    m_connection->notifier =
        new QSocketNotifier(xcb_get_file_descriptor(m_connection->connection), QSocketNotifier::Read, this);
    connect(m_connection->notifier, &QSocketNotifier::activated, this, &TrayHost::readEvents);
    // Events read while the host was asked for wait in the connection's queue.
    readEvents();
}

TrayHost::~TrayHost() = default;

bool TrayHost::findHost()
{
    Connection& c = *m_connection;
    // A host that ends between the question and the following is asked for again: once the
    // server took the following, the host's end is told.
    for (xcb_window_t owner = c.owner(); owner != c.host; owner = c.owner()) {
        c.host = owner;
        if (owner != XCB_WINDOW_NONE)
            c.follow(owner);
    }
    return c.host != XCB_WINDOW_NONE;
}

void TrayHost::readEvents()
{
    Connection& c = *m_connection;
    bool present = m_present;
    // The host's answers may bring further events along, which the socket does not tell again.
    for (;;) {
        bool changed = false;
        while (xcb_generic_event_t* event = xcb_poll_for_event(c.connection)) {
            const uint8_t type = event->response_type & 0x7f;
            if (type == XCB_CLIENT_MESSAGE) {
                const auto* message = reinterpret_cast<const xcb_client_message_event_t*>(event);
                changed |= message->type == c.manager && message->data.data32[1] == c.selection;
            } else if (type == XCB_DESTROY_NOTIFY) {
                changed |= reinterpret_cast<const xcb_destroy_notify_event_t*>(event)->window == c.host;
            }
            std::free(event);
        }
        if (xcb_connection_has_error(c.connection)) {
            // The X server is gone, and the desktop with it.
            c.notifier->setEnabled(false);
            c.host = XCB_WINDOW_NONE;
            present = false;
            break;
        }
        if (!changed)
            break;
        present = findHost();
    }
    if (present == m_present)
        return;
    m_present = present;
    emit presenceChanged(present);
}
