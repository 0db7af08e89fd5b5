// 10,000 contacts written to and read from the per-account cache, beside a plain sqlite3
// loop writing and reading the same bytes, in one run, the two sides taking turns. Both
// run on a worker thread, as the cache does in the client.

#include "testmain.h"

#include "backend/account.h"
#include "storage/sqlitelocalstorage.h"
#include "talk/jid.h"

#include <QElapsedTimer>
#include <QTemporaryDir>
#include <QThread>

#include <sqlite3.h>
#include <sys/resource.h>

#include <algorithm>
#include <memory>
#include <vector>

namespace {

// Both the size of the generated list and the count that each side's read must report in
// tenThousandAccounts(). The phone numbers are padded to at least six and seven digits, so they
// keep a fixed length while the index stays below 1,000,000.
constexpr int kAccounts = 10000;
// Being odd, it gives median() a true middle sample: with 5 rounds, the third smallest.
constexpr int kRounds = 5;
const QString kDatabase = QStringLiteral("bench.db");

// Each field is either fixed or derived from the index, with no random input, so every run stores
// the same contacts. The unpadded index in the contact name keeps the names distinct.
QList<Backend::Account> contacts()
{
    QList<Backend::Account> accounts;
    for (int i = 0; i < kAccounts; ++i) {
        Backend::Account account(talk::userJid(QStringLiteral("contact.%1").arg(i)));
        account.setFirstName(QStringLiteral("First%1").arg(i));
        account.setLastName(QStringLiteral("Last%1").arg(i % 997));
        account.setCountry(QStringLiteral("DE"));
        account.setCity(QStringLiteral("Berlin"));
        account.setTimezone(QStringLiteral("Europe/Berlin"));
        account.setAboutMe(QStringLiteral("Likes long walks, short calls and contact number %1.").arg(i));
        account.setLanguages({QStringLiteral("de"), QStringLiteral("en")});
        Backend::Account::Phone mobile;
        // Padded with zeros to six digits: contact 42 gets +491701000042, and from the seven-digit
        // pattern below +49300000042.
        mobile.number = QStringLiteral("+491701%1").arg(i, 6, 10, QLatin1Char('0'));
        mobile.type = Backend::Account::PhoneType::MOBILE;
        mobile.validated = true;
        Backend::Account::Phone home;
        home.number = QStringLiteral("+4930%1").arg(i, 7, 10, QLatin1Char('0'));
        home.type = Backend::Account::PhoneType::HOME;
        account.setPhones({mobile, home});
        Backend::Account::Birthday birthday;
        // Days stay within 1 to 28, so the date exists in every month. Contact 59 gets day 1 + 3 =
        // 4, month 1 + 11 = 12 and year 1950 + 9 = 1959.
        birthday.day = 1 + i % 28;
        birthday.month = 1 + i % 12;
        birthday.year = 1950 + i % 50;
        account.setBirthday(birthday);
        accounts << account;
    }
    return accounts;
}

// Holds its own copy of both columns, so it outlives the statement it was read from and can back
// the uncopied bindings in writePlain().
struct Row
{
    QByteArray id;
    QByteArray value;
};

// Which bytes the cache wrote, to be written again by the plain loop.
std::vector<Row> storedRows(const QString& path)
{
    std::vector<Row> rows;
    sqlite3* db = nullptr;
    sqlite3_open_v2(qPrintable(path), &db, SQLITE_OPEN_READONLY, nullptr);
    sqlite3_stmt* statement = nullptr;
    sqlite3_prepare_v2(db, "SELECT id, metaInfo FROM accounts", -1, &statement, nullptr);
    // The column pointers are valid only until the next step or the finalize, so each pass copies
    // them into byte arrays, with explicit lengths because the blob may contain zero bytes.
    while (sqlite3_step(statement) == SQLITE_ROW) {
        rows.push_back({QByteArray(reinterpret_cast<const char*>(sqlite3_column_text(statement, 0)),
                                   sqlite3_column_bytes(statement, 0)),
                        QByteArray(static_cast<const char*>(sqlite3_column_blob(statement, 1)),
                                   sqlite3_column_bytes(statement, 1))});
    }
    sqlite3_finalize(statement);
    sqlite3_close(db);
    return rows;
}

bool exec(sqlite3* db, const char* statement)
{
    // sqlite3_exec runs every statement in a semicolon-separated string, which lets writePlain()
    // create the table and its index in one call.
    return sqlite3_exec(db, statement, nullptr, nullptr, nullptr) == SQLITE_OK;
}

// The plain loop: one transaction, one prepared statement, the same table.
bool writePlain(const QString& path, const std::vector<Row>& rows)
{
    sqlite3* db = nullptr;
    // The chain stops at the first failure, and ok then keeps the later steps from running. BEGIN
    // puts all inserts into one transaction; without it SQLite would commit each row separately,
    // and the loop would mostly measure commits.
    bool ok = sqlite3_open(qPrintable(path), &db) == SQLITE_OK
        && exec(db, "CREATE TABLE accounts (id TEXT PRIMARY KEY NOT NULL, metaInfo BLOB);"
                    "CREATE INDEX accounts_id_idx ON accounts(id)")
        && exec(db, "BEGIN");
    // Stays null when an earlier step failed; sqlite3_finalize accepts null and does nothing.
    sqlite3_stmt* insert = nullptr;
    ok = ok && sqlite3_prepare_v2(db, "INSERT OR REPLACE INTO accounts (id, metaInfo) VALUES (?, ?)", -1, &insert,
                                  nullptr) == SQLITE_OK;
    for (auto row = rows.cbegin(); ok && row != rows.cend(); ++row) {
        // SQLITE_STATIC tells SQLite not to copy the bytes, so rows must stay alive and unchanged
        // while the statement uses them. Parameter numbers start at 1.
        sqlite3_bind_text(insert, 1, row->id.constData(), row->id.size(), SQLITE_STATIC);
        sqlite3_bind_blob(insert, 2, row->value.constData(), row->value.size(), SQLITE_STATIC);
        ok = sqlite3_step(insert) == SQLITE_DONE;
        // The statement has to be reset before it can take the next row's bindings.
        sqlite3_reset(insert);
    }
    sqlite3_finalize(insert);
    // Skipped after a failure; closing the connection then rolls the open transaction back.
    ok = ok && exec(db, "COMMIT");
    sqlite3_close(db);
    return ok;
}

// Decodes each id and copies each value into a hash, so the plain side also pays for building a
// keyed result and not just for stepping over rows. The return value counts distinct ids.
int readPlain(const QString& path)
{
    sqlite3* db = nullptr;
    sqlite3_open_v2(qPrintable(path), &db, SQLITE_OPEN_READONLY, nullptr);
    sqlite3_stmt* select = nullptr;
    sqlite3_prepare_v2(db, "SELECT id, metaInfo FROM accounts", -1, &select, nullptr);
    QHash<QString, QByteArray> values;
    while (sqlite3_step(select) == SQLITE_ROW) {
        values.insert(QString::fromUtf8(reinterpret_cast<const char*>(sqlite3_column_text(select, 0)),
                                        sqlite3_column_bytes(select, 0)),
                      QByteArray(static_cast<const char*>(sqlite3_column_blob(select, 1)),
                                 sqlite3_column_bytes(select, 1)));
    }
    sqlite3_finalize(select);
    sqlite3_close(db);
    return values.size();
}

// Takes its samples by value, so sorting leaves the caller's round order alone. For 9, 3, 7, 5, 1
// it returns 5; an even count gives the upper of the two middle values. The list must not be
// empty, or at() throws.
qint64 median(std::vector<qint64> values)
{
    std::sort(values.begin(), values.end());
    return values.at(values.size() / 2);
}

double milliseconds(qint64 nanoseconds)
{
    return double(nanoseconds) / 1e6;
}

// Processor time of the whole process, every thread's: what a busy machine must find
// room for, whatever the wall clock says. Its page faults, which cost a virtual machine
// tens of microseconds each, as much as a record's compression; and its threads' switches
// (waits for each other, turns taken on a busy core), which the load does not change.
struct Usage
{
    qint64 processor;
    qint64 faults;
    qint64 switches;
};

// The counters run from the start of the process, so only the difference between two readings
// means anything. User and system time are added together: 2 s and 500,000 µs become 2,500,000,000
// ns.
Usage usageNow()
{
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    const auto nanoseconds = [](const timeval& time) { return qint64(time.tv_sec) * 1000000000 + time.tv_usec * 1000; };
    return {nanoseconds(usage.ru_utime) + nanoseconds(usage.ru_stime), qint64(usage.ru_minflt + usage.ru_majflt),
            qint64(usage.ru_nvcsw + usage.ru_nivcsw)};
}

// What one step took: wall-clock and processor time, page faults, context switches.
struct Step
{
    // One entry per round in each vector, appended together by Span::end().
    std::vector<qint64> wall, processor, faults, switches;
};

struct Span
{
    QElapsedTimer timer;
    Usage usage{};

