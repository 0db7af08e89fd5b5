#pragma once

#include "nuvv/ijid.h"
#include "sim/object.h"

#include <QString>

#include <memory>
#include <string>

namespace nuvv::sim {

// node@domain/resource. The node and the resource are optional, the domain is not;
// a part that is present must not be empty. The node may not hold blanks or any of
// "&'/:<>@, the domain only letters, digits, '-' and non-empty '.'-separated labels.
class Jid : public IJid, public Object
{
public:
    explicit Jid(const char* text);
    explicit Jid(const IJid& other);

    const char* full() const override;
    const char* bare() const override;
    bool isValid() const override;
    void release() override;

    QVariantMap describe() const override;
    QString fullText() const { return QString::fromStdString(m_full); }
    QString bareText() const { return QString::fromStdString(m_bare); }

    static bool isValidText(const std::string& text);

private:
    std::string m_full;
    std::string m_bare;
    bool m_valid = false;
};

using JidField = CopyField<IJid, Jid>;

struct JidReleaser
{
    void operator()(IJid* jid) const
    {
        if (jid)
            jid->release();
    }
};
using JidPtr = std::unique_ptr<IJid, JidReleaser>;

// A JID for the length of one expression, for builder setters that copy it.
JidPtr jid(const QString& text);

} // namespace nuvv::sim
