#pragma once

#include "nuvv/sim.h"

#include <QHash>
#include <QJsonObject>
#include <QSet>
#include <QString>
#include <QStringList>

#include <array>
#include <optional>

namespace nuvv::sim {

// The versions of the lists the service keeps for each account. Every list of an
// account the service has not touched yet is at version 1, so that a client holding
// nothing (version 0) always receives it.
class ListVersions
{
public:
    quint64 version(const QString& account, EngineList list) const;
    // Moves a list to its next version and returns it.
    quint64 advance(const QString& account, EngineList list);
    void clear()
    {
        m_versions.clear();
        m_changed.clear();
    }

    // The accounts with a list that moved.
    QStringList accounts() const { return m_versions.keys(); }
    // A version read back from a saved state.
    void set(const QString& account, EngineList list, quint64 version);
    // The versions of every list of the account by their names, as the saved state has them.
    QJsonObject versionsOf(const QString& account) const;
    // Counts the account among those changed, with no list moved: a change of what the
    // service keeps beside its lists.
    void touch(const QString& account) { m_changed.insert(account); }
    // The accounts with a list that moved since the last call.
    QSet<QString> takeChanged();

    // The names of the lists in the service's saved state ("roster", ...).
    static QString kindName(EngineList list);
    static std::optional<EngineList> kindNamed(const QString& name);
    static constexpr int listCount = int(EngineList::Rooms) + 1;

private:
    using Versions = std::array<quint64, listCount>;

    QHash<QString, Versions> m_versions;
    QSet<QString> m_changed;
};

} // namespace nuvv::sim
