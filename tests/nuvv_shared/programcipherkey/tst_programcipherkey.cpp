/*
 * Checks how the key in ZUBB_CIPHER_KEY is parsed, kept out of the log and handed to the ciphers.
 * DevConfig::cipherKey() follows the variable on every call, so the table can try one value after
 * another. programCipherKey() keeps its first answer for the rest of the process, so it is called
 * only in the last test, after that test has set the variable.
 */
#include "logcapture.h"
#include "opensslcommand.h"
#include "testmain.h"
#include "util/devconfig.h"
#include "util/programcipherkey.h"
#include "util/streamcipherencryption.h"

namespace {

// 32 digits make the 16 bytes of an AES-128 key. They are in lower case because toHex() writes
// lower case and the tests compare with its result.
const QByteArray kSiteKeyHex = QByteArrayLiteral("00112233445566778899aabbccddeeff");

} // namespace

// The program key is taken once per process, so this suite sets ZUBB_CIPHER_KEY before
// anything uses a cipher.
class TestProgramCipherKey : public QObject
{
    Q_OBJECT

private slots:
    void setting_data()
    {
        QTest::addColumn<QByteArray>("value");
        QTest::addColumn<QByteArray>("keyHex");
        QTest::addColumn<bool>("rejected");
        // An empty value counts as no setting: no key, but no complaint either.
        QTest::newRow("unset") << QByteArray() << QByteArray() << false;
        QTest::newRow("lower case") << kSiteKeyHex << kSiteKeyHex << false;
        QTest::newRow("upper case, spaces around") << QByteArray("  00112233445566778899AABBCCDDEEFF ") << kSiteKeyHex
                                                   << false;
        QTest::newRow("too short") << QByteArray("00112233") << QByteArray() << true;
        QTest::newRow("too long") << kSiteKeyHex + "00" << QByteArray() << true;
        // The length is right at 32 characters, so only the "zz" at the end can cause the refusal.
        QTest::newRow("not hexadecimal") << QByteArray("0011223344556677889900aabbccddzz") << QByteArray() << true;
    }

    void setting()
    {
        QFETCH(QByteArray, value);
        QFETCH(QByteArray, keyHex);
        QFETCH(bool, rejected);
        qputenv("ZUBB_CIPHER_KEY", value);
        // Has to exist before cipherKey() is called, or the message about a rejected value would
        // be missed.
        NuvvTest::LogCapture log;
        QCOMPARE(DevConfig::cipherKey().toHex(), keyHex);
        const QString messages = log.messages().join(QLatin1Char('\n'));
        QCOMPARE(messages.contains(QLatin1String("critical: Ignoring ZUBB_CIPHER_KEY")), rejected);
        // The value is a secret: never in the log.
        QVERIFY(value.isEmpty() || !messages.contains(QString::fromLatin1(value.trimmed()), Qt::CaseInsensitive));
    }

    void activeOverridesHideTheKey()
    {
        qputenv("ZUBB_CIPHER_KEY", kSiteKeyHex);
        NuvvTest::LogCapture log;
        DevConfig::logActiveOverrides();
        QCOMPARE(log.messages().size(), 1);
        QVERIFY2(log.messages().constFirst().contains(QLatin1String("ZUBB_CIPHER_KEY=(hidden)")),
                 qPrintable(log.messages().constFirst()));
        QVERIFY(!log.messages().constFirst().contains(QString::fromLatin1(kSiteKeyHex)));
    }

    void siteKeyReachesTheCiphers()
    {
        qputenv("ZUBB_CIPHER_KEY", kSiteKeyHex);
        // This first call fixes the key for the process; an earlier call under another value would
        // make the test fail.
        QCOMPARE(programCipherKey().toHex(), kSiteKeyHex);
        const QByteArray plaintext("written with the site's own key");
        const QByteArray ciphertext =
            StreamCipherEncryption(StreamCipherEncryption::Encrypt, StreamCipherEncryption::Aes128Cbc).encrypt(plaintext);
        // The openssl command decrypts with the key given here, independently of the program's own
        // cipher code. Getting the plaintext back shows that the class really used the site's key.
        QCOMPARE(NuvvTest::OpenSslCommand::enc(QStringLiteral("aes-128-cbc"), kSiteKeyHex,
                                               "6c046f232ab8113dc10a43164f45f459", ciphertext, true),
                 plaintext);

        // Taken once: a later change does not switch keys under open files.
        qputenv("ZUBB_CIPHER_KEY", "ffeeddccbbaa99887766554433221100");
        QCOMPARE(programCipherKey().toHex(), kSiteKeyHex);
    }
};

NUVV_TEST_GUILESS_MAIN(TestProgramCipherKey)
#include "tst_programcipherkey.moc"
