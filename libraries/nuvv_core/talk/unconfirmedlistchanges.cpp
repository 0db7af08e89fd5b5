#include "talk/unconfirmedlistchanges.h"

#include "util/filewrite.h"
#include "util/logging.h"
#include "util/streamcipherencryption.h"

#include <QDateTime>
#include <QFile>
#include <QFileInfo>
#include <QJsonDocument>
#include <QUuid>

#include <fcntl.h>
#include <unistd.h>

namespace talk {

namespace {

const QLatin1String listKey("list");
const QLatin1String keyKey("key");
const QLatin1String recordKey("record");
const QLatin1String idKey("id");
const QLatin1String madeAtKey("madeAt");

QString newId()
{
    return QUuid::createUuid().toString(QUuid::WithoutBraces);
}

// One line of the file: the change's JSON, encrypted, in Base64.
QByteArray lineOf(const UnconfirmedListChanges::Change& change)
{
    const QJsonObject json{{listKey, int(change.list)},
                           {keyKey, change.key},
                           {recordKey, change.record},
                           {idKey, change.id},
                           {madeAtKey, double(change.madeAt)}};
    StreamCipherEncryption cipher(StreamCipherEncryption::Encrypt, StreamCipherEncryption::Aes128Cbc);
    bool encrypted = false;
    const QByteArray bytes = cipher.encrypt(QJsonDocument(json).toJson(QJsonDocument::Compact), &encrypted);
    return encrypted ? bytes.toBase64() : QByteArray();
}

// A line of the earlier form has no id and no moment: `renewed` tells that it got them.
bool readLine(const QByteArray& line, UnconfirmedListChanges::Change* change, qint64 written, bool* renewed)
{
    const auto decoded = QByteArray::fromBase64Encoding(line, QByteArray::AbortOnBase64DecodingErrors);
    if (!decoded || decoded.decoded.isEmpty())
        return false;
    StreamCipherEncryption cipher(StreamCipherEncryption::Decrypt, StreamCipherEncryption::Aes128Cbc);
    bool decrypted = false;
    const QByteArray text = cipher.decrypt(decoded.decoded, &decrypted);
    if (!decrypted)
        return false;
    const QJsonObject json = QJsonDocument::fromJson(text).object();
    const QJsonValue list = json.value(listKey);
    const int number = list.toInt(-1);
    if (!list.isDouble() || number < int(UnconfirmedListChanges::List::Roster)
        || number > int(UnconfirmedListChanges::List::Followups) || !json.value(keyKey).isString()
        || !json.value(recordKey).isObject())
        return false;
    change->list = UnconfirmedListChanges::List(number);
    change->key = json.value(keyKey).toString();
    change->record = json.value(recordKey).toObject();
    change->id = json.value(idKey).toString();
    change->madeAt = qint64(json.value(madeAtKey).toDouble());
    if (!change->id.isEmpty() && change->madeAt > 0)
        return true;
    // Made at the latest when the file was written.
    change->id = newId();
    change->madeAt = written;
    // A new address-book entry was kept without an id: it gets its own, sent every time.
    if (change->list == UnconfirmedListChanges::List::AddressBook && change->key.isEmpty()) {
        change->key = newId();
        change->record.insert(idKey, change->key);
    }
    *renewed = true;
    return true;
}

// Writes `bytes` to a new file beside `path` that none set aside before took, never
// through a link; false when none can be made.
bool setAside(const QString& path, const QByteArray& bytes)
{
    for (int n = 1; n < 1000; ++n) {
        const QString aside = path + (n == 1 ? QStringLiteral(".damaged") : QStringLiteral(".damaged-%1").arg(n));
        const int fd = ::open(QFile::encodeName(aside).constData(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC,
                              0600);
        if (fd < 0) {
            if (errno == EEXIST)
                continue;
            return false;
        }
        QFile file;
        const bool written = file.open(fd, QIODevice::WriteOnly, QFileDevice::AutoCloseHandle)
            && file.write(bytes) == bytes.size() && file.flush();
        if (!file.isOpen())
            ::close(fd);
        return written;
    }
    return false;
}

} // namespace

void UnconfirmedListChanges::open(const QString& path)
{
    if (path == m_path)
        return;
    m_path = path;
    int lost = 0;
    bool renewed = false;
    m_changes = read(path, &lost, &renewed);
    m_lost += lost;
    if (lost > 0 || renewed)
        write();
}

UnconfirmedListChanges::Change UnconfirmedListChanges::put(List list, const QString& key, const QJsonObject& record)
{
    // The newest change of an entry goes out after every other, as it was made last.
    const int index = indexOf(list, key);
    if (index >= 0)
        m_changes.removeAt(index);
    const Change change{list, key, record, newId(), QDateTime::currentMSecsSinceEpoch()};
    m_changes.append(change);
    write();
    return change;
}

bool UnconfirmedListChanges::answer(const QString& id)
{
    for (int i = 0; i < m_changes.size(); ++i) {
        if (!id.isEmpty() && m_changes.at(i).id == id) {
            removeAt(i);
            return true;
        }
    }
    return false;
}

bool UnconfirmedListChanges::take(List list, const QString& key, const QString& id, Change* taken)
{
    int index = -1;
    for (int i = 0; i < m_changes.size() && index < 0; ++i) {
        if (id.isEmpty() ? m_changes.at(i).list == list && m_changes.at(i).key == key : m_changes.at(i).id == id)
            index = i;
    }
    if (index < 0)
        return false;
    *taken = m_changes.at(index);
    removeAt(index);
    return true;
}

int UnconfirmedListChanges::indexOf(List list, const QString& key) const
{
    for (int i = 0; i < m_changes.size(); ++i) {
        if (m_changes.at(i).list == list && m_changes.at(i).key == key)
            return i;
    }
    return -1;
}

void UnconfirmedListChanges::removeAt(int index)
{
    m_changes.removeAt(index);
    write();
}

void UnconfirmedListChanges::write() const
{
    if (m_path.isEmpty())
        return;
    if (m_changes.isEmpty()) {
        QFile::remove(m_path);
        return;
    }
    QByteArray lines;
    for (const Change& change : m_changes) {
        const QByteArray line = lineOf(change);
        if (line.isEmpty()) {
            qCWarning(lcCore) << "Cannot encrypt a contact change for" << m_path;
            return;
        }
        lines += line + '\n';
    }
    Util::writeFileWhole(m_path, lines);
}

// A line that does not read is set aside beside the file, and the rest is kept.
QList<UnconfirmedListChanges::Change> UnconfirmedListChanges::read(const QString& path, int* lost, bool* renewed)
{
    QFile file(path);
    if (!file.exists() || !file.open(QIODevice::ReadOnly))
        return {};
    const qint64 written = QFileInfo(file).lastModified().toMSecsSinceEpoch();
    QList<Change> changes;
    QByteArray damaged;
    const QList<QByteArray> lines = file.readAll().split('\n');
    for (const QByteArray& line : lines) {
        Change change;
        if (readLine(line.trimmed(), &change, written, renewed)) {
            changes.append(change);
        } else if (!line.trimmed().isEmpty()) {
            qCWarning(lcCore) << "A contact change kept in" << path << "does not read; it is set aside and not sent";
            damaged += line + '\n';
            ++*lost;
        }
    }
    if (!damaged.isEmpty() && !setAside(path, damaged))
        qCWarning(lcCore) << "Cannot set aside the contact changes of" << path << "that do not read";
    return changes;
}

} // namespace talk
