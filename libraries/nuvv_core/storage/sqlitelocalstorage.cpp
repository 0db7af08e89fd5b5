#include "storage/sqlitelocalstorage.h"

#include "util/logging.h"
#include "util/usableprocessors.h"

#include <QJsonObject>
#include <QMutex>
#include <QSqlError>
#include <QSqlQuery>
#include <QSqlRecord>
#include <QSemaphore>
#include <QThreadPool>
#include <QVector>

#include <atomic>
#include <deque>
#include <memory>
#include <type_traits>

// Resources of a static library must be registered by name, at global scope.
static void initStorageResources()
{
    Q_INIT_RESOURCE(nuvv_core_storage);
}

using EventStorage::Error;

namespace {

const QString kCacheScript = QStringLiteral(":/nuvv_core/storage/resources/storage.sql");
const QString kSchemaVersionKey = QStringLiteral("version");
const QString kOwnAccountKey = QStringLiteral("ownAccount");
const QString kCacheKeyColumn = QStringLiteral("key");
const QString kCacheValueColumn = QStringLiteral("value");
const QString kIdColumn = QStringLiteral("id");
const QString kMetaInfoColumn = QStringLiteral("metaInfo");
const QString kEquals = QStringLiteral("=");

const QHash<int, QString>& tableNameMap()
{
    static const QHash<int, QString> names = {
        {SqliteLocalStorage::MetaInfo, QStringLiteral("metaInfo")},
        {SqliteLocalStorage::Accounts, QStringLiteral("accounts")},
        {SqliteLocalStorage::Avatars, QStringLiteral("avatars")},
        {SqliteLocalStorage::CallRates, QStringLiteral("callRates")},
        {SqliteLocalStorage::Countries, QStringLiteral("countries")},
        {SqliteLocalStorage::Languages, QStringLiteral("languages")},
        {SqliteLocalStorage::CallsHistory, QStringLiteral("callsHistory")},
    };
    return names;
}

const QHash<int, QString>& versionKeyMap()
{
    static const QHash<int, QString> keys = {
        {SqliteLocalStorage::MetaInfo, kSchemaVersionKey},
        {SqliteLocalStorage::Accounts, QStringLiteral("accountsVersion")},
        {SqliteLocalStorage::Avatars, QStringLiteral("avatarsVersion")},
        {SqliteLocalStorage::CallRates, QStringLiteral("callRatesVersion")},
        {SqliteLocalStorage::Countries, QStringLiteral("countriesVersion")},
        {SqliteLocalStorage::Languages, QStringLiteral("languagesVersion")},
    };
    return keys;
}

// The key a record is stored and handed out under.
QString recordKey(const Backend::Account& record) { return record.username(); }
QString recordKey(const Backend::Avatar& record) { return record.userName(); }
QString recordKey(const Backend::CallRateInfo& record) { return record.country(); }
QString recordKey(const Backend::CountryInfo& record) { return record.code(); }
QString recordKey(const Backend::LanguageInfo& record) { return record.code(); }
QString recordKey(const EventStorage::Event& record) { return record.id(); }

// Stored forms of long lists are made and read in parts of this many records, the parts
// spread over the thread pool: JSON, zlib and the cipher cost far more than SQLite.
// Small parts keep every thread busy to the end when some of them run late.
constexpr int kRecordsPerPart = 64;

// Pool threads that help the thread writing or fetching the rows, which works too: one
// fewer than the processors the process may use. More would only take turns on them, the
// writer or fetcher among them, whose SQLite work no other thread can do.
int helperThreads()
{
    return Util::usableProcessorCount() - 1;
}

// A thread keeps its buffer for deciphered rows from part to part, unless one grew past this.
constexpr int kKeptRowBytes = 64 * 1024;
// The room a part of fetched rows starts with: a part of cached accounts, about.
constexpr int kPartBytes = kRecordsPerPart * 512;

// The enciphered stored forms of a list, made in parts on the pool's threads while the
// writer takes the finished parts in order: SQLite writes the first rows while later
// ones are still being made. A part no pool thread has started yet the writer makes
// itself; a short list stays on the writer's thread.
template <class T>
class StoredFormsInParts
{
public:
    explicit StoredFormsInParts(const QList<T>& records)
        : m_state(std::make_shared<State>(records))
    {
        // The first part is the writer's own; each helper takes the next untaken one in turn.
        const int helpers = qMin(helperThreads(), int(m_state->parts.size()) - 1);
        for (int i = 0; i < helpers; ++i) {
            // The task keeps the state alive: it may start only after the writer is done.
            QThreadPool::globalInstance()->start([state = m_state] { state->makeUntaken(); });
        }
    }

