#include "notafile.h"
#include "testmain.h"

#include "storage/messageevent.h"
#include "talk/keptchangesfile.h"
#include "talk/outbox.h"
#include "util/encryptedfile.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QTemporaryDir>

using talk::KeptChange;
using talk::KeptChangesFile;

namespace {

QByteArray contentOf(const QString& path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray("<none>");
}

void writeRaw(const QString& path, const QByteArray& bytes)
{
    QFile file(path);
    QVERIFY(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
    QCOMPARE(file.write(bytes), bytes.size());
}

EventStorage::MessageEvent message(const QString& conversationId, const QString& body)
{
    EventStorage::MessageEvent event;
    event.setConversationId(conversationId);
    event.setBody(body);
    return event;
}

const QList<KeptChange> twoChanges{
    {QStringLiteral("event"), QStringLiteral("m-1"), QJsonObject{{QStringLiteral("body"), QStringLiteral("first")}}},
    {QStringLiteral("group"), QStringLiteral("g-1"), QJsonObject{{QStringLiteral("name"), QStringLiteral("Team")}}},
};

} // namespace

class TestKeptChangesFile : public QObject
{
    Q_OBJECT

private:
    QString pathOf(const QString& name) const { return m_dir->filePath(name); }
    QStringList names() const { return QDir(m_dir->path()).entryList(QDir::Files | QDir::System, QDir::Name); }

private slots:
    void init()
    {
        m_dir = std::make_unique<QTemporaryDir>();
        QVERIFY(m_dir->isValid());
    }

    // Kinds, ids and payloads come back in their order; the file is encrypted, and no
    // name but its own is left beside it.
    void changesComeBackInOrder()
    {
        const KeptChangesFile file(pathOf(QStringLiteral("me.outbox")));
        QVERIFY(file.write(twoChanges));
        bool damaged = true;
        QCOMPARE(file.read({}, &damaged), twoChanges);
        QVERIFY(!damaged);
        QVERIFY(!contentOf(file.path()).contains("Team"));
        QCOMPARE(names(), QStringList{QStringLiteral("me.outbox")});

        QVERIFY(file.write({}));
        QVERIFY(!QFile::exists(file.path()));
        QVERIFY(file.read().isEmpty());
    }

    // A link put beside the file, or in its place, never gets what the file holds: the
    // file replaces a link at its own name, and its fresh name is never one that exists.
    void linksAreNotWrittenThrough_data()
    {
        QTest::addColumn<QString>("linkName");
        QTest::newRow("at .new") << "me.outbox.new";
        QTest::newRow("in its place") << "me.outbox";
    }

    void linksAreNotWrittenThrough()
    {
        QFETCH(QString, linkName);
        const QString victim = pathOf(QStringLiteral("victim"));
        writeRaw(victim, "precious");
        QVERIFY(QFile::link(victim, pathOf(linkName)));
        const KeptChangesFile file(pathOf(QStringLiteral("me.outbox")));

        QVERIFY(file.write(twoChanges));
        QVERIFY(file.write(twoChanges.mid(1)));

        QCOMPARE(contentOf(victim), QByteArray("precious"));
        QCOMPARE(file.read(), twoChanges.mid(1));
        QVERIFY(!QFileInfo(file.path()).isSymLink());
        QVERIFY(file.write({}));
        QCOMPARE(contentOf(victim), QByteArray("precious"));
    }

