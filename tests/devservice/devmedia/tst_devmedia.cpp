#include "devclientprocess.h"
#include "devserviceprocess.h"
#include "jsonlineprocess.h"
#include "testmain.h"

#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonObject>
#include <QRandomGenerator>
#include <QTemporaryDir>
#include <QTest>

#include <memory>

using DevClientProcess::alice;
using DevClientProcess::answerTo;
using DevClientProcess::bob;
using DevClientProcess::command;
using DevClientProcess::eventLine;

namespace {

const QString idKey = QStringLiteral("id");
const QString stateKey = QStringLiteral("state");
const QString md5Key = QStringLiteral("md5");

// `size` random bytes in a new file; their MD5 as lower-case hex.
QString writeRandomFile(const QString& path, int size)
{
    QByteArray bytes(size, Qt::Uninitialized);
    QRandomGenerator::global()->fillRange(reinterpret_cast<quint32*>(bytes.data()), size / int(sizeof(quint32)));
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly) || file.write(bytes) != size)
        return QString();
    return QString::fromLatin1(QCryptographicHash::hash(bytes, QCryptographicHash::Md5).toHex());
}

// The line of a transfer's end: it names the file on disk, or ends in another state.
JsonLineProcess::Match fileEnd(const QString& id)
{
    return [id](const QJsonObject& line) {
        if (line.value(QStringLiteral("event")) != QStringLiteral("file") || line.value(idKey) != id)
            return false;
        const QString state = line.value(stateKey).toString();
        return line.contains(md5Key) || state == QLatin1String("Declined") || state == QLatin1String("Canceled")
            || state == QLatin1String("Failed");
    };
}

} // namespace

