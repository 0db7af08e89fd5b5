#include "sim/listversions.h"

namespace nuvv::sim {

namespace {

constexpr quint64 firstVersion = 1;

} // namespace

quint64 ListVersions::version(const QString& account, EngineList list) const
{
    const auto it = m_versions.constFind(account);
    return it == m_versions.constEnd() ? firstVersion : (*it)[std::size_t(list)];
}

quint64 ListVersions::advance(const QString& account, EngineList list)
{
    auto it = m_versions.find(account);
    if (it == m_versions.end()) {
        Versions fresh;
        fresh.fill(firstVersion);
        it = m_versions.insert(account, fresh);
    }
    return ++(*it)[std::size_t(list)];
}

} // namespace nuvv::sim
