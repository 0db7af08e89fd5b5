/*
 * Checks the Avatar record and the picture files it stores. The first tests take name, etag and
 * path through JSON and the binary form; the others hand image bytes to Avatar::saveImage() and
 * look at the returned path and at the folder. A save that is refused or fails returns an empty
 * path and must leave existing files as they were. init() makes a folder of its own for each test
 * function and data row, so listings show only what that test wrote.
 */
#include "testmain.h"

#include "backend/avatar.h"
#include "talk/jid.h"

#include <QBuffer>
#include <QDir>
#include <QFile>
#include <QImage>
#include <QImageReader>
#include <QTemporaryDir>

using Backend::Avatar;

namespace {

// Both values go into one arg() call, so a percent sign in the name is not taken for a place
// marker. An empty name gives "@" and the domain.
QString jid(const QString& name)
{
    return QStringLiteral("%1@%2").arg(name, talk::chatServiceDomain());
}

// The default size is not square, so swapped sides would show.
QByteArray pngBytes(const QColor& color, const QSize& size = QSize(8, 6))
{
    QImage image(size, QImage::Format_RGB32);
    image.fill(color);
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "png");
    return bytes;
}

// An unreadable file and an empty one look the same to the caller, so tests that compare contents
// need known, non-empty bytes.
QByteArray readAll(const QString& path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// The file is closed when the function returns, so the bytes are flushed before a test reads them
// back.
bool writeFile(const QString& path, const QByteArray& bytes)
{
    QFile file(path);
    return file.open(QIODevice::WriteOnly) && file.write(bytes) == bytes.size();
}

} // namespace

class TestAvatar : public QObject
{
    Q_OBJECT

private:
    // Lives as long as the test object and then deletes itself with all the test folders.
    QTemporaryDir m_root;
    QString m_folder;

private slots:
    void init()
    {
        // A fresh avatars folder inside a parent, so that escapes would be visible.
        m_folder = m_root.path() + QStringLiteral("/%1/avatars").arg(QTest::currentTestFunction());
        // Row tags contain spaces and may repeat in other tests, so a number made from the tag
        // keeps the folder name plain.
        if (QTest::currentDataTag())
            m_folder += QString::number(qHash(QString::fromUtf8(QTest::currentDataTag())));
        QVERIFY(QDir().mkpath(m_folder));
    }

    void userNameIsJidInMemoryAndBareInJson_data()
    {
        QTest::addColumn<QString>("jsonName");
        QTest::addColumn<QString>("expected");
        QTest::newRow("bare") << "anna" << jid("anna");
        // The resource after the slash is dropped, but the host given in the JSON is kept and not
        // replaced by the chat domain.
        QTest::newRow("jid with resource") << "anna@host.example/phone" << "anna@host.example";
        // A null name makes the test leave the key out, unlike an empty string, which would be
        // written.
        QTest::newRow("missing") << QString() << jid(QString());
    }
    void userNameIsJidInMemoryAndBareInJson()
    {
        QFETCH(QString, jsonName);
        QFETCH(QString, expected);
        QJsonObject json{{"etag", "e1"}};
        if (!jsonName.isNull())
            json.insert("userName", jsonName);
        Avatar avatar;
        avatar.fromJson(json);
        QCOMPARE(avatar.userName(), expected);
        QCOMPARE(avatar.etag(), QStringLiteral("e1"));
        QCOMPARE(avatar.toJson(),
                 (QJsonObject{{"userName", talk::jidNode(expected)}, {"etag", "e1"}, {"path", ""}}));
    }

    void constructedNameWrittenBare()
    {
        QCOMPARE(Avatar(QStringLiteral("anna")).toJson().value("userName").toString(), QStringLiteral("anna"));
        QCOMPARE(Avatar(jid("anna")).toJson().value("userName").toString(), QStringLiteral("anna"));
        // The name is cut down only when written; in memory it stays as it was given.
        QCOMPARE(Avatar(jid("anna")).userName(), jid("anna"));
        QCOMPARE(Avatar().type(), 43);
    }

