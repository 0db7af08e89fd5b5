#include "talk/unconfirmedlistchanges.h"

#include "util/filewrite.h"
#include "util/logging.h"
#include "util/streamcipherencryption.h"

#include <QFile>
#include <QJsonDocument>

#include <algorithm>

namespace talk {

namespace {

const QLatin1String listKey("list");
const QLatin1String keyKey("key");
const QLatin1String recordKey("record");

bool removes(const RosterItem& item)
{
    return item.subscriptionState() == removedSubscriptionState;
}

// One line of the file: the change's JSON, encrypted, in Base64.
QByteArray lineOf(const UnconfirmedListChanges::Change& change)
{
    const QJsonObject json{{listKey, int(change.list)}, {keyKey, change.key}, {recordKey, change.record}};
    StreamCipherEncryption cipher(StreamCipherEncryption::Encrypt, StreamCipherEncryption::Aes128Cbc);
    bool encrypted = false;
    const QByteArray bytes = cipher.encrypt(QJsonDocument(json).toJson(QJsonDocument::Compact), &encrypted);
    return encrypted ? bytes.toBase64() : QByteArray();
}

bool readLine(const QByteArray& line, UnconfirmedListChanges::Change* change)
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
    return true;
}

// A field id that both contacts hold: the service keeps the ids of the fields it is sent.
bool shareAField(const ContactInfo& sent, const ContactInfo& received)
{
    const QList<Field> fields = sent.fields();
    return std::any_of(fields.cbegin(), fields.cend(), [&received](const Field& field) {
        return !field.id().isEmpty() && received.field(field.id()).id() == field.id();
    });
}

} // namespace

void UnconfirmedListChanges::open(const QString& path)
{
    if (path == m_path)
        return;
    m_path = path;
    bool damaged = false;
    m_changes = read(path, &damaged);
    if (damaged)
        write();
}

void UnconfirmedListChanges::putRosterItem(const RosterItem& item)
{
    put(List::Roster, item.jid(), item.toJson());
}

void UnconfirmedListChanges::putPrivacyItem(const PrivacyItem& item)
{
    put(List::Privacy, item.jid(), item.toJson());
}

void UnconfirmedListChanges::putSubscription(const Subscription& subscription)
{
    put(List::Requests, subscription.jid(), subscription.toJson());
}

void UnconfirmedListChanges::putContact(List list, const ContactInfo& contact)
{
    put(list, contact.id(), contact.toJson());
}

// A removal is confirmed by the entry's removal, a move by the entry in its new group; a
// request or an acceptance by the contact's entry asked or seen both ways.
void UnconfirmedListChanges::confirmRosterItem(const RosterItem& item)
{
    const int request = indexOf(List::Requests, item.jid());
    if (request >= 0
        && recordOf<Subscription>(m_changes.at(request)).subscriptionType() != refusingRequestType
        && (item.subscriptionState() == askedSubscriptionState || item.subscriptionState() == mutualSubscriptionState))
        removeAt(request);
    const int index = indexOf(List::Roster, item.jid());
    if (index < 0)
        return;
    const RosterItem sent = recordOf<RosterItem>(m_changes.at(index));
    if (removes(sent) == removes(item) && (removes(item) || sent.group() == item.group()))
        removeAt(index);
}

void UnconfirmedListChanges::confirmPrivacyItem(const PrivacyItem& item)
{
    const int index = indexOf(List::Privacy, item.jid());
    if (index >= 0 && recordOf<PrivacyItem>(m_changes.at(index)).action() == item.action())
        removeAt(index);
}

// A request turned down is confirmed by the request's going.
void UnconfirmedListChanges::confirmSubscription(const Subscription& subscription)
{
    const int index = indexOf(List::Requests, subscription.jid());
    if (index >= 0 && recordOf<Subscription>(m_changes.at(index)).subscriptionType() == refusingRequestType
        && subscription.subscriptionType() != pendingRequestType)
        removeAt(index);
}

// A removal is confirmed by the entry's removal, any other change by the entry's change;
// a new address-book entry, sent without an id, by an entry that holds one of its fields.
void UnconfirmedListChanges::confirmContact(List list, const ContactInfo& contact)
{
    for (int i = 0; i < m_changes.size(); ++i) {
        const Change& change = m_changes.at(i);
        if (change.list != list)
            continue;
        const ContactInfo sent = recordOf<ContactInfo>(change);
        const bool same = change.key.isEmpty() ? shareAField(sent, contact) : change.key == contact.id();
        if (same && sent.isEmpty() == contact.isEmpty()) {
            removeAt(i);
            return;
        }
    }
}

bool UnconfirmedListChanges::take(List list, const QString& key, Change* taken)
{
    const int index = indexOf(list, key);
    if (index < 0)
        return false;
    *taken = m_changes.at(index);
    removeAt(index);
    return true;
}

// The newest change of an entry goes out after every other, as it was made last. New
// address-book entries have no key yet: each waits on its own.
void UnconfirmedListChanges::put(List list, const QString& key, const QJsonObject& record)
{
    const int index = key.isEmpty() ? -1 : indexOf(list, key);
    if (index >= 0)
        m_changes.removeAt(index);
    m_changes.append({list, key, record});
    write();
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
QList<UnconfirmedListChanges::Change> UnconfirmedListChanges::read(const QString& path, bool* damagedFound)
{
    QFile file(path);
    if (!file.exists() || !file.open(QIODevice::ReadOnly))
        return {};
    QList<Change> changes;
    QByteArray damaged;
    const QList<QByteArray> lines = file.readAll().split('\n');
    for (const QByteArray& line : lines) {
        Change change;
        if (readLine(line.trimmed(), &change)) {
            changes.append(change);
        } else if (!line.trimmed().isEmpty()) {
            qCWarning(lcCore) << "A contact change kept in" << path << "does not read; it is set aside and not sent";
            damaged += line + '\n';
        }
    }
    *damagedFound = !damaged.isEmpty();
    if (!damaged.isEmpty()) {
        QFile aside(path + QLatin1String(".damaged"));
        if (aside.open(QIODevice::WriteOnly | QIODevice::Append))
            aside.write(damaged);
    }
    return changes;
}

} // namespace talk