    void start()
    {
        // The usage is read before the timer starts, and end() reads the timer before the usage,
        // so neither getrusage call counts towards the wall-clock time.
        usage = usageNow();
        timer.start();
    }
    void end(Step* step) const
    {
        step->wall.push_back(timer.nsecsElapsed());
        const Usage now = usageNow();
        step->processor.push_back(now.processor - usage.processor);
        step->faults.push_back(now.faults - usage.faults);
        step->switches.push_back(now.switches - usage.switches);
    }
};

// Filled on the worker thread and read by the test after the thread has finished, so it needs no
// lock. The record counts are overwritten each round and end up holding the last one's.
struct Times
{
    Step oursWrite, oursRead, plainWrite, plainRead;
    int oursRecords = 0;
    int plainRecords = 0;
    bool plainWritten = true;
};

// Every round gets two new temporary directories, so both sides start without a database, and the
// files are removed when the round ends.
void measure(const QList<Backend::Account>& accounts, Times* times)
{
    Span span;
    for (int round = 0; round < kRounds; ++round) {
        QTemporaryDir ours;
        QTemporaryDir plain;
        std::vector<Row> rows;
        {
            // The inner scope destroys the store before the plain side is timed.
            SqliteLocalStorage store;
            store.initStorage(kDatabase, ours.path());
            // With no context object the lambda runs directly in the emitting thread, without
            // needing an event loop.
            QObject::connect(&store, &AbstractLocalStorage::requestedAccountsReceived,
                             [times](const QHash<QString, Backend::Account>& received, qulonglong) {
                                 times->oursRecords = received.size();
                             });
            span.start();
            store.updateAccounts(accounts, 1);
            span.end(&times->oursWrite);
            span.start();
            store.requestAccounts();
            span.end(&times->oursRead);
            // Read outside any span, so fetching the bytes for the plain loop is charged to
            // neither side.
            rows = storedRows(store.databaseFilePath());
        }

        const QString path = plain.filePath(kDatabase);
        span.start();
        // writePlain() stands on the left so that it runs even after an earlier round failed; the
        // result stays false once any round has failed.
        times->plainWritten = writePlain(path, rows) && times->plainWritten;
        span.end(&times->plainWrite);
        span.start();
        times->plainRecords = readPlain(path);
        span.end(&times->plainRead);
    }
}

void report(const char* step, const Step& ours, const Step& plain)
{
    // Divides the medians rather than taking the median of per-round ratios. A divisor of 0 is
    // raised to 1, and a result above 1 means the first side took more.
    const auto ratio = [](const std::vector<qint64>& a, const std::vector<qint64>& b) {
        return double(median(a)) / double(qMax<qint64>(median(b), 1));
    };
    qInfo("%s: SqliteLocalStorage %.1f ms, plain sqlite3 %.1f ms, ratio %.2f", step, milliseconds(median(ours.wall)),
          milliseconds(median(plain.wall)), ratio(ours.wall, plain.wall));
    // Processor time over all threads: with no core to spare the wall clock tends to these ratios.
    qInfo("processor time, %s: SqliteLocalStorage %.1f ms, plain sqlite3 %.1f ms, ratio %.2f", step,
          milliseconds(median(ours.processor)), milliseconds(median(plain.processor)),
          ratio(ours.processor, plain.processor));
    qInfo("page faults, %s: SqliteLocalStorage %lld, plain sqlite3 %lld", step, median(ours.faults),
          median(plain.faults));
    qInfo("context switches, %s: SqliteLocalStorage %lld, plain sqlite3 %lld", step, median(ours.switches),
          median(plain.switches));
}

} // namespace

class TestStoredFormSpeed : public QObject
{
    Q_OBJECT

private slots:
    // Passing depends only on the record counts and the plain writes; the timings are printed and
    // have no limit to meet.
    void tenThousandAccounts()
    {
        const QList<Backend::Account> accounts = contacts();
        Times times;
        std::unique_ptr<QThread> worker(QThread::create([&] { measure(accounts, &times); }));
        worker->start();
        // The lambda holds references to locals of this function, so the thread must end before
        // they are read or go out of scope.
        worker->wait();

        QCOMPARE(times.oursRecords, kAccounts);
        QVERIFY(times.plainWritten);
        QCOMPARE(times.plainRecords, kAccounts);
        qInfo("%d accounts, median of %d rounds", kAccounts, kRounds);
        report("write", times.oursWrite, times.plainWrite);
        report("read", times.oursRead, times.plainRead);
    }
};

NUVV_TEST_GUILESS_MAIN(TestStoredFormSpeed)
#include "tst_storedformspeed.moc"