    ~StoredFormsInParts()
    {
        // Parts not started by now are left undone.
        for (Part& part : m_state->parts)
            part.taken.store(true);
    }

    StoredFormsInParts(const StoredFormsInParts&) = delete;
    StoredFormsInParts& operator=(const StoredFormsInParts&) = delete;

    int partCount() const { return int(m_state->parts.size()); }
    int firstOf(int part) const { return m_state->parts.at(size_t(part)).first; }

    // The part's stored forms, once made; *enciphered false when any could not be.
    // While a pool thread is still making it, the writer makes later parts no thread
    // has started: on a busy machine a pool thread may wait long for a core, and the
    // writer would otherwise idle.
    const QVector<QByteArray>& forms(int index, bool* enciphered)
    {
        Part& part = m_state->parts.at(size_t(index));
        if (!part.taken.exchange(true)) {
            m_state->make(&part);
        } else {
            while (!part.made.tryAcquire()) {
                Part* later = untakenAfter(index);
                if (!later) {
                    part.made.acquire();
                    break;
                }
                m_state->make(later);
                later->made.release();
            }
        }
        *enciphered = part.enciphered;
        return part.forms;
    }

private:
    struct Part;

    // The first part after `index` that no thread has taken, now taken by the caller.
    Part* untakenAfter(int index)
    {
        m_nextUntaken = qMax(m_nextUntaken, index + 1);
        for (; m_nextUntaken < partCount(); ++m_nextUntaken) {
            Part& later = m_state->parts.at(size_t(m_nextUntaken));
            if (!later.taken.exchange(true))
                return &later;
        }
        return nullptr;
    }

    struct Part
    {
        Part(int first, int end)
            : first(first)
            , end(end)
        {
        }

        const int first;
        const int end;
        QVector<QByteArray> forms;
        bool enciphered = true;
        std::atomic_bool taken{false};
        QSemaphore made;
    };

    struct State
    {
        explicit State(const QList<T>& records)
            : records(records)
        {
            for (int first = 0; first < records.size(); first += kRecordsPerPart)
                parts.emplace_back(first, qMin(first + kRecordsPerPart, records.size()));
        }

        void make(Part* part) const
        {
            // A cipher serves one thread at a time: each thread has its own, keyed once.
            static thread_local StreamCipherEncryption encryptor(StreamCipherEncryption::Encrypt,
                                                                 SqliteStorage::ValueCipher);
            part->forms.reserve(part->end - part->first);
            for (int i = part->first; i < part->end; ++i) {
                bool ok = false;
                part->forms << encryptor.encrypt(records.at(i).toBinaryData(), &ok);
                if (!ok) {
                    qCCritical(lcCore) << "Could not encipher the record" << recordKey(records.at(i));
                    part->enciphered = false;
                }
            }
        }

        // Makes the parts after the first that nobody has taken, in order.
        void makeUntaken()
        {
            for (size_t index = nextForHelpers++; index < parts.size(); index = nextForHelpers++) {
                Part& part = parts[index];
                if (!part.taken.exchange(true)) {
                    make(&part);
                    part.made.release();
                }
            }
        }

        const QList<T> records;
        // A deque: parts never move once made.
        std::deque<Part> parts;
        std::atomic_size_t nextForHelpers{1};
    };