    // Each damaged file goes aside beside those set aside before, never over one of them
    // nor through a link at a free-looking name; nothing of it is read.
    void damageGoesAsideBesideEarlierDamage()
    {
        const QString path = pathOf(QStringLiteral("me.outbox"));
        const QString victim = pathOf(QStringLiteral("victim"));
        writeRaw(victim, "precious");
        writeRaw(path + QLatin1String(".damaged"), "earlier");
        QVERIFY(QFile::link(victim, path + QLatin1String(".damaged-2")));
        // A link to nowhere holds its name too.
        QVERIFY(QFile::link(pathOf(QStringLiteral("nowhere")), path + QLatin1String(".damaged-3")));
        writeRaw(path, "junk");

        QVERIFY(KeptChangesFile(path).read().isEmpty());

        QVERIFY(!QFile::exists(path));
        QCOMPARE(contentOf(path + QLatin1String(".damaged")), QByteArray("earlier"));
        QCOMPARE(contentOf(victim), QByteArray("precious"));
        QVERIFY(!QFile::exists(pathOf(QStringLiteral("nowhere"))));
        QCOMPARE(contentOf(path + QLatin1String(".damaged-4")), QByteArray("junk"));
    }

    // What stands at the file's name and is no regular file of a kept size is not followed,
    // waited on nor read: it goes aside itself, once, as damage, and the next read finds
    // nothing. What a link names stays as it was.
    void whatIsNoFileGoesAsideOnce_data()
    {
        QTest::addColumn<QString>("kind");
        QTest::newRow("link to a folder") << "folder link";
        QTest::newRow("link to an endless device") << "zero link";
        QTest::newRow("link to a file") << "file link";
        QTest::newRow("pipe") << "fifo";
        QTest::newRow("folder") << "folder";
        QTest::newRow("too large") << "large";
    }

    void whatIsNoFileGoesAsideOnce()
    {
        QFETCH(QString, kind);
        const QString path = pathOf(QStringLiteral("me.outbox"));
        const QString victim = pathOf(QStringLiteral("victim"));
        const KeptChangesFile file(path);
        QVERIFY(file.write(twoChanges));
        QVERIFY(QFile::rename(path, victim));
        writeRaw(path + QLatin1String(".damaged"), "earlier");
        if (kind == QLatin1String("file link"))
            QVERIFY(QFile::link(victim, path));
        else if (kind == QLatin1String("folder"))
            QVERIFY(QDir(m_dir->path()).mkdir(QStringLiteral("me.outbox")));
        else if (kind == QLatin1String("large"))
            QVERIFY(QFile(victim).copy(path) && QFile(path).resize(KeptChangesFile::maxBytes + 1));
        else
            QVERIFY(NuvvTest::placeNoFile(kind, path, m_dir->path()));
        const bool wasLink = QFileInfo(path).isSymLink();
        const bool wasDir = QFileInfo(path).isDir();

        bool damaged = false;
        QVERIFY(file.read({}, &damaged).isEmpty());
        QVERIFY(damaged);

        const QFileInfo aside(path + QLatin1String(".damaged-2"));
        QCOMPARE(aside.isSymLink(), wasLink);
        QCOMPARE(aside.isDir(), wasDir);
        QVERIFY(!QFileInfo(path).isSymLink() && !QFileInfo::exists(path));
        QCOMPARE(contentOf(path + QLatin1String(".damaged")), QByteArray("earlier"));
        QCOMPARE(KeptChangesFile(victim).read(), twoChanges);
        damaged = true;
        QVERIFY(file.read({}, &damaged).isEmpty());
        QVERIFY(!damaged);
    }

    // Changes that read go on; the whole file is kept aside first, as the next write keeps
    // only them. A change of a kind the reader does not use counts as damage as well.
    void oneDamagedChangeLeavesTheRest_data()
    {
        QTest::addColumn<QJsonObject>("bad");
        QTest::newRow("without id") << QJsonObject{{"kind", "event"}, {"payload", QJsonObject()}};
        QTest::newRow("payload not an object") << QJsonObject{{"kind", "event"}, {"id", "x"}, {"payload", 3}};
        QTest::newRow("kind not accepted") << QJsonObject{{"kind", "later"}, {"id", "x"}, {"payload", QJsonObject()}};
    }