// Calls and files between two dev clients, alice and bob of the demo world, through one
// zubb-dev-service: its engine connects their calls and peer-to-peer files, its cloud
// storage holds their cloud files.
class TestDevMedia : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase()
    {
        QVERIFY(m_folder.isValid());
        qputenv("ZUBB_TIME_SCALE", "20");
        qunsetenv("ZUBB_ENGINE_WORLD");
        m_service = std::make_unique<DevServiceProcess>();
        QVERIFY(m_service->start({QStringLiteral("--data"), m_folder.filePath(QStringLiteral("service")),
                                  QStringLiteral("--hash-iterations"), QStringLiteral("1000")}));
        QVERIFY(DevClientProcess::startDemoPair(m_folder.path(), *m_service, &m_alice, &m_bob));
        // Received cloud files are offered by the items of the open chat.
        QCOMPARE(run(m_bob.get(), {{QStringLiteral("command"), QStringLiteral("open")},
                                   {QStringLiteral("conversation"), alice}})
                     .value(QStringLiteral("done")),
                 QStringLiteral("open"));
    }

    void cleanupTestCase()
    {
        m_alice.reset();
        m_bob.reset();
        m_service.reset();
        qunsetenv("ZUBB_TIME_SCALE");
    }

    void cloudFileArrivesWithItsMd5()
    {
        const QString sent = m_folder.filePath(QStringLiteral("notes.bin"));
        const QString md5 = writeRandomFile(sent, 200 * 1024 + 3);
        QVERIFY(!md5.isEmpty());
        QCOMPARE(run(m_alice.get(), {{QStringLiteral("command"), QStringLiteral("sendFile")},
                                     {QStringLiteral("to"), bob},
                                     {QStringLiteral("path"), sent},
                                     {QStringLiteral("cloud"), true}})
                     .value(QStringLiteral("done")),
                 QStringLiteral("sendFile"));
        const QJsonObject uploaded = m_alice->waitFor(
            eventLine(QStringLiteral("file"), {{QStringLiteral("name"), QStringLiteral("notes.bin")}, {md5Key, md5}}));
        QCOMPARE(uploaded.value(stateKey), QStringLiteral("Sent"));
        QCOMPARE(uploaded.value(QStringLiteral("cloud")), true);
        const QString id = uploaded.value(idKey).toString();

        const QJsonObject offered = m_bob->waitFor(eventLine(QStringLiteral("file"), {{idKey, id}}));
        QCOMPARE(offered.value(stateKey), QStringLiteral("WaitingIncoming"));
        QCOMPARE(offered.value(QStringLiteral("incoming")), true);
        QCOMPARE(offered.value(QStringLiteral("with")), alice);
        QCOMPARE(offered.value(QStringLiteral("size")).toInt(), 200 * 1024 + 3);

        // A place that cannot be written is refused, and the file stays offered.
        const QJsonObject refused = run(m_bob.get(), {{QStringLiteral("command"), QStringLiteral("acceptFile")},
                                                      {idKey, id},
                                                      {QStringLiteral("path"), m_folder.filePath(QStringLiteral("none/notes.bin"))}});
        QVERIFY(refused.contains(QStringLiteral("error")));
        const QString received = m_folder.filePath(QStringLiteral("bob-notes.bin"));
        const QJsonObject saved = bobSaves(id, received);
        QCOMPARE(saved.value(stateKey), QStringLiteral("Received"));
        QCOMPARE(saved.value(md5Key), md5);
        QCOMPARE(saved.value(QStringLiteral("path")), received);
    }

    void badCommandsAnswerAnError_data()
    {
        QTest::addColumn<QJsonObject>("line");
        const auto with = [](const QString& name, const QJsonObject& fields) {
            QJsonObject line = fields;
            line.insert(QStringLiteral("command"), name);
            return line;
        };
        const QString somewhere = QDir::tempPath() + QStringLiteral("/unused.bin");
        QTest::newRow("call without to") << with(QStringLiteral("call"), {});
        QTest::newRow("answer without a call") << with(QStringLiteral("answer"), {{QStringLiteral("with"), bob}});
        QTest::newRow("hangup without with") << with(QStringLiteral("hangup"), {});
        QTest::newRow("sendFile without path") << with(QStringLiteral("sendFile"), {{QStringLiteral("to"), bob}});
        QTest::newRow("sendFile of a missing file")
            << with(QStringLiteral("sendFile"), {{QStringLiteral("to"), bob}, {QStringLiteral("path"), somewhere}});
        QTest::newRow("acceptFile without path") << with(QStringLiteral("acceptFile"), {{idKey, QStringLiteral("x")}});
        QTest::newRow("acceptFile of an unknown id")
            << with(QStringLiteral("acceptFile"), {{idKey, QStringLiteral("no-such-file")}, {QStringLiteral("path"), somewhere}});
        QTest::newRow("acceptFile into a folder")
            << with(QStringLiteral("acceptFile"), {{idKey, QStringLiteral("x")}, {QStringLiteral("path"), QDir::tempPath()}});
        QTest::newRow("declineFile of an unknown id")
            << with(QStringLiteral("declineFile"), {{idKey, QStringLiteral("no-such-file")}});
        QTest::newRow("cancelFile without id") << with(QStringLiteral("cancelFile"), {});
        QTest::newRow("cancelFile of an unknown id")
            << with(QStringLiteral("cancelFile"), {{idKey, QStringLiteral("no-such-file")}});
    }

    void badCommandsAnswerAnError()
    {
        QFETCH(QJsonObject, line);
        const int before = m_alice->lines().size();
        const QJsonObject answer = run(m_alice.get(), line);
        QVERIFY2(!answer.value(QStringLiteral("error")).toString().isEmpty(), qPrintable(command(answer)));
        // Nothing was started on the way: a transfer writes its first line at once.
        const QList<QJsonObject> written = m_alice->lines().mid(before);
        for (const QJsonObject& other : written)
            QVERIFY2(other.value(QStringLiteral("event")) != QStringLiteral("file"), qPrintable(command(other)));
    }

private:
    // The answer to the command.
    static QJsonObject run(JsonLineProcess* client, const QJsonObject& line)
    {
        client->send(command(line));
        return client->waitFor(answerTo(line.value(QStringLiteral("command")).toString()));
    }

    // Bob saves file `id` into `path`: his line of its end; empty when he could not.
    QJsonObject bobSaves(const QString& id, const QString& path)
    {
        const QJsonObject answer = run(m_bob.get(), {{QStringLiteral("command"), QStringLiteral("acceptFile")},
                                                     {idKey, id},
                                                     {QStringLiteral("path"), path}});
        if (answer.value(QStringLiteral("done")) != QStringLiteral("acceptFile"))
            return {};
        return m_bob->waitFor(fileEnd(id));
    }

    QTemporaryDir m_folder;
    std::unique_ptr<DevServiceProcess> m_service;
    std::unique_ptr<JsonLineProcess> m_alice;
    std::unique_ptr<JsonLineProcess> m_bob;
};

NUVV_TEST_GUILESS_MAIN(TestDevMedia)
#include "tst_devmedia.moc"