    std::shared_ptr<State> m_state;
    // Parts before this one are all taken.
    int m_nextUntaken = 0;
};

// Rows of a table read in parts: each part is queued for the pool as soon as SQLite has
// fetched it, so that deciphering and reading records overlaps the fetching. Once the
// last row is in, the fetching thread converts the parts no pool thread has started
// yet and then waits for the others. A short table stays on the fetching thread.
// The fetching thread only copies each row's bytes into its part's buffer: making the
// key's text and the row's array is the pool's work.
template <class T>
class RowsInParts
{
public:
    // The record of one row from its deciphered stored form.
    using Convert = T (*)(const QString& key, const QByteArray& stored, bool deciphered);

    explicit RowsInParts(Convert convert)
        : m_state(std::make_shared<State>(convert))
    {
    }

    // The key as UTF-8 and the enciphered stored form; a null pointer for NULL.
    void append(const char* key, int keyBytes, const char* enciphered, int encipheredBytes)
    {
        if (!m_filling) {
            m_filling = &m_state->parts.emplace_back();
            m_filling->rows.reserve(kRecordsPerPart);
            m_filling->bytes.reserve(kPartBytes);
        }
        Row row;
        row.keyFirst = m_filling->bytes.size();
        row.keyBytes = key ? keyBytes : -1;
        m_filling->bytes.append(key, qMax(keyBytes, 0));
        row.encipheredFirst = m_filling->bytes.size();
        row.encipheredBytes = enciphered ? encipheredBytes : -1;
        m_filling->bytes.append(enciphered, qMax(encipheredBytes, 0));
        m_filling->rows << row;
        if (m_filling->rows.size() < kRecordsPerPart)
            return;
        if (m_state->queue(m_filling)) {
            // The task keeps the state alive: it may start only after finish() returned.
            QThreadPool::globalInstance()->start([state = m_state] { state->convertQueued(); });
        }
        m_filling = nullptr;
        takeConverted();
    }

    QHash<QString, T> finish()
    {
        for (Part& part : m_state->parts)
            m_state->convert(&part);
        m_state->converted.acquire(int(m_state->parts.size()));
        takeConverted();
        return m_records;
    }

private:
    // Parts already converted go into the result while rows are still fetched, in order,
    // so that of a key given twice the later record stays.
    void takeConverted()
    {
        for (; m_taken < m_state->parts.size(); ++m_taken) {
            Part& part = m_state->parts[m_taken];
            if (!part.converted.load(std::memory_order_acquire))
                return;
            for (const T& record : qAsConst(part.records))
                m_records.insert(recordKey(record), record);
            part.records = QVector<T>();
        }
    }

    // Where a row's values are in its part's buffer; a size of -1 for NULL.
    struct Row
    {
        int keyFirst;
        int keyBytes;
        int encipheredFirst;
        int encipheredBytes;
    };

    struct Part
    {
        QVector<Row> rows;
        QByteArray bytes;
        // Vectors: a list would allocate each record's handle on its own.
        QVector<T> records;
        std::atomic_bool taken{false};
        // Set once `records` is complete.
        std::atomic_bool converted{false};
    };

    struct State
    {
        explicit State(Convert convertRow)
            : convertRow(convertRow)
            , maxConverters(helperThreads())
        {
        }

        // Queues a filled part for the pool; true when a converter should start for it.
        bool queue(Part* part)
        {
            QMutexLocker locker(&mutex);
            queued.push_back(part);
            if (converters >= maxConverters)
                return false;
            ++converters;
            return true;
        }

        // A converter's work: the queued parts, until none is left.
        void convertQueued()
        {
            for (;;) {
                Part* part = nullptr;
                {
                    QMutexLocker locker(&mutex);
                    if (queued.empty()) {
                        --converters;
                        return;
                    }
                    part = queued.front();
                    queued.pop_front();
                }
                convert(part);
            }
        }

