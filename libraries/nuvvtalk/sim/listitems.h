#pragma once

#include <QJsonObject>
#include <QMap>
#include <QSet>
#include <QString>

namespace nuvv::sim {

// The items of one contact list by their keys, and the keys changed since they were last
// taken, so that a host storing the lists writes what changed and nothing else.
class ListItems
{
public:
    using const_iterator = QMap<QString, QJsonObject>::const_iterator;

    QJsonObject value(const QString& key) const { return m_items.value(key); }
    bool contains(const QString& key) const { return m_items.contains(key); }
    bool isEmpty() const { return m_items.isEmpty(); }
    int size() const { return m_items.size(); }
    // The items' bytes as compact JSON, all together.
    qint64 bytes() const { return m_bytes; }
    const_iterator begin() const { return m_items.constBegin(); }
    const_iterator end() const { return m_items.constEnd(); }

    void insert(const QString& key, const QJsonObject& item);
    QJsonObject take(const QString& key);
    void remove(const QString& key) { take(key); }

    // The keys inserted or removed since the last call.
    QSet<QString> takeChanged();

private:
    QMap<QString, QJsonObject> m_items;
    QSet<QString> m_changed;
    qint64 m_bytes = 0;
};

} // namespace nuvv::sim
