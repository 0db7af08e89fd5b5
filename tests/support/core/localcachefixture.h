/*
 * Lets a test fill a cache with small records, look at its file from outside and follow what the
 * cache announces. The builder functions take the one or two fields a test varies and fix the
 * rest, and jsonTexts() makes collections comparable as text. RawDatabase works on the file over
 * its own SQLite connection, sqlite3() through a separate process. A Recorder must exist before
 * the requests whose answers it should note; waitFor() then runs the event loop until they arrive.
 */
#pragma once

// Shared by the suites of the per-account cache: sample records, direct access to a
// cache file beside the store, and a recorder of everything a cache reports.

#include "backend/account.h"
#include "backend/avatar.h"
#include "backend/callrateinfo.h"
#include "backend/countryinfo.h"
#include "backend/languageinfo.h"
#include "backend/ownaccount.h"
#include "storage/callevent.h"
#include "storage/storageerror.h"
#include "talk/jid.h"

#include <QFile>
#include <QHash>
#include <QJsonDocument>
#include <QObject>
#include <QProcess>
#include <QSqlDatabase>
#include <QSqlError>
#include <QSqlQuery>
#include <QStandardPaths>
#include <QStringList>
#include <QTest>
#include <QUuid>

namespace LocalCache {

inline Backend::Account account(const QString& user, const QString& firstName)
{
    Backend::Account record(talk::userJid(user));
    record.setFirstName(firstName);
    return record;
}

inline Backend::Avatar avatar(const QString& user, const QString& etag)
{
    Backend::Avatar record(talk::userJid(user));
    record.setEtag(etag);
    // The path is derived from the user, "anna" giving "/pictures/anna.jpg"; no such file is
    // created here.
    record.setPath(QStringLiteral("/pictures/%1.jpg").arg(user));
    return record;
}

inline Backend::CallRateInfo callRate(const QString& country, double value)
{
    Backend::CallRateInfo record(country);
    // One rate with a fixed zone and prefix, so two records differ only in the country and the
    // value passed in.
    Backend::CallRateInfo::Rate rate;
    rate.rateZoneName = QStringLiteral("Mobile");
    rate.value = value;
    rate.phonePrefix = 49;
    record.setRates({rate});
    return record;
}

inline Backend::CountryInfo country(const QString& code, const QString& name)
{
    Backend::CountryInfo record(code);
    record.setName(name);
    record.setPrefixes({QStringLiteral("49")});
    return record;
}

inline Backend::LanguageInfo language(const QString& code, const QString& name)
{
    Backend::LanguageInfo record(code);
    record.setName(name);
    return record;
}

inline Backend::OwnAccount ownAccount(const QString& user, const QString& token)
{
    Backend::OwnAccount record;
    // The first name is derived from the user: "anna" becomes "Own anna", which tells this record
    // from one made by account() with another name.
    record.setAccount(account(user, QStringLiteral("Own ") + user));
    record.setToken(token);
    return record;
}

inline EventStorage::Event callEvent(const QString& id, qint64 duration)
{
    EventStorage::CallEvent event;
    event.setId(id);
    event.setConversationId(QStringLiteral("+4930123456@talk.zubbapp.example"));
    event.setDuration(duration);
    // The return converts the CallEvent to EventStorage::Event, the type Recorder keeps in
    // paidCallHistory.
    return event;
}

// What a record reads back from its own stored form.
template <class T>
T throughStoredForm(const T& record)
{
    // The copy starts default-constructed, so a field that the stored form does not restore shows
    // up as its default when compared with the original.
    T copy;
    copy.fromBinaryData(record.toBinaryData());
    return copy;
}

template <class T>
QStringList jsonTexts(const QList<T>& records)
{
    QStringList texts;
    for (const T& record : records)
        texts << QString::fromUtf8(QJsonDocument(record.toJson()).toJson(QJsonDocument::Compact));
    // Sorting makes the result independent of the order of the records, which a QHash leaves
    // undefined. Duplicates stay, so a record that occurs twice still makes a difference.
    texts.sort();
    return texts;
}

template <class T>
QStringList jsonTexts(const QHash<QString, T>& records)
{
    // The hash keys are dropped here; a record filed under a wrong key does not show in the
    // result.
    return jsonTexts(records.values());
}

// A connection of its own to a cache file.
class RawDatabase
{
public:
    explicit RawDatabase(const QString& path)
        : m_name(QUuid::createUuid().toString())
    {
        // A random connection name keeps this connection apart from the default one and from other
        // RawDatabase objects. The handle is local and the methods look the connection up by name,
        // so no handle is left open when the destructor removes it; Qt warns if a connection is
        // removed while in use.
        QSqlDatabase database = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), m_name);
        database.setDatabaseName(path);
        database.open();
    }
    ~RawDatabase() { QSqlDatabase::removeDatabase(m_name); }

    bool exec(const QString& statement, const QVariantList& values = {})
    {
        QSqlQuery query(QSqlDatabase::database(m_name));
        query.prepare(statement);
        // Values bind by position to the `?` placeholders, the first value to the first
        // placeholder.
        for (int i = 0; i < values.size(); ++i)
            query.bindValue(i, values.at(i));
        if (!query.exec())
            qWarning() << statement << query.lastError().text();
        // The query is active only after a successful exec, so a failed statement logs its error
        // and returns false.
        return query.isActive();
    }

    // The first column of every row.
    QStringList column(const QString& statement)
    {
        QStringList values;
        QSqlQuery query(statement, QSqlDatabase::database(m_name));
        while (query.next())
            values << query.value(0).toString();
        // Sorted as text, whatever ORDER BY the statement has: "10" comes before "9".
        values.sort();
        return values;
    }

    // The first value of the first row.
    QVariant value(const QString& statement)
    {
        QSqlQuery query(statement, QSqlDatabase::database(m_name));
        // An invalid QVariant stands for no row as well as for a statement that failed.
        return query.next() ? query.value(0) : QVariant();
    }

    QVariant metaInfo(const QString& key)
    {
        QSqlQuery query(QSqlDatabase::database(m_name));
        query.prepare(QStringLiteral("SELECT value FROM metaInfo WHERE key = ?"));
        query.bindValue(0, key);
        query.exec();
        // A key that is not in the table gives an invalid QVariant, which differs from a stored
        // empty value.
        return query.next() ? query.value(0) : QVariant();
    }