        // Converts the part unless another thread took it first.
        void convert(Part* part)
        {
            if (part->taken.exchange(true))
                return;
            // A cipher serves one thread at a time: each thread has its own, keyed once.
            static thread_local StreamCipherEncryption decryptor(StreamCipherEncryption::Decrypt,
                                                                 SqliteStorage::ValueCipher);
            static thread_local QByteArray stored;
            part->records.reserve(part->rows.size());
            const char* bytes = part->bytes.constData();
            for (const Row& row : qAsConst(part->rows)) {
                const QString key =
                    row.keyBytes < 0 ? QString() : QString::fromUtf8(bytes + row.keyFirst, row.keyBytes);
                const QByteArray enciphered = row.encipheredBytes < 0
                    ? QByteArray()
                    : QByteArray::fromRawData(bytes + row.encipheredFirst, row.encipheredBytes);
                const bool deciphered = decryptor.decryptInto(enciphered, &stored);
                part->records << convertRow(key, stored, deciphered);
            }
            if (stored.capacity() > kKeptRowBytes)
                stored = QByteArray();
            part->rows = QVector<Row>();
            part->bytes = QByteArray();
            part->converted.store(true, std::memory_order_release);
            converted.release();
        }

        const Convert convertRow;
        const int maxConverters;
        // A deque: parts stay where they are while more are appended.
        std::deque<Part> parts;
        QSemaphore converted;
        // Filled parts waiting for a converter, and the converters at work.
        QMutex mutex;
        std::deque<Part*> queued;
        int converters = 0;
    };

    std::shared_ptr<State> m_state;
    Part* m_filling = nullptr;
    QHash<QString, T> m_records;
    // Parts before this one are in m_records.
    size_t m_taken = 0;
};

Error encryptionFailure(const QString& what)
{
    // Code -1: neither transient nor a sign of a damaged database.
    return Error(QStringLiteral("Could not encipher %1; nothing was written").arg(what), -1);
}

// What takes each fetched row into `rows`. Made here, in this file's own namespace: a
// closure made in a member function that names the rows' type would hold a type of no
// linkage in one of external linkage.
template <class T>
std::function<void(const char*, int, const char*, int)> appenderOf(RowsInParts<T>* rows)
{
    return [rows](const char* key, int keyBytes, const char* stored, int storedBytes) {
        rows->append(key, keyBytes, stored, storedBytes);
    };
}

} // namespace

SqliteLocalStorage::SqliteLocalStorage(QObject* parent)
    : AbstractLocalStorage(parent)
{
    initStorageResources();
    setObjectName(QStringLiteral("SqliteLocalStorage"));
}

SqliteLocalStorage::~SqliteLocalStorage() = default;

QString SqliteLocalStorage::tableName(TableId table)
{
    return tableNameMap().value(table);
}

QString SqliteLocalStorage::versionKey(TableId table)
{
    return versionKeyMap().value(table);
}

Error SqliteLocalStorage::hasTable(const QString& table, bool* exists)
{
    QStringList tables;
    const Error error = tableNames(&tables);
    *exists = !error.isError() && tables.contains(table, Qt::CaseSensitive);
    return error;
}

bool SqliteLocalStorage::reportFailure(const char* operation, const Error& error)
{
    if (!error.isError())
        return false;
    qCCritical(lcCore).noquote() << operation << "failed:" << error.message() << error.code();
    emit this->error(error);
    return true;
}

template <class Write>
Error SqliteLocalStorage::inTransaction(Write write)
{
    QSqlDatabase db = database();
    if (!db.transaction())
        return Error::fromSqlError(db.lastError());
    Error result = write();
    if (!result.isError() && !db.commit())
        result = Error::fromSqlError(db.lastError());
    if (result.isError())
        db.rollback();
    return result;
}

// --- metaInfo ---

QVariant SqliteLocalStorage::metaInfo(const QString& key, Error* error)
{
    bool exists = false;
    Error result = hasTable(tableName(MetaInfo), &exists);
    if (!result.isError() && exists) {
        QSqlQuery query(database());
        result = select(query, tableName(MetaInfo), {{kCacheKeyColumn, key, kEquals, {}}});
        if (!result.isError())
            return query.next() ? query.value(kCacheValueColumn) : QVariant();
    }
    if (result.isError() && error)
        *error = result;
    return QVariant();
}

