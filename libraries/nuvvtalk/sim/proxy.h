/*
 * Holds the settings of a proxy: type, host, port, user and password. It can start from defaults
 * or copy another proxy's values, and describe() gives a record of them that leaves the password's
 * text out.
 */
#pragma once

#include "nuvv/iproxy.h"
#include "sim/object.h"

namespace nuvv::sim {

class Proxy : public IProxy, public Object
{
public:
    // Must be declared, because the constructor below suppresses the implicit one.
    Proxy() = default;
    // Reads the source through its interface, so any implementation can be copied, not just this
    // class.
    explicit Proxy(const IProxy& other)
    {
        setType(other.type());
        setHost(other.host());
        setPort(other.port());
        setUser(other.user());
        setPassword(other.password());
    }

    uint8_t type() const override { return m_type; }
    const char* host() const override { return m_host.get(); }
    uint16_t port() const override { return m_port; }
    const char* user() const override { return m_user.get(); }
    const char* password() const override { return m_password.get(); }
    void setType(uint8_t type) override { m_type = type; }
    void setHost(const char* host) override { m_host.set(host); }
    void setPort(uint16_t port) override { m_port = port; }
    void setUser(const char* user) override { m_user.set(user); }
    void setPassword(const char* password) override { m_password.set(password); }
    void release() override { delete this; }

    // The password is never recorded, only whether one was given.
    QVariantMap describe() const override
    {
        // The small unsigned types are widened to int, which holds their full range, so the record
        // has plain numbers. An empty password counts as none given.
        return {{QStringLiteral("type"), int(m_type)},
                {QStringLiteral("host"), m_host.toVariant()},
                {QStringLiteral("port"), int(m_port)},
                {QStringLiteral("user"), m_user.toVariant()},
                {QStringLiteral("hasPassword"), !m_password.str().empty()}};
    }

private:
    uint8_t m_type = 3;
    TextField m_host;
    uint16_t m_port = 0;
    TextField m_user;
    TextField m_password;
};

} // namespace nuvv::sim
