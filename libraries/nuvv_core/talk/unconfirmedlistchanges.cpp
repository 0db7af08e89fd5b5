/*
 * Holds the waiting changes in memory and rewrites the whole file through KeptChangesFile after
 * each modification. open() comes first, since it sets the path write() uses; put() then appends,
 * while answer() and take() remove. keptOf() and changeOf() convert between a Change and its
 * stored form, and readLine() turns a line of the earlier form into a Change that passes through
 * keptOf() as well.
 */
#include "talk/unconfirmedlistchanges.h"

#include "talk/keptchangesfile.h"
#include "util/serviceclock.h"

#include <QFileInfo>
#include <QJsonDocument>
#include <QUuid>

#include <algorithm>
#include <iterator>

namespace talk {

namespace {

// Read only from the earlier form, which stores the list as a number; the current form names it by
// its kind.
const QLatin1String listKey("list");
const QLatin1String keyKey("key");
const QLatin1String recordKey("record");
// Serves both for a line's own id and for the id inside an address-book record.
const QLatin1String idKey("id");
const QLatin1String madeAtKey("madeAt");

// The kind of each list's changes in the file, in the order of List.
const char* const kinds[] = {"roster", "privacy", "requests", "addressBook", "contactInfo", "followups"};

QString newId()
{
    return QUuid::createUuid().toString(QUuid::WithoutBraces);
}

KeptChange keptOf(const UnconfirmedListChanges::Change& change)
{
    // A JSON number is a double, which holds milliseconds since the epoch exactly: they are far
    // below 2^53.
    return {QLatin1String(kinds[int(change.list)]),
            change.id,
            {{keyKey, change.key}, {recordKey, change.record}, {madeAtKey, double(change.madeAt)}},
            change.order};
}

// The reverse of keptOf(); on false, `change` is left untouched.
bool changeOf(const KeptChange& kept, UnconfirmedListChanges::Change* change)
{
    // The position in kinds is the List value: "requests" is found at 2, which is List::Requests.
    // Reordering either one alone would move stored changes to another list.
    const auto kind = std::find(std::begin(kinds), std::end(kinds), kept.kind);
    // A missing moment reads as 0 and is refused with the negative ones.
    if (kind == std::end(kinds) || !kept.payload.value(keyKey).isString() || !kept.payload.value(recordKey).isObject()
        || kept.payload.value(madeAtKey).toDouble() <= 0)
        return false;
    *change = {UnconfirmedListChanges::List(kind - std::begin(kinds)), kept.payload.value(keyKey).toString(),
               kept.payload.value(recordKey).toObject(), kept.id, qint64(kept.payload.value(madeAtKey).toDouble()),
               kept.order};
    return true;
}

// A line of the earlier form: the change's JSON, encrypted, in Base64; with no id and no
// moment before changes had them.
bool readLine(const QByteArray& line, qint64 written, UnconfirmedListChanges::Change* change)
{
    // Without the abort option the decoder would skip foreign characters and hand on altered
    // bytes.
    const auto decoded = QByteArray::fromBase64Encoding(line, QByteArray::AbortOnBase64DecodingErrors);
    if (!decoded || decoded.decoded.isEmpty())
        return false;
    // Text that is no JSON object gives an empty one, which the checks below refuse.
    const QJsonObject json = QJsonDocument::fromJson(KeptChangesFile::decrypted(decoded.decoded)).object();
    const QJsonValue list = json.value(listKey);
    // A fraction such as 2.5 also yields -1, which lies below Roster and is refused.
    const int number = list.toInt(-1);
    if (!list.isDouble() || number < int(UnconfirmedListChanges::List::Roster)
        || number > int(UnconfirmedListChanges::List::Followups) || !json.value(keyKey).isString()
        || !json.value(recordKey).isObject())
        return false;
    *change = {UnconfirmedListChanges::List(number), json.value(keyKey).toString(), json.value(recordKey).toObject(),
               json.value(idKey).toString(), qint64(json.value(madeAtKey).toDouble())};
    if (change->id.isEmpty() || change->madeAt <= 0) {
        // Made at the latest when the file was written.
        change->id = newId();
        change->madeAt = written;
    }
    // A new address-book entry was kept without an id: it gets its own, sent every time.
    if (change->list == UnconfirmedListChanges::List::AddressBook && change->key.isEmpty()) {
        change->key = newId();
        change->record.insert(idKey, change->key);
    }
    // The order stays 0, as it is not read from this form.
    return true;
}

} // namespace

void UnconfirmedListChanges::open(const QString& path)
{
    // Opening the current file again keeps the changes in memory and does not read it anew.
    if (path == m_path)
        return;
    m_path = path;
    bool lost = false;
    bool renewed = false;
    m_changes = read(path, &lost, &renewed);
    // A loss stays noted over several calls of open() until takeLost() fetches it.
    m_lost = m_lost || lost;
    // Ids made while reading are random: unless they are stored now, the next run would give the
    // same change another id, and the service would take it for a new one.
    if (lost || renewed)
        write();
}

UnconfirmedListChanges::Change UnconfirmedListChanges::put(List list, const QString& key, const QJsonObject& record,
                                                           qint64 order)
{
    // The newest change of an entry goes out after every other, as it was made last.
    const int index = indexOf(list, key);
    // With A and B waiting, a new change of A leaves B, then A.
    if (index >= 0)
        m_changes.removeAt(index);
    // The new id keeps a late answer to the replaced change from removing this one: answer() no
    // longer finds the old id.
    const Change change{list, key, record, newId(), ServiceClock::nowUtcMs(), order};
    m_changes.append(change);
    write();
    return change;
}

bool UnconfirmedListChanges::answer(const QString& id)
{
    for (int i = 0; i < m_changes.size(); ++i) {
        // An empty id matches nothing, not even a change whose own id is empty.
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
        // With an id, the list and key are ignored; without one, both must match.
        if (id.isEmpty() ? m_changes.at(i).list == list && m_changes.at(i).key == key : m_changes.at(i).id == id)
            index = i;
    }
    if (index < 0)
        return false;
    *taken = m_changes.at(index);
    // The change is copied out first, because after the removal the index no longer points to it.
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
    QList<KeptChange> kept;
    for (const Change& change : m_changes)
        kept.append(keptOf(change));
    KeptChangesFile(m_path).write(kept);
}

// The file of the earlier form is read once: the next write gives it the current form.
QList<UnconfirmedListChanges::Change> UnconfirmedListChanges::read(const QString& path, bool* lost, bool* renewed)
{
    // Taken before open() rewrites the file, which would change this time; readLine() dates
    // changes without a moment by it.
    const qint64 written = QFileInfo(path).lastModified().toMSecsSinceEpoch();
    const KeptChangesFile file(path, [&](const QByteArray& bytes, QList<KeptChange>* changes, bool* damaged) {
        // The piece after a final line break is empty, so blank lines do not count as damage.
        for (const QByteArray& line : bytes.split('\n')) {
            Change change;
            if (readLine(line.trimmed(), written, &change))
                changes->append(keptOf(change));
            else if (!line.trimmed().isEmpty())
                *damaged = true;
        }
        *renewed = true;
        // Damaged lines are reported through `damaged` alone; the readable ones around them are
        // still kept.
        return true;
    });
    QList<Change> changes;
    file.read(
        [&changes](const KeptChange& kept) {
            Change change;
            if (!changeOf(kept, &change))
                return false;
            changes.append(change);
            return true;
        },
        lost);
    return changes;
}

} // namespace talk