Error SqliteLocalStorage::writeMetaInfo(const QString& key, const QVariant& value)
{
    return insertOrReplace(tableName(MetaInfo), {{kCacheKeyColumn, key, {}, {}}, {kCacheValueColumn, value, {}, {}}});
}

Error SqliteLocalStorage::setMetaInfo(const QString& key, const QVariant& value)
{
    bool exists = false;
    const Error error = hasTable(tableName(MetaInfo), &exists);
    if (error.isError() || !exists)
        return error;
    return inTransaction([&] { return writeMetaInfo(key, value); });
}

// --- opening ---

Error SqliteLocalStorage::upgradeStorage()
{
    Error error;
    const QVariant value = metaInfo(kSchemaVersionKey, &error);
    if (error.isError())
        return error;

    const int version = value.toInt();
    qCDebug(lcCore) << "Cache database version" << value << "expected" << SchemaVersion;
    if (version == SchemaVersion)
        return Error();

    // A fresh file has nothing to drop.
    bool existed = false;
    error = hasTable(tableName(MetaInfo), &existed);
    if (error.isError())
        return error;
    if (existed)
        qCDebug(lcCore) << "The db version mistmach. Dropping old db.";
    // One transaction: a commit each for the drops and the script's statements made the
    // first sign-in of an account wait on the disk, and a rebuild cut short leaves the
    // file as it was.
    return inTransaction([this] {
        Error rebuilt = dropTables();
        if (!rebuilt.isError())
            rebuilt = executeScript(kCacheScript);
        if (!rebuilt.isError())
            rebuilt = writeMetaInfo(kSchemaVersionKey, SchemaVersion);
        return rebuilt;
    });
}

void SqliteLocalStorage::requestAll()
{
    requestCallRatesInfo();
    requestCountriesInfo();
    requestLanguagesInfo();
    requestOwnAccount();
    requestAccounts();
    requestAvatars();
    requestPaidCallHistory();
}

// --- rows and records ---

SqliteStorage::Bindings SqliteLocalStorage::ownAccountBindings(const Backend::OwnAccount& ownAccount, bool* ok)
{
    const QByteArray stored = encrypt(ownAccount.toBinaryData(), ok);
    if (!*ok)
        qCCritical(lcCore) << "Could not encipher the own account of" << ownAccount.account().username();
    return {{kCacheKeyColumn, kOwnAccountKey, {}, {}}, {kCacheValueColumn, stored, {}, {}}};
}

template <class T>
T SqliteLocalStorage::entityFromRow(const QString& key, const QByteArray& stored, bool deciphered)
{
    T record(key);
    // After a failure the bytes are empty; the record is still handed out, empty. The log
    // names the row: the empty record no longer knows its key.
    record.fromBinaryData(stored);
    if (!deciphered)
        qCCritical(lcCore) << "Could not decipher the record" << key;
    return record;
}

template <>
EventStorage::Event SqliteLocalStorage::entityFromRow(const QString&, const QByteArray& stored, bool deciphered)
{
    if (!deciphered) {
        qCCritical(lcCore) << "meta info decryption error";
        return EventStorage::Event();
    }
    return EventStorage::Event::createFromBinaryData(stored);
}

Backend::OwnAccount SqliteLocalStorage::ownAccountFromRow(const QSqlRecord& row, bool* intact)
{
    bool ok = false;
    const QByteArray stored = decrypt(row.value(kCacheValueColumn).toByteArray(), &ok);
    // The own account keeps its record type whatever it reads: an unreadable stored
    // form shows only as an empty document.
    const QJsonObject json = talk::SharedData::jsonFromBinaryData(stored);
    Backend::OwnAccount ownAccount;
    ownAccount.fromJson(json);
    if (!ok)
        qCCritical(lcCore) << "Could not decipher the own account";
    *intact = ok && !json.isEmpty();
    return ownAccount;
}

// --- tables ---

