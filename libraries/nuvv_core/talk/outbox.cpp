#include "talk/outbox.h"

#include "util/encryptedfile.h"
#include "util/logging.h"

#include <QFile>
#include <QHash>
#include <QJsonArray>
#include <QJsonDocument>
#include <QSet>

#include <cstdio>

namespace talk {

void Outbox::open(const QString& path)
{
    if (path == m_path)
        return;
    QList<Entry> entries = read(path);
    if (m_path.isEmpty())
        entries += m_entries;
    m_entries = entries;
    m_path = path;
    write();
}

void Outbox::put(const EventStorage::Event& event, bool keep)
{
    put(QList<EventStorage::Event>{event}, keep);
}

void Outbox::put(const QList<EventStorage::Event>& events, bool keep)
{
    QHash<QString, int> indexes;
    for (int i = 0; i < m_entries.size(); ++i)
        indexes.insert(m_entries.at(i).event.id(), i);
    bool replaced = false;
    for (const EventStorage::Event& event : events) {
        const auto index = indexes.constFind(event.id());
        if (index != indexes.cend()) {
            m_entries[*index] = {event, keep};
            replaced = true;
        } else {
            indexes.insert(event.id(), m_entries.size());
            m_entries.append({event, keep});
        }
    }
    if (keep || replaced)
        write();
}

bool Outbox::take(const QString& id)
{
    return !take(QStringList{id}).isEmpty();
}

QList<EventStorage::Event> Outbox::take(const QStringList& ids)
{
    const QSet<QString> wanted(ids.cbegin(), ids.cend());
    QList<EventStorage::Event> taken;
    bool kept = false;
    for (auto it = m_entries.begin(); it != m_entries.end();) {
        if (!wanted.contains(it->event.id())) {
            ++it;
            continue;
        }
        kept = kept || it->kept;
        taken.append(it->event);
        it = m_entries.erase(it);
    }
    if (kept)
        write();
    return taken;
}

QList<EventStorage::Event> Outbox::takeUnkept()
{
    QList<EventStorage::Event> unkept;
    for (auto it = m_entries.begin(); it != m_entries.end();) {
        if (it->kept) {
            ++it;
            continue;
        }
        unkept.append(it->event);
        it = m_entries.erase(it);
    }
    return unkept;
}

QList<EventStorage::Event> Outbox::events() const
{
    QList<EventStorage::Event> events;
    for (const Entry& entry : m_entries)
        events.append(entry.event);
    return events;
}

EventStorage::Event Outbox::event(const QString& id) const
{
    const int index = indexOf(id);
    return index >= 0 ? m_entries.at(index).event : EventStorage::Event();
}

int Outbox::indexOf(const QString& id) const
{
    for (int i = 0; i < m_entries.size(); ++i) {
        if (m_entries.at(i).event.id() == id)
            return i;
    }
    return -1;
}

void Outbox::write() const
{
    if (m_path.isEmpty())
        return;
    QJsonArray kept;
    for (const Entry& entry : m_entries) {
        if (entry.kept)
            kept.append(entry.event.toJson());
    }
    if (kept.isEmpty()) {
        QFile::remove(m_path);
        return;
    }
    // Written beside and renamed over it: a crash leaves the previous list whole.
    const QString next = m_path + QLatin1String(".new");
    EncryptedFile file(next);
    bool written = file.open(QIODevice::WriteOnly | QIODevice::Truncate)
        && file.writeEncrypted(QJsonDocument(kept).toJson(QJsonDocument::Compact)) >= 0;
    file.close();
    written = written && file.error() == QFileDevice::NoError
        && std::rename(QFile::encodeName(next).constData(), QFile::encodeName(m_path).constData()) == 0;
    if (!written) {
        qCWarning(lcCore) << "Cannot write the outbox" << m_path << file.errorString();
        QFile::remove(next);
    }
}

namespace {

// A free name beside `path` for a copy set aside: never one of those set aside before.
QString asideName(const QString& path)
{
    QString aside = path + QLatin1String(".damaged");
    for (int n = 2; QFile::exists(aside); ++n)
        aside = path + QStringLiteral(".damaged-%1").arg(n);
    return aside;
}

} // namespace

QList<Outbox::Entry> Outbox::read(const QString& path)
{
    EncryptedFile file(path);
    file.setEncryption(StreamCipherEncryption::Decrypt, StreamCipherEncryption::Aes128Cbc);
    if (!file.exists() || !file.open(QIODevice::ReadOnly))
        return {};
    const QJsonDocument document = QJsonDocument::fromJson(file.readAllDecrypted());
    file.close();
    if (!document.isArray()) {
        // Set aside, not overwritten by the next list.
        const QString aside = asideName(path);
        if (QFile::rename(path, aside))
            qCWarning(lcCore) << "The outbox" << path << "does not read; it is kept as" << aside << "and not sent";
        else
            qCWarning(lcCore) << "The outbox" << path << "does not read, and cannot be set aside as" << aside;
        return {};
    }
    QList<Entry> entries;
    bool skipped = false;
    for (const QJsonValue& value : document.array()) {
        const EventStorage::Event event = EventStorage::Event::createFromJson(value.toObject());
        if (event.isValid() && !event.id().isEmpty())
            entries.append({event, true});
        else
            skipped = true;
    }
    // The next write keeps only the events that read: the whole file stays beside it.
    if (skipped) {
        const QString aside = asideName(path);
        if (QFile::copy(path, aside))
            qCWarning(lcCore) << "Some events of the outbox" << path << "do not read; the file is kept as" << aside;
        else
            qCWarning(lcCore) << "Some events of the outbox" << path << "do not read, and the file cannot be kept as"
                              << aside;
    }
    return entries;
}

} // namespace talk
