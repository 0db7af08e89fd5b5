#pragma once

// Signals of the engine objects and the receiver base of their handlers.
//
// A signal keeps its connections in a list of nodes; a receiver keeps the signals it
// is connected to in a list of nodes too. Both lists take their nodes from the
// engine heap (NuvvTalk_Allocator / NuvvTalk_Deleter), so a node may be freed by the
// side that did not make it. Whichever of signal and receiver goes first cuts the
// connections between them, so a destroyed receiver is never called and a destroyed
// signal is never asked to drop a receiver.
//
// Handlers may disconnect, destroy their receiver or destroy the signal itself while
// it delivers: nodes are only unlinked once the outermost delivery has finished, and
// a signal destroyed during its own delivery stops delivering at once.

#include "nuvv/exports.h"

#include <cstddef>

namespace sigslot {

// Lock policy for objects used on one thread only: lock and unlock do nothing.
class single_threaded
{
public:
    void lock() {}
    void unlock() {}
};

template<class mt_policy>
class lock_block
{
public:
    explicit lock_block(mt_policy* mutex) : m_mutex(mutex) { m_mutex->lock(); }
    ~lock_block() { m_mutex->unlock(); }
    lock_block(const lock_block&) = delete;
    lock_block& operator=(const lock_block&) = delete;

private:
    mt_policy* m_mutex;
};

namespace detail {

struct node
{
    void* payload;
    node* next;
    node* prev;
};

// A doubly linked list of engine-heap nodes.
struct node_list
{
    node* head = nullptr;
    node* tail = nullptr;
    std::size_t count = 0;

    // False when the engine heap has no node: nothing is appended then.
    bool append(void* payload)
    {
        node* n = static_cast<node*>(NuvvTalk_Allocator(sizeof(node)));
        if (!n)
            return false;
        n->payload = payload;
        n->next = nullptr;
        n->prev = tail;
        if (tail)
            tail->next = n;
        else
            head = n;
        tail = n;
        ++count;
        return true;
    }

    void unlink(node* n)
    {
        if (n->prev)
            n->prev->next = n->next;
        else
            head = n->next;
        if (n->next)
            n->next->prev = n->prev;
        else
            tail = n->prev;
        --count;
        NuvvTalk_Deleter(n, sizeof(node));
    }

    node* find(const void* payload) const
    {
        for (node* n = head; n; n = n->next) {
            if (n->payload == payload)
                return n;
        }
        return nullptr;
    }

    void clear()
    {
        while (head)
            unlink(head);
    }
};

} // namespace detail

template<class mt_policy>
class has_slots;

// What a receiver needs of a signal it is connected to.
template<class mt_policy>
class _signal_base : public mt_policy
{
public:
    // Drops every connection of the receiver without calling the receiver back.
    virtual void slot_disconnect(has_slots<mt_policy>* receiver) = 0;

protected:
    ~_signal_base() = default;
};

// Receiver base: every object whose member functions handle engine signals derives
// from it, so that its connections go when it goes.
template<class mt_policy = single_threaded>
class has_slots : public mt_policy
{
public:
    using sender_type = _signal_base<mt_policy>;

    has_slots() = default;
    has_slots(const has_slots&) = delete;
    has_slots& operator=(const has_slots&) = delete;

    // Notes a sender; false when the engine heap has no node for it.
    virtual bool signal_connect(sender_type* sender)
    {
        lock_block<mt_policy> lock(this);
        return m_senders.find(sender) || m_senders.append(sender);
    }

    // Forgets a sender that has dropped every connection to this receiver.
    virtual void signal_disconnect(sender_type* sender)
    {
        lock_block<mt_policy> lock(this);
        if (detail::node* n = m_senders.find(sender))
            m_senders.unlink(n);
    }

    virtual ~has_slots() { disconnect_all(); }

    // Asks every sender to drop this receiver's connections and frees the nodes.
    virtual void disconnect_all()
    {
        lock_block<mt_policy> lock(this);
        for (detail::node* n = m_senders.head; n; n = n->next)
            static_cast<sender_type*>(n->payload)->slot_disconnect(this);
        m_senders.clear();
    }

    std::size_t sender_count() const { return m_senders.count; }

private:
    detail::node_list m_senders;
};

// One connection: receiver and handler. Operations in order: destructor, receiver,
// deliver, copy, copy for another receiver.
template<class mt_policy, class... Args>
class _connection_base
{
public:
    virtual ~_connection_base() = default;
    virtual has_slots<mt_policy>* getdest() const = 0;
    virtual void deliver(Args... args) = 0;
    virtual _connection_base* clone() const = 0;
    virtual _connection_base* duplicate(has_slots<mt_policy>* newdest) const = 0;
};

template<class dest_type, class mt_policy, class... Args>
class _connection : public _connection_base<mt_policy, Args...>
{
public:
    using handler_type = void (dest_type::*)(Args...);

    _connection(dest_type* object, handler_type handler) : m_object(object), m_handler(handler) {}