template <class T>
QHash<QString, T> SqliteLocalStorage::selectEntities(TableId table, QVariant* version, Error* error)
{
    QHash<QString, T> records;
    *version = QVariant();
    if (!isInitialized())
        return records;

    bool exists = false;
    Error result = hasTable(tableName(table), &exists);
    if (!result.isError() && exists && !versionKey(table).isEmpty())
        *version = metaInfo(versionKey(table), &result);

    if (!result.isError() && !exists)
        return records;

    RowsInParts<T> rows(&SqliteLocalStorage::entityFromRow<T>);
    if (!result.isError()) {
        result = selectTextAndBytes(selectStatement(tableName(table), {}, kIdColumn + QLatin1Char(',') + kMetaInfoColumn),
                                    appenderOf(&rows));
    }
    if (result.isError()) {
        *version = QVariant();
        *error = result;
        return records;
    }
    return rows.finish();
}

template <class T>
void SqliteLocalStorage::updateEntities(TableId table, const QList<T>& records, const QVariant& version, Error* error)
{
    if (!isInitialized())
        return;
    bool exists = false;
    Error result = hasTable(tableName(table), &exists);
    if (!result.isError() && !exists)
        return;

    if (!result.isError()) {
        result = inTransaction([&] {
            StoredFormsInParts<T> stored(records);
            TextAndBytesStatement insert(*this, insertOrReplaceStatement(tableName(table), {kIdColumn, kMetaInfoColumn}));
            Error written = insert.error();
            for (int part = 0; !written.isError() && part < stored.partCount(); ++part) {
                bool enciphered = false;
                const QVector<QByteArray>& forms = stored.forms(part, &enciphered);
                // The whole list or nothing: a row left out would be claimed by the version.
                if (!enciphered)
                    return encryptionFailure(QStringLiteral("a record of %1").arg(tableName(table)));
                for (int i = 0; !written.isError() && i < forms.size(); ++i) {
                    const T& record = records.at(stored.firstOf(part) + i);
                    const QString key = recordKey(record);
                    if (key.isEmpty())
                        qCCritical(lcCore) << "Storing a record of type" << record.type() << "under an empty key";
                    written = insert.run(key, forms.at(i));
                }
            }
            if (written.isError() || versionKey(table).isEmpty())
                return written;
            return writeMetaInfo(versionKey(table), version);
        });
    }
    if (result.isError())
        *error = result;
}

void SqliteLocalStorage::removeEntities(TableId table, const QList<EventStorage::Event>& events, Error* error)
{
    if (!isInitialized())
        return;
    bool exists = false;
    Error result = hasTable(tableName(table), &exists);
    if (!result.isError() && exists) {
        result = inTransaction([&] {
            for (const EventStorage::Event& event : events) {
                const Error removed = remove(tableName(table), {{kIdColumn, event.id(), kEquals, {}}});
                if (removed.isError())
                    return removed;
            }
            return Error();
        });
    }
    if (result.isError())
        *error = result;
}

// --- operations ---

void SqliteLocalStorage::updateOwnAccount(const Backend::OwnAccount& ownAccount)
{
    if (!isInitialized())
        return;
    bool exists = false;
    Error result = hasTable(tableName(MetaInfo), &exists);
    if (!result.isError() && exists) {
        bool ok = false;
        const Bindings bindings = ownAccountBindings(ownAccount, &ok);
        result = ok ? inTransaction([&] { return insertOrReplace(tableName(MetaInfo), bindings); })
                    : encryptionFailure(QStringLiteral("the own account"));
    }
    reportFailure("updateOwnAccount", result);
}

void SqliteLocalStorage::requestOwnAccount()
{
    if (!isInitialized())
        return;
    bool exists = false;
    Error result = hasTable(tableName(MetaInfo), &exists);
    if (reportFailure("requestOwnAccount", result) || !exists)
        return;

    QSqlQuery query(database());
    result = select(query, tableName(MetaInfo), {{kCacheKeyColumn, kOwnAccountKey, kEquals, {}}});
    if (reportFailure("requestOwnAccount", result) || !query.next())
        return;
    bool intact = false;
    const Backend::OwnAccount ownAccount = ownAccountFromRow(query.record(), &intact);
    // An empty account in place of the signed-in user's would wipe what the owner knows.
    if (intact)
        emit requestedOwnAccountReceived(ownAccount);
}