    void oneDamagedChangeLeavesTheRest()
    {
        QFETCH(QJsonObject, bad);
        const QString path = pathOf(QStringLiteral("me.outbox"));
        const KeptChangesFile file(path);
        QVERIFY(file.write(twoChanges));
        QJsonObject document = QJsonDocument::fromJson(KeptChangesFile::decrypted(contentOf(path))).object();
        QJsonArray changes = document.value(QStringLiteral("changes")).toArray();
        changes.insert(1, bad);
        document.insert(QStringLiteral("changes"), changes);
        StreamCipherEncryption cipher(StreamCipherEncryption::Encrypt, StreamCipherEncryption::Aes128Cbc);
        const QByteArray damaged = cipher.encrypt(QJsonDocument(document).toJson());
        writeRaw(path, damaged);

        bool lost = false;
        const QList<KeptChange> read =
            file.read([](const KeptChange& change) { return change.kind != "later"; }, &lost);

        QCOMPARE(read, twoChanges);
        QVERIFY(lost);
        QCOMPARE(contentOf(path + QLatin1String(".damaged")), damaged);
    }

    // An outbox an earlier version wrote (its events' JSON in one encrypted array) is read
    // whole, and the next write puts it into the current form.
    void anOutboxOfTheOlderFormIsRead()
    {
        const QString path = pathOf(QStringLiteral("me.outbox"));
        const EventStorage::MessageEvent first =
            message(QStringLiteral("anna@talk.zubbapp.example"), QStringLiteral("first"));
        EventStorage::MessageEvent second = message(first.conversationId(), QStringLiteral("second"));
        second.setId(QStringLiteral("second-id"));
        EncryptedFile older(path);
        QVERIFY(older.open(QIODevice::WriteOnly));
        QVERIFY(older.writeEncrypted(QJsonDocument(QJsonArray{first.toJson(), second.toJson()}).toJson()) >= 0);
        older.close();

        talk::Outbox outbox;
        outbox.open(path);

        const QList<EventStorage::Event> events = outbox.events();
        QCOMPARE(events.size(), 2);
        QCOMPARE(events.at(0).id(), first.id());
        QCOMPARE(EventStorage::MessageEvent(events.at(1)).body(), QStringLiteral("second"));
        const QList<KeptChange> rewritten = KeptChangesFile(path).read();
        QCOMPARE(rewritten.size(), 2);
        QCOMPARE(rewritten.at(1).id, QStringLiteral("second-id"));
        QCOMPARE(names(), QStringList{QStringLiteral("me.outbox")});
    }

    // Two chats may each hold an item of the same id: each waits as its own, also in the
    // file, and taking one leaves the other.
    void anOutboxKeepsTheSameIdOfTwoChatsApart()
    {
        const QString path = pathOf(QStringLiteral("me.outbox"));
        const EventStorage::MessageEvent toAnna =
            message(QStringLiteral("anna@talk.zubbapp.example"), QStringLiteral("to anna"));
        EventStorage::MessageEvent toBob =
            message(QStringLiteral("bob@talk.zubbapp.example"), QStringLiteral("to bob"));
        toBob.setId(toAnna.id());
        talk::Outbox outbox;
        outbox.open(path);
        outbox.put(toAnna, true);
        outbox.put(toBob, true);

        talk::Outbox reopened;
        reopened.open(path);
        QCOMPARE(reopened.events().size(), 2);
        QCOMPARE(EventStorage::MessageEvent(reopened.event(toBob.conversationId(), toBob.id())).body(),
                 QStringLiteral("to bob"));
        QVERIFY(reopened.take(toAnna.conversationId(), toAnna.id()));
        QVERIFY(!reopened.event(toAnna.conversationId(), toAnna.id()).isValid());
        QCOMPARE(EventStorage::MessageEvent(reopened.event(toBob.conversationId(), toBob.id())).body(),
                 QStringLiteral("to bob"));
    }

private:
    std::unique_ptr<QTemporaryDir> m_dir;
};

NUVV_TEST_GUILESS_MAIN(TestKeptChangesFile)

#include "tst_keptchangesfile.moc"