    has_slots<mt_policy>* getdest() const override { return m_object; }
    void deliver(Args... args) override { (m_object->*m_handler)(args...); }
    _connection_base<mt_policy, Args...>* clone() const override { return new _connection(*this); }
    _connection_base<mt_policy, Args...>* duplicate(has_slots<mt_policy>* newdest) const override
    {
        return new _connection(static_cast<dest_type*>(newdest), m_handler);
    }

private:
    dest_type* m_object;
    handler_type m_handler;
};

template<class mt_policy, class... Args>
class _signal : public _signal_base<mt_policy>
{
    using connection_type = _connection_base<mt_policy, Args...>;
    using receiver_type = has_slots<mt_policy>;

    // One running delivery; a signal destroyed meanwhile marks every running one.
    struct delivery
    {
        bool destroyed;
        delivery* outer;
    };

public:
    _signal() = default;
    _signal(const _signal&) = delete;
    _signal& operator=(const _signal&) = delete;

    ~_signal()
    {
        for (delivery* d = m_delivery; d; d = d->outer)
            d->destroyed = true;
        m_delivering = 0;
        disconnect_all();
    }

    // Connects a handler. False (and nothing connected) when the engine heap has no
    // node for the signal's or the receiver's list.
    template<class dest_type>
    bool connect(dest_type* receiver, void (dest_type::*handler)(Args...))
    {
        lock_block<mt_policy> lock(this);
        connection_type* connection = new _connection<dest_type, mt_policy, Args...>(receiver, handler);
        if (!m_connections.append(connection)) {
            delete connection;
            return false;
        }
        if (!static_cast<receiver_type*>(receiver)->signal_connect(this)) {
            delete connection;
            remove(m_connections.tail);
            return false;
        }
        return true;
    }

    // Drops every connection of the receiver and tells it so.
    void disconnect(receiver_type* receiver)
    {
        {
            lock_block<mt_policy> lock(this);
            drop(receiver);
        }
        receiver->signal_disconnect(this);
    }

    void disconnect_all()
    {
        lock_block<mt_policy> lock(this);
        detail::node* n = m_connections.head;
        while (n) {
            detail::node* next = n->next;
            if (auto* connection = static_cast<connection_type*>(n->payload)) {
                receiver_type* receiver = connection->getdest();
                delete connection;
                remove(n);
                if (!holds(receiver))
                    receiver->signal_disconnect(this);
            } else if (!m_delivering) {
                m_connections.unlink(n);
            }
            n = next;
        }
    }

    void slot_disconnect(receiver_type* receiver) override
    {
        lock_block<mt_policy> lock(this);
        drop(receiver);
    }

    bool connected() const { return connection_count() > 0; }

    std::size_t connection_count() const
    {
        std::size_t live = 0;
        for (detail::node* n = m_connections.head; n; n = n->next)
            live += n->payload ? 1 : 0;
        return live;
    }

    // Calls every handler connected before the delivery started, in connection order.
    void operator()(Args... args) { fire(args...); }

    void fire(Args... args)
    {
        detail::node* last = m_connections.tail;
        if (!last)
            return;
        delivery current{false, m_delivery};
        m_delivery = &current;
        ++m_delivering;
        for (detail::node* n = m_connections.head; n; n = n->next) {
            if (auto* connection = static_cast<connection_type*>(n->payload))
                connection->deliver(args...);
            if (current.destroyed)
                return;
            if (n == last)
                break;
        }
        m_delivery = current.outer;
        if (--m_delivering == 0)
            purge();
    }

private:
    bool holds(const receiver_type* receiver) const
    {
        for (detail::node* n = m_connections.head; n; n = n->next) {
            auto* connection = static_cast<connection_type*>(n->payload);
            if (connection && connection->getdest() == receiver)
                return true;
        }
        return false;
    }

    void drop(const receiver_type* receiver)
    {
        detail::node* n = m_connections.head;
        while (n) {
            detail::node* next = n->next;
            auto* connection = static_cast<connection_type*>(n->payload);
            if (connection && connection->getdest() == receiver) {
                delete connection;
                remove(n);
            }
            n = next;
        }
    }

    // While delivering, a dropped node stays linked with an empty payload.
    void remove(detail::node* n)
    {
        if (m_delivering)
            n->payload = nullptr;
        else
            m_connections.unlink(n);
    }

    void purge()
    {
        detail::node* n = m_connections.head;
        while (n) {
            detail::node* next = n->next;
            if (!n->payload)
                m_connections.unlink(n);
            n = next;
        }
    }

    detail::node_list m_connections;
    delivery* m_delivery = nullptr;
    int m_delivering = 0;
};

template<class mt_policy = single_threaded>
class signal0 final : public _signal<mt_policy>
{
};

template<class A1, class mt_policy = single_threaded>
class signal1 final : public _signal<mt_policy, A1>
{
};

template<class A1, class A2, class mt_policy = single_threaded>
class signal2 final : public _signal<mt_policy, A1, A2>
{
};

template<class A1, class A2, class A3, class mt_policy = single_threaded>
class signal3 final : public _signal<mt_policy, A1, A2, A3>
{
};

template<class A1, class A2, class A3, class A4, class mt_policy = single_threaded>
class signal4 final : public _signal<mt_policy, A1, A2, A3, A4>
{
};

} // namespace sigslot