private:
    QString m_name;
};

// The output of the sqlite3 command on a file; empty when the command is missing.
inline QString sqlite3(const QString& path, const QString& command)
{
    QProcess process;
    // The arguments go to the program as a list without a shell, so spaces or quotes in the path
    // need no escaping.
    process.start(QStringLiteral("sqlite3"), {path, command});
    // Blocks for at most 30 seconds, the default of QProcess. Standard error is not part of the
    // result.
    process.waitForFinished();
    return QString::fromUtf8(process.readAllStandardOutput()).trimmed();
}

inline bool hasSqlite3()
{
    // Ask this before relying on sqlite3(), whose empty result can also mean that the command ran
    // and printed nothing.
    return !QStandardPaths::findExecutable(QStringLiteral("sqlite3")).isEmpty();
}

inline void writeFile(const QString& path, const QByteArray& content)
{
    QFile file(path);
    // WriteOnly truncates an existing file. On failure QVERIFY2 marks the test as failed but
    // returns from this function only, so the caller goes on running.
    QVERIFY2(file.open(QIODevice::WriteOnly), qPrintable(path));
    file.write(content);
}

// Everything a cache (the store or its thread object) reports, in arrival order.
class Recorder : public QObject
{
public:
    // The source type is deduced from the argument, so the store and its thread object both fit as
    // long as they have the signals named below. Passing `this` as context runs the handlers in
    // the recorder's thread and ends the connections with the recorder; reports from another
    // thread therefore need a running event loop here.
    template <class Source>
    explicit Recorder(Source* source)
    {
        connect(source, &Source::requestedCallRatesInfoReceived, this,
                [this](const QHash<QString, Backend::CallRateInfo>& info, const QByteArray& etag) {
                    // The name is appended but the payload is overwritten: after two such reports
                    // `events` has two entries, while the members hold the second report's data.
                    events << QStringLiteral("callRates");
                    callRates = info;
                    callRatesETag = etag;
                });
        connect(source, &Source::requestedCountriesInfoReceived, this,
                [this](const QHash<QString, Backend::CountryInfo>& info, const QByteArray& etag) {
                    events << QStringLiteral("countries");
                    countries = info;
                    countriesETag = etag;
                });
        connect(source, &Source::requestedLanguagesInfoReceived, this,
                [this](const QHash<QString, Backend::LanguageInfo>& info, const QByteArray& etag) {
                    events << QStringLiteral("languages");
                    languages = info;
                    languagesETag = etag;
                });
        connect(source, &Source::requestedOwnAccountReceived, this, [this](const Backend::OwnAccount& own) {
            events << QStringLiteral("ownAccount");
            ownAccount = own;
        });
        connect(source, &Source::requestedAccountsReceived, this,
                [this](const QHash<QString, Backend::Account>& received, qulonglong version) {
                    events << QStringLiteral("accounts");
                    accounts = received;
                    accountsVersion = version;
                });
        connect(source, &Source::requestedAvatarsReceived, this,
                [this](const QHash<QString, Backend::Avatar>& received, qulonglong version) {
                    events << QStringLiteral("avatars");
                    avatars = received;
                    avatarsVersion = version;
                });
        connect(source, &Source::requestedPaidCallHistoryReceived, this,
                [this](const QList<EventStorage::Event>& received) {
                    events << QStringLiteral("paidCallHistory");
                    paidCallHistory = received;
                });
        connect(source, &Source::storageInitialized, this, [this] { events << QStringLiteral("initialized"); });
        connect(source, &Source::storageClosed, this, [this] { events << QStringLiteral("closed"); });
        connect(source, &Source::error, this, [this](const EventStorage::Error& error) {
            // The code becomes part of the entry, so code 5 reads "error 5"; the full error goes
            // to `errors`, which keeps all of them in order.
            events << QStringLiteral("error %1").arg(error.code());
            errors << error;
        });
    }

    // Waits until `more` further reports have arrived.
    bool waitFor(int more)
    {
        // Counts from the moment of the call: with 3 events already noted, waitFor(2) waits for
        // the fifth. Reports that arrived earlier do not count.
        const int target = events.size() + more;
        // Up to 500 rounds of 10 ms give a limit of about 5 seconds. qWait processes events
        // meanwhile, which is what delivers queued reports.
        for (int i = 0; i < 500 && events.size() < target; ++i)
            QTest::qWait(10);
        return events.size() >= target;
    }

    QStringList events;
    QList<EventStorage::Error> errors;
    QHash<QString, Backend::CallRateInfo> callRates;
    QByteArray callRatesETag;
    QHash<QString, Backend::CountryInfo> countries;
    QByteArray countriesETag;
    QHash<QString, Backend::LanguageInfo> languages;
    QByteArray languagesETag;
    Backend::OwnAccount ownAccount;
    QHash<QString, Backend::Account> accounts;
    // Zero before the first report too, so check `events` to tell whether a version was received.
    qulonglong accountsVersion = 0;
    QHash<QString, Backend::Avatar> avatars;
    qulonglong avatarsVersion = 0;
    QList<EventStorage::Event> paidCallHistory;
};

} // namespace LocalCache
