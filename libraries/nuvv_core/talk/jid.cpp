/*
 * Builds JIDs from plain texts, splits them at '@' and '/', and tells their kinds apart by domain.
 * The domains all derive from chatServiceDomain() through one table, which makeJid() uses to
 * complete a text and the checks use to recognise a kind. Everything works on strings and does not
 * verify that a JID is well formed.
 */
#include "talk/jid.h"

#include <QHash>

namespace talk {

namespace {

const QHash<int, QString>& domainTable()
{
    // Built once, on the first call; later calls only look up.
    static const QHash<int, QString> table = [] {
        const QString service = chatServiceDomain();
        return QHash<int, QString>{
            {int(JidDomain::Service), service},
            {int(JidDomain::Conference), QStringLiteral("conference.%1").arg(service)},
            {int(JidDomain::CallForward), QStringLiteral("callforward.%1").arg(service)},
        };
    }();
    return table;
}

} // namespace

QString chatServiceDomain()
{
    return QStringLiteral("talk.zubbapp.example");
}

QString jidDomain(JidDomain kind)
{
    return domainTable().value(int(kind));
}

QString makeJid(const QString& text, JidDomain kind)
{
    if (!text.contains(QLatin1Char('@'))) {
        // Built in place: a format string costs more, and contact lists make thousands.
        const QString domain = jidDomain(kind);
        QString jid;
        jid.reserve(text.size() + 1 + domain.size());
        jid.append(text).append(QLatin1Char('@')).append(domain);
        return jid;
    }
    // An existing domain wins over the kind: "ann@host/phone" becomes "ann@host".
    return text.section(QLatin1Char('/'), 0, 0);
}

QString userJid(const QString& text)
{
    return makeJid(text, JidDomain::Service);
}

QString callForwardJid(const QString& text)
{
    return makeJid(text, JidDomain::CallForward);
}

QString jidNode(const QString& jid)
{
    const int at = jid.indexOf(QLatin1Char('@'));
    return at < 0 ? jid : jid.left(at);
}

QString jidResource(const QString& jid)
{
    const int slash = jid.indexOf(QLatin1Char('/'));
    // Only the first slash divides: "a@b/c/d" gives "c/d".
    return slash < 0 ? QString() : jid.mid(slash + 1);
}

bool isConferenceJid(const QString& jid)
{
    return jid.contains(jidDomain(JidDomain::Conference));
}

bool isCallForwardJid(const QString& jid)
{
    return jid.contains(jidDomain(JidDomain::CallForward));
}

bool isPhoneNumber(const QString& text)
{
    if (text.isEmpty())
        return false;
    const int start = text.startsWith(QLatin1Char('+')) ? 1 : 0;
    for (int i = start; i < text.size(); ++i) {
        if (!text.at(i).isDigit())
            return false;
    }
    return true;
}

bool isPhoneNumberJid(const QString& jid)
{
    // A conference node may consist of digits too, so that domain is ruled out first.
    return !isConferenceJid(jid) && isPhoneNumber(jidNode(jid));
}

bool isServiceJid(const QString& jid)
{
    if (jid.isEmpty())
        return false;
    return jid.contains(jidDomain(JidDomain::Service)) || jid.contains(jidDomain(JidDomain::Conference))
        || jid.contains(jidDomain(JidDomain::CallForward));
}

bool isUserJid(const QString& jid)
{
    // The '@' in the suffix keeps out the conference and call-forward domains, which end with the
    // service domain too. A JID with a resource such as "/phone" does not match either.
    return !isPhoneNumber(jidNode(jid)) && jid.endsWith(QLatin1Char('@') + jidDomain(JidDomain::Service));
}

} // namespace talk
