#include "testmain.h"
#include "util/streamcipherencryption.h"

#include <QTemporaryDir>

using Cipher = StreamCipherEncryption;

// A machine whose OpenSSL lacks the legacy provider: the failure must be loud, and the
// ciphers that need it must fail instead of producing empty or clear output.
class TestCipherWithoutLegacy : public QObject
{
    Q_OBJECT

    QTemporaryDir m_noModules;

private slots:
    void initTestCase()
    {
        // OpenSSL looks for provider modules only here, so "legacy" is not found.
        qputenv("OPENSSL_MODULES", QFile::encodeName(m_noModules.path()));
    }

    // As the program starts: the providers load on their own thread, and the verdict
    // waits for them.
    void selfTestFailsLoudly()
    {
        QTest::ignoreMessage(QtWarningMsg,
                             "OpenSSL legacy provider could not be loaded: Blowfish, DES and RC4 will not work");
        QTest::ignoreMessage(QtCriticalMsg,
                             "Cipher self-test failed: Blowfish-CBC does not work, stored data cannot be encrypted");
        Cipher::prepareInBackground();
        QVERIFY(!Cipher::selfTest());
    }

    void legacyCiphersFail_data()
    {
        QTest::addColumn<int>("type");
        QTest::newRow("BlowfishCbc") << int(Cipher::BlowfishCbc);
        QTest::newRow("DesCbc") << int(Cipher::DesCbc);
        QTest::newRow("Rc4") << int(Cipher::Rc4);
    }

    void legacyCiphersFail()
    {
        QFETCH(int, type);
        bool ok = true;
        QCOMPARE(Cipher(Cipher::Encrypt, Cipher::Type(type)).encrypt("record", &ok), QByteArray());
        QVERIFY(!ok);
        QByteArray out("untouched");
        QVERIFY(!Cipher(Cipher::Encrypt, Cipher::Type(type)).encryptUpdate("record", &out));
    }

    // Log files still work.
    void aesStillWorks()
    {
        bool ok = false;
        const QByteArray ciphertext = Cipher(Cipher::Encrypt, Cipher::Aes128Cbc).encrypt("log line", &ok);
        QVERIFY(ok);
        QCOMPARE(Cipher(Cipher::Decrypt, Cipher::Aes128Cbc).decrypt(ciphertext), QByteArray("log line"));
    }
};

NUVV_TEST_GUILESS_MAIN(TestCipherWithoutLegacy)
#include "tst_cipherwithoutlegacy.moc"