    void storedFormRoundTrip()
    {
        Avatar avatar(jid("anna"));
        // The quotes belong to the etag and have to survive storage.
        avatar.setEtag(QStringLiteral("\"7f\""));
        avatar.setPath(QStringLiteral("/tmp/anna.jpg"));
        Avatar stored;
        stored.fromBinaryData(avatar.toBinaryData());
        QCOMPARE(stored.userName(), avatar.userName());
        QCOMPARE(stored.etag(), avatar.etag());
        QCOMPARE(stored.path(), avatar.path());
    }

    void saveImageWritesJpeg()
    {
        // PNG bytes go in and a JPEG comes out: the picture is encoded anew, not copied.
        const QString path = Avatar::saveImage(QStringLiteral("anna"), m_folder, pngBytes(Qt::red));
        QCOMPARE(path, QDir(m_folder).absoluteFilePath("anna.jpg"));
        QImageReader reader(path);
        QCOMPARE(reader.format(), QByteArray("jpeg"));
        const QImage image = reader.read();
        QCOMPARE(image.size(), QSize(8, 6));
        // JPEG is lossy, so the colour is checked by limits and not for an exact red.
        QVERIFY(qRed(image.pixel(4, 3)) > 200 && qGreen(image.pixel(4, 3)) < 60);
        // Also shows that no helper file is left beside the picture.
        QCOMPARE(QDir(m_folder).entryList(QDir::Files), QStringList{"anna.jpg"});
    }

    // Drawn from its file on the window's thread: a large picture is kept at the largest
    // size an avatar shows, its shape kept.
    void largeImageIsStoredAtTheAvatarBound()
    {
        const QString path = Avatar::saveImage(QStringLiteral("anna"), m_folder, pngBytes(Qt::red, QSize(3000, 2000)));
        QVERIFY(!path.isEmpty());
        // 682 is two thirds of maxStoredSide in whole pixels, as 2000 is of 3000.
        QCOMPARE(QImageReader(path).size(), QSize(Avatar::maxStoredSide, 682));
    }

    void saveImageReplacesOlderPicture()
    {
        const QString first = Avatar::saveImage(QStringLiteral("anna"), m_folder, pngBytes(Qt::red));
        // A different size and colour, so a kept old file would be noticed although the path is
        // the same.
        const QString second = Avatar::saveImage(QStringLiteral("anna"), m_folder, pngBytes(Qt::blue, QSize(5, 5)));
        QCOMPARE(second, first);
        QCOMPARE(QImage(second).size(), QSize(5, 5));
        QCOMPARE(QDir(m_folder).entryList(QDir::Files), QStringList{"anna.jpg"});
    }

    void ordinaryNamesAccepted_data()
    {
        QTest::addColumn<QString>("name");
        QTest::newRow("dotted") << "anna.berg";
        QTest::newRow("non-latin") << QStringLiteral("Åsa_ÿ-3");
        QTest::newRow("space") << "anna berg";
    }
    void ordinaryNamesAccepted()
    {
        QFETCH(QString, name);
        const QString path = Avatar::saveImage(name, m_folder, pngBytes(Qt::green));
        QCOMPARE(path, QDir(m_folder).absoluteFilePath(name + ".jpg"));
        QVERIFY(!QImage(path).isNull());
    }

    void unsafeNamesRefused_data()
    {
        QTest::addColumn<QString>("name");
        QTest::newRow("parent") << "../anna";
        QTest::newRow("dots only") << "..";
        // Harmless as a path step, yet refused: two dots in a row are enough, while the single dot
        // in "anna.berg" is accepted.
        QTest::newRow("dots inside") << "a..b";
        QTest::newRow("slash") << "sub/anna";
        QTest::newRow("absolute") << "/tmp/anna";
        QTest::newRow("backslash") << "..\\anna";
        QTest::newRow("newline") << "anna\n";
        QTest::newRow("escape") << QStringLiteral("an\x1bna");
        // A QString can hold a NUL, but system calls end a path there, so the name checked and the
        // name opened could differ.
        QTest::newRow("nul") << QString(QStringLiteral("anna") + QChar(0));
        QTest::newRow("delete") << QStringLiteral("anna\x7f");
        QTest::newRow("empty") << "";
    }
    void unsafeNamesRefused()
    {
        QFETCH(QString, name);
        // With this folder in place "sub/anna" could be written, so a refusal must come from the
        // name and not from a missing folder.
        QDir(m_folder).mkdir("sub");
        const QString parent = QFileInfo(m_folder).absolutePath();
        // Taken before the save, so that anything new beside the avatars folder shows up in the
        // comparison below.
        const QStringList parentBefore = QDir(parent).entryList(QDir::AllEntries | QDir::NoDotAndDotDot);

        QCOMPARE(Avatar::saveImage(name, m_folder, pngBytes(Qt::red)), QString());

        QCOMPARE(QDir(m_folder).entryList(QDir::Files), QStringList());
        QCOMPARE(QDir(m_folder + "/sub").entryList(QDir::Files), QStringList());
        QCOMPARE(QDir(parent).entryList(QDir::AllEntries | QDir::NoDotAndDotDot), parentBefore);
        // Where the absolute row would land if its name were used as a path by itself.
        QVERIFY(!QFile::exists("/tmp/anna.jpg"));
    }