template <class T>
void SqliteLocalStorage::storeList(TableId table, const QList<T>& records, const QVariant& version,
                                   const char* operation)
{
    Error error;
    updateEntities(table, records, version, &error);
    reportFailure(operation, error);
}

template <class T, class Version>
void SqliteLocalStorage::deliverTable(TableId table, const char* operation,
                                      void (AbstractLocalStorage::*received)(const QHash<QString, T>&, Version))
{
    Error error;
    QVariant stored;
    const QHash<QString, T> records = selectEntities<T>(table, &stored, &error);
    if (reportFailure(operation, error))
        return;
    // Absent reads as 0 or as an empty tag: then only records are worth reporting.
    const auto version = stored.value<std::decay_t<Version>>();
    if (!records.isEmpty() || version != std::decay_t<Version>())
        emit(this->*received)(records, version);
}

void SqliteLocalStorage::updateAccounts(const QList<Backend::Account>& accounts, quint64 version)
{
    storeList(Accounts, accounts, QVariant::fromValue(version), "updateAccounts");
}

void SqliteLocalStorage::requestAccounts()
{
    deliverTable(Accounts, "requestAccounts", &AbstractLocalStorage::requestedAccountsReceived);
}

void SqliteLocalStorage::updateAvatars(const QList<Backend::Avatar>& avatars, quint64 version)
{
    storeList(Avatars, avatars, QVariant::fromValue(version), "updateAvatars");
}

void SqliteLocalStorage::requestAvatars()
{
    deliverTable(Avatars, "requestAvatars", &AbstractLocalStorage::requestedAvatarsReceived);
}

void SqliteLocalStorage::updateCallRatesInfo(const QList<Backend::CallRateInfo>& info, const QByteArray& etag)
{
    storeList(CallRates, info, etag, "updateCallRatesInfo");
}

void SqliteLocalStorage::requestCallRatesInfo()
{
    deliverTable(CallRates, "requestCallRatesInfo", &AbstractLocalStorage::requestedCallRatesInfoReceived);
}

void SqliteLocalStorage::updateCountriesInfo(const QList<Backend::CountryInfo>& info, const QByteArray& etag)
{
    storeList(Countries, info, etag, "updateCountriesInfo");
}

void SqliteLocalStorage::requestCountriesInfo()
{
    deliverTable(Countries, "requestCountriesInfo", &AbstractLocalStorage::requestedCountriesInfoReceived);
}

void SqliteLocalStorage::updateLanguagesInfo(const QList<Backend::LanguageInfo>& info, const QByteArray& etag)
{
    storeList(Languages, info, etag, "updateLanguagesInfo");
}

void SqliteLocalStorage::requestLanguagesInfo()
{
    deliverTable(Languages, "requestLanguagesInfo", &AbstractLocalStorage::requestedLanguagesInfoReceived);
}

void SqliteLocalStorage::updatePaidCallHistory(const QList<EventStorage::Event>& events)
{
    storeList(CallsHistory, events, QVariant(), "updatePaidCallHistory");
}

void SqliteLocalStorage::requestPaidCallHistory()
{
    Error error;
    QVariant none;
    const QHash<QString, EventStorage::Event> events =
        selectEntities<EventStorage::Event>(CallsHistory, &none, &error);
    if (reportFailure("requestPaidCallHistory", error))
        return;
    if (!events.isEmpty())
        emit requestedPaidCallHistoryReceived(events.values());
}

void SqliteLocalStorage::removePaidCallHistory(const QList<EventStorage::Event>& events)
{
    Error error;
    removeEntities(CallsHistory, events, &error);
    reportFailure("removePaidCallHistory", error);
}
