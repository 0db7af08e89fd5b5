/*
 * Counts a version for each list of each account and notes which accounts moved. Reading creates
 * no entry: version() answers 1 for an unknown account, and the first set() or advance() creates
 * its full row. takeChanged() hands over the noted accounts and starts an empty set.
 */
#include "sim/listversions.h"

#include <utility>

namespace nuvv::sim {

namespace {

constexpr quint64 firstVersion = 1;

// In the order of EngineList.
const char* const listKindNames[] = {"privacyLists", "contactInfo", "roster", "addressBook", "followups", "rooms"};

} // namespace

quint64 ListVersions::version(const QString& account, EngineList list) const
{
    const auto it = m_versions.constFind(account);
    return it == m_versions.constEnd() ? firstVersion : (*it)[std::size_t(list)];
}

quint64 ListVersions::advance(const QString& account, EngineList list)
{
    // On an untouched account this gives 1 + 1 = 2, while its other lists stay at 1.
    const quint64 next = version(account, list) + 1;
    set(account, list, next);
    // Marked here and not in set(), so that restoring a saved version does not count as a change.
    m_changed.insert(account);
    return next;
}

QJsonObject ListVersions::versionsOf(const QString& account) const
{
    QJsonObject kinds;
    // JSON numbers are doubles, which hold whole numbers exactly up to 2 to the power of 53.
    for (int kind = 0; kind < listCount; ++kind)
        kinds.insert(kindName(EngineList(kind)), double(version(account, EngineList(kind))));
    return kinds;
}

QSet<QString> ListVersions::takeChanged()
{
    return std::exchange(m_changed, {});
}

void ListVersions::set(const QString& account, EngineList list, quint64 version)
{
    auto it = m_versions.find(account);
    if (it == m_versions.end()) {
        Versions fresh;
        // A plain std::array of integers starts with indeterminate values, so the whole row is
        // filled before one entry is set.
        fresh.fill(firstVersion);
        it = m_versions.insert(account, fresh);
    }
    (*it)[std::size_t(list)] = version;
}

QString ListVersions::kindName(EngineList list)
{
    return QLatin1String(listKindNames[int(list)]);
}

std::optional<EngineList> ListVersions::kindNamed(const QString& name)
{
    for (int kind = 0; kind < listCount; ++kind) {
        if (name == QLatin1String(listKindNames[kind]))
            return EngineList(kind);
    }
    return std::nullopt;
}

} // namespace nuvv::sim