    // Writing through a link would change or create a file outside the folder. One link has an
    // existing target, the other has none.
    void linkOutOfFolderRefused()
    {
        const QString outside = QFileInfo(m_folder).absolutePath() + "/outside.jpg";
        QVERIFY(writeFile(outside, "keep me"));
        QVERIFY(QFile::link(outside, m_folder + "/anna.jpg"));
        // QFile::exists() follows links and reports false for this one, so a plain existence check
        // would not notice it.
        QVERIFY(QFile::link(m_folder + "/../nowhere.jpg", m_folder + "/bert.jpg"));

        QCOMPARE(Avatar::saveImage(QStringLiteral("anna"), m_folder, pngBytes(Qt::red)), QString());
        QCOMPARE(Avatar::saveImage(QStringLiteral("bert"), m_folder, pngBytes(Qt::red)), QString());
        QCOMPARE(readAll(outside), QByteArray("keep me"));
        QVERIFY(!QFile::exists(QFileInfo(m_folder).absolutePath() + "/nowhere.jpg"));
    }

    void undecodableBytesKeepOldFile_data()
    {
        QTest::addColumn<QByteArray>("bytes");
        QTest::newRow("text") << QByteArray("<html>not found</html>");
        QTest::newRow("empty") << QByteArray();
        // Twenty bytes hold the PNG signature and only the beginning of the header, so the data
        // starts like a picture but cannot be decoded.
        QTest::newRow("truncated png") << pngBytes(Qt::red).left(20);
    }
    void undecodableBytesKeepOldFile()
    {
        QFETCH(QByteArray, bytes);
        const QString path = Avatar::saveImage(QStringLiteral("anna"), m_folder, pngBytes(Qt::red));
        const QByteArray before = readAll(path);
        // Without this, two failed reads would compare equal below.
        QVERIFY(!before.isEmpty());

        QCOMPARE(Avatar::saveImage(QStringLiteral("anna"), m_folder, bytes), QString());
        QCOMPARE(readAll(path), before);
        // With no older file to keep, a failed save must not leave an empty one.
        QCOMPARE(Avatar::saveImage(QStringLiteral("bert"), m_folder, bytes), QString());
        QVERIFY(!QFile::exists(m_folder + "/bert.jpg"));
    }

    void missingFolderWritesNothing()
    {
        const QString missing = m_folder + "/missing";
        QCOMPARE(Avatar::saveImage(QStringLiteral("anna"), missing, pngBytes(Qt::red)), QString());
        // The folder is the caller's to create; saving does not make it.
        QVERIFY(!QFileInfo::exists(missing));
        QCOMPARE(Avatar::saveImage(QStringLiteral("anna"), QString(), pngBytes(Qt::red)), QString());
        // An empty folder joined with the name would give a relative path, so the picture would
        // land in the working directory.
        QVERIFY(!QFile::exists("anna.jpg"));
    }

    void folderThatIsAFile()
    {
        const QString notAFolder = m_folder + "/plain";
        QVERIFY(writeFile(notAFolder, "x"));
        QCOMPARE(Avatar::saveImage(QStringLiteral("anna"), notAFolder, pngBytes(Qt::red)), QString());
        QCOMPARE(readAll(notAFolder), QByteArray("x"));
    }
};

// QImage and the image readers work without a GUI application; a test using QPixmap would need the
// other main.
NUVV_TEST_GUILESS_MAIN(TestAvatar)
#include "tst_avatar.moc"
