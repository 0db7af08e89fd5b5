/*
 * Runs one URL at a time through ServiceMedia::isServiceMedia and compares the answer with the one
 * the row expects. The rows fall into two groups: with no origin the built-in media hosts apply,
 * and with an origin in ZUBB_SERVICE_URL that origin takes their place. The variable belongs to
 * the whole process, so it has to be removed again between rows.
 */
#include "testmain.h"
#include "util/servicemedia.h"

#include <QUrl>

// Media a peer's item names is fetched from the service's media hosts alone, with the
// scheme and port they serve on; the development service stands for them all.
class TestServiceMedia : public QObject
{
    Q_OBJECT

private slots:
    // Qt Test calls this after each row. The test sets the variable but never clears it, so
    // without this a row with no origin would run against the previous row's service.
    void cleanup() { qunsetenv("ZUBB_SERVICE_URL"); }

    void isServiceMedia_data()
    {
        QTest::addColumn<QString>("origin");
        QTest::addColumn<QString>("url");
        QTest::addColumn<bool>("media");
        const QString none;
        const QString local = QStringLiteral("http://127.0.0.1:47000");
        QTest::newRow("gif media") << none << "https://media.gifs.example/abc/giphy.gif" << true;
        QTest::newRow("cloud storage") << none << "https://storage.zubbapp.example/storage/conv%2Fx.jpg" << true;
        // QUrl lowercases the host while parsing, so capitals make no difference.
        QTest::newRow("host in capitals") << none << "https://MEDIA.gifs.example/a.gif" << true;
        QTest::newRow("explicit default port") << none << "https://media.gifs.example:443/a.gif" << true;
        QTest::newRow("plain http") << none << "http://media.gifs.example/a.gif" << false;
        QTest::newRow("other port") << none << "https://media.gifs.example:8443/a.gif" << false;
        QTest::newRow("subdomain") << none << "https://evil.media.gifs.example/a.gif" << false;
        QTest::newRow("suffix") << none << "https://media.gifs.example.evil.test/a.gif" << false;
        // Everything before the @ is user info; the host of this URL is 10.0.0.1.
        QTest::newRow("user info naming the host") << none << "https://media.gifs.example@10.0.0.1/a.gif" << false;
        QTest::newRow("service api host") << none << "https://api.zubbapp.example/v3/x" << false;
        QTest::newRow("local network") << none << "http://192.168.1.1/admin" << false;
        QTest::newRow("loopback") << none << "http://127.0.0.1:47123/seen" << false;
        QTest::newRow("file") << none << "file:///etc/hostname" << false;
        QTest::newRow("no host") << none << "https:///a.gif" << false;
        QTest::newRow("empty") << none << "" << false;
        QTest::newRow("development service") << local << "http://127.0.0.1:47000/gif-media/x/original.gif" << true;
        // Scheme and host match the origin; only the port differs, 47123 against 47000.
        QTest::newRow("another port of the loopback") << local << "http://127.0.0.1:47123/seen" << false;
        QTest::newRow("https on the development port") << local << "https://127.0.0.1:47000/a.gif" << false;
        QTest::newRow("real media host while developing") << local << "https://media.gifs.example/a.gif" << false;
    }
    void isServiceMedia()
    {
        QFETCH(QString, origin);
        QFETCH(QString, url);
        QFETCH(bool, media);
        // A null origin counts as empty and leaves the variable unset.
        if (!origin.isEmpty())
            qputenv("ZUBB_SERVICE_URL", origin.toUtf8());
        QCOMPARE(ServiceMedia::isServiceMedia(QUrl(url)), media);
    }
};

NUVV_TEST_MAIN(TestServiceMedia)
#include "tst_servicemedia.moc"
