/*
 * Compares StreamCipherEncryption with the openssl command and then tests its own promises:
 * padding, the fixed IV, streaming by update and final, refusal of wrong calls, and recovery after
 * damaged input. A cipher object has one mode, encrypt or decrypt, and is meant to be reused, so
 * many tests send several messages through the same object to show that nothing carries over from
 * one to the next. Expected values come from the reference command, from fixed sizes or from a
 * second, fresh object.
 */
#include "opensslcommand.h"
#include "testmain.h"
#include "util/programcipherkey.h"
#include "util/streamcipherencryption.h"

using NuvvTest::OpenSslCommand;
using Cipher = StreamCipherEncryption;

namespace {

// Files and records already written depend on these two values.
const QByteArray kKeyHex = QByteArrayLiteral("ff9939aea5abb19660cc3d78934cc2d3");
// Sixteen bytes as hex. Ciphers with an 8-byte IV use only the first half.
const QByteArray kIvHex = QByteArrayLiteral("6c046f232ab8113dc10a43164f45f459");

// Returns the alphabet repeated up to `size` bytes, so text(28) ends in "zab". The same size gives
// the same bytes each time, which lets tests call it again for the expected value instead of
// keeping a copy.
QByteArray text(int size)
{
    QByteArray bytes;
    for (int i = 0; i < size; ++i)
        bytes += char('a' + i % 26);
    return bytes;
}

} // namespace

class TestStreamCipherEncryption : public QObject
{
    Q_OBJECT

private slots:
    void defaultKeyIsTheBuiltInOne()
    {
        // The other tests pass this key to the openssl command while the cipher uses its default,
        // so a changed default would also break the comparisons below.
        QCOMPARE(programCipherKey().toHex(), kKeyHex);
    }

    void matchesOpenSslCommand_data()
    {
        // The type is carried as a plain int, which also lets the last two rows hold numbers that
        // are no declared cipher.
        QTest::addColumn<int>("type");
        QTest::addColumn<QString>("name");
        QTest::addColumn<int>("keyBytes");
        QTest::addColumn<int>("ivBytes");
        QTest::newRow("BlowfishCbc") << int(Cipher::BlowfishCbc) << "bf-cbc" << 16 << 8;
        QTest::newRow("BlowfishEcb") << int(Cipher::BlowfishEcb) << "bf-ecb" << 16 << 0;
        QTest::newRow("Aes128Cbc") << int(Cipher::Aes128Cbc) << "aes-128-cbc" << 16 << 16;
        QTest::newRow("Aes128Ecb") << int(Cipher::Aes128Ecb) << "aes-128-ecb" << 16 << 0;
        QTest::newRow("Aes192Cbc") << int(Cipher::Aes192Cbc) << "aes-192-cbc" << 24 << 16;
        QTest::newRow("Aes192Ecb") << int(Cipher::Aes192Ecb) << "aes-192-ecb" << 24 << 0;
        QTest::newRow("Aes256Cbc") << int(Cipher::Aes256Cbc) << "aes-256-cbc" << 32 << 16;
        QTest::newRow("Aes256Ecb") << int(Cipher::Aes256Ecb) << "aes-256-ecb" << 32 << 0;
        QTest::newRow("DesCbc") << int(Cipher::DesCbc) << "des-cbc" << 8 << 8;
        QTest::newRow("DesEcb") << int(Cipher::DesEcb) << "des-ecb" << 8 << 0;
        QTest::newRow("DesEde") << int(Cipher::DesEde) << "des-ede" << 16 << 0;
        QTest::newRow("Rc4") << int(Cipher::Rc4) << "rc4" << 16 << 0;
        // An unknown type has to fall back to Blowfish in CBC mode, so these rows expect the same
        // output as the first one.
        QTest::newRow("42 is BlowfishCbc") << 42 << "bf-cbc" << 16 << 8;
        QTest::newRow("-1 is BlowfishCbc") << -1 << "bf-cbc" << 16 << 8;
    }

    // One message of each size, against the reference command, both ways; the longer
    // keys repeat the program key.
    void matchesOpenSslCommand()
    {
        QFETCH(int, type);
        QFETCH(QString, name);
        QFETCH(int, keyBytes);
        QFETCH(int, ivBytes);
        // Two hex digits make one byte. A 24-byte key takes 48 digits, the whole program key and
        // its first half again; an 8-byte key takes just the first 16 digits.
        const QByteArray keyHex = (kKeyHex + kKeyHex).left(2 * keyBytes);
        const QByteArray ivHex = kIvHex.left(2 * ivBytes);
        Cipher encryptor(Cipher::Encrypt, Cipher::Type(type));
        Cipher decryptor(Cipher::Decrypt, Cipher::Type(type));
        // The sizes cover an empty message, a partial block, exact blocks of 8 and 16 bytes, where
        // padding adds a whole further block, and a longer message. Both objects live through all
        // of them, so each size also checks that the previous message left no state behind.
        for (int size : {0, 5, 8, 16, 100}) {
            const QByteArray plaintext = text(size);
            const QByteArray expected = OpenSslCommand::enc(name, keyHex, ivHex, plaintext);
            bool ok = false;
            const QByteArray ciphertext = encryptor.encrypt(plaintext, &ok);
            QVERIFY(ok);
            // Compared as hex so that a failure prints readable bytes.
            QCOMPARE(ciphertext.toHex(), expected.toHex());
            QCOMPARE(decryptor.decrypt(ciphertext, &ok), plaintext);
            QVERIFY(ok);
        }
    }

    void messageSizes_data()
    {
        QTest::addColumn<int>("type");
        QTest::addColumn<int>("plaintextSize");
        QTest::addColumn<int>("ciphertextSize");
        // Padding adds between one byte and a full block, so even an empty message grows to 8
        // bytes. Likewise 140 bytes are 17 blocks and 4 bytes over, which pads to 144.
        QTest::newRow("Blowfish empty") << int(Cipher::BlowfishCbc) << 0 << 8;
        QTest::newRow("AES empty") << int(Cipher::Aes128Cbc) << 0 << 16;
        QTest::newRow("AES one block") << int(Cipher::Aes128Cbc) << 16 << 32;
        QTest::newRow("AES 17") << int(Cipher::Aes128Cbc) << 17 << 32;
        QTest::newRow("Blowfish 140") << int(Cipher::BlowfishCbc) << 140 << 144;
        QTest::newRow("RC4 has no padding") << int(Cipher::Rc4) << 17 << 17;
    }

    void messageSizes()
    {
        QFETCH(int, type);
        QFETCH(int, plaintextSize);
        QFETCH(int, ciphertextSize);
        QCOMPARE(Cipher(Cipher::Encrypt, Cipher::Type(type)).encrypt(text(plaintextSize)).size(), ciphertextSize);
    }

    // In CBC each block depends on the one before it, and the first on the IV. If the IV were not
    // restored, the second encryption would continue from the last block of the first and give
    // different bytes.
    void everyMessageStartsFromTheFixedIv()
    {
        Cipher encryptor(Cipher::Encrypt, Cipher::BlowfishCbc);
        const QByteArray first = encryptor.encrypt("same record");
        QCOMPARE(encryptor.encrypt("same record"), first);

        // Also after a stream that was ended with a final.
        QByteArray out;
        QVERIFY(encryptor.encryptUpdate("something else", &out));
        QVERIFY(encryptor.encryptFinal(&out));
        QCOMPARE(encryptor.encrypt("same record"), first);
    }

    // Updates hand out whole blocks only; the stream equals the one-message form.
    void updatesInUnevenChunks()
    {
        const QByteArray plaintext = text(150);
        Cipher encryptor(Cipher::Encrypt, Cipher::Aes128Cbc);
        QByteArray stream;
        int fed = 0;
        // The chunks add up to the 150 bytes of the plaintext. The 0 checks that an empty update
        // succeeds and hands out nothing.
        for (int chunk : {1, 7, 3, 16, 40, 0, 33, 50}) {
            // Filled beforehand to show that an update replaces the output and does not append to
            // it.
            QByteArray out("stale output that must be replaced");
            QVERIFY(encryptor.encryptUpdate(plaintext.mid(fed, chunk), &out));
            // Bytes fed but not yet handed out. Before the chunk of 40, 27 bytes were fed and 16
            // came out, so 11 are held; 11 + 40 = 51 then gives three blocks, 48 bytes.
            const int heldBefore = fed - stream.size();
            fed += chunk;
            QCOMPARE(out.size(), 16 * ((heldBefore + chunk) / 16));
            stream += out;
        }
        QByteArray last;
        QVERIFY(encryptor.encryptFinal(&last));
        // After 150 bytes 144 have come out; the remaining 6 are padded with 10 more to one block.
        QCOMPARE(last.size(), 16);
        stream += last;
        QCOMPARE(stream, Cipher(Cipher::Encrypt, Cipher::Aes128Cbc).encrypt(plaintext));

        // Decryption holds back the last complete block for the padding check.
        Cipher decryptor(Cipher::Decrypt, Cipher::Aes128Cbc);
        QByteArray body;
        QVERIFY(decryptor.decryptUpdate(stream, &body));
        // The stream is 160 bytes, so the update returns 144 and the final has to deliver the last
        // 6 without their padding.
        QCOMPARE(body, plaintext.left(stream.size() - 16));
        QByteArray tail;
        QVERIFY(decryptor.decryptFinal(&tail));
        QCOMPARE(body + tail, plaintext);
    }

    void wrongModeOrNoOutputIsRefused_data()
    {
        // Each row breaks one rule only: either the mode is wrong and an output is given, or the
        // mode is right and the output is null.
        QTest::addColumn<int>("mode");
        QTest::addColumn<QString>("call");
        QTest::addColumn<bool>("withOutput");
        QTest::newRow("encryptUpdate on decryptor") << int(Cipher::Decrypt) << "encryptUpdate" << true;
        QTest::newRow("encryptFinal on decryptor") << int(Cipher::Decrypt) << "encryptFinal" << true;
        QTest::newRow("decryptUpdate on encryptor") << int(Cipher::Encrypt) << "decryptUpdate" << true;
        QTest::newRow("decryptFinal on encryptor") << int(Cipher::Encrypt) << "decryptFinal" << true;
        QTest::newRow("encryptUpdate without output") << int(Cipher::Encrypt) << "encryptUpdate" << false;
        QTest::newRow("encryptFinal without output") << int(Cipher::Encrypt) << "encryptFinal" << false;
        QTest::newRow("decryptUpdate without output") << int(Cipher::Decrypt) << "decryptUpdate" << false;
        QTest::newRow("decryptFinal without output") << int(Cipher::Decrypt) << "decryptFinal" << false;
    }

    void wrongModeOrNoOutputIsRefused()
    {
        QFETCH(int, mode);
        QFETCH(QString, call);
        QFETCH(bool, withOutput);
        Cipher cipher(Cipher::Mode(mode), Cipher::BlowfishCbc);
        const QByteArray untouched("untouched");
        QByteArray output = untouched;
        QByteArray* out = withOutput ? &output : nullptr;
        const QByteArray input = text(40);
        bool result = true;
        if (call == QLatin1String("encryptUpdate"))
            result = cipher.encryptUpdate(input, out);
        else if (call == QLatin1String("encryptFinal"))
            result = cipher.encryptFinal(out);
        else if (call == QLatin1String("decryptUpdate"))
            result = cipher.decryptUpdate(input, out);
        else
            result = cipher.decryptFinal(out);
        QVERIFY(!result);
        // This tells something for the wrong-mode rows; with a null output the buffer was never
        // passed in.
        QCOMPARE(output, untouched);

        // The refused call left the object usable in its own mode.
        const QByteArray message = Cipher(Cipher::Encrypt, Cipher::BlowfishCbc).encrypt(input);
        // Only the direction that fits the object's mode can show that it still works.
        if (mode == Cipher::Encrypt)
            QCOMPARE(cipher.encrypt(input), message);
        else
            QCOMPARE(cipher.decrypt(message), input);
    }

    void wholeMessageInWrongMode()
    {
        // Starts as true so that the refusal has to write false itself.
        bool ok = true;
        QVERIFY(Cipher(Cipher::Decrypt, Cipher::Aes128Cbc).encrypt("abc", &ok).isEmpty());
        QVERIFY(!ok);
        ok = true;
        // Sixteen bytes are a whole AES block, so the length gives no reason to refuse and only
        // the mode does.
        QVERIFY(Cipher(Cipher::Encrypt, Cipher::Aes128Cbc).decrypt(text(16), &ok).isEmpty());
        QVERIFY(!ok);
    }

    void decryptingAnEmptyMessageFails()
    {
        // Even an empty plaintext encrypts to one block of padding, so an empty ciphertext cannot
        // be valid. Qt Test also fails the test if the announced warning does not appear.
        QTest::ignoreMessage(QtWarningMsg, "Decrypt final error");
        bool ok = true;
        QVERIFY(Cipher(Cipher::Decrypt, Cipher::BlowfishCbc).decrypt(QByteArray(), &ok).isEmpty());
        QVERIFY(!ok);
    }

    // The storage reuses one decryptor for every record: a damaged record must not
    // spoil the next one.
    void damagedMessageDoesNotSpoilTheNext_data()
    {
        QTest::addColumn<QByteArray>("damaged");
        const QByteArray good = Cipher(Cipher::Encrypt, Cipher::BlowfishCbc).encrypt(text(20));
        QByteArray wrongPadding = good;
        // The 20 bytes of text pad to 24. Changing the last ciphertext byte garbles the whole last
        // block on decryption, padding included.
        wrongPadding[wrongPadding.size() - 1] = char(wrongPadding.at(wrongPadding.size() - 1) ^ 0x55);
        QTest::newRow("padding broken") << wrongPadding;
        // Leaves 21 bytes, which is not a multiple of the 8-byte block.
        QTest::newRow("not a whole block") << good.left(good.size() - 3);
        // DES has 8-byte blocks too, so the length is right and only the content fails to decrypt.
        QTest::newRow("other key") << Cipher(Cipher::Encrypt, Cipher::DesCbc).encrypt(text(20));
    }

    void damagedMessageDoesNotSpoilTheNext()
    {
        QFETCH(QByteArray, damaged);
        Cipher decryptor(Cipher::Decrypt, Cipher::BlowfishCbc);
        QTest::ignoreMessage(QtWarningMsg, "Decrypt final error");
        bool ok = true;
        QVERIFY(decryptor.decrypt(damaged, &ok).isEmpty());
        QVERIFY(!ok);

        const QByteArray record = text(30);
        // The same decryptor has to read an intact record straight after the failure, which needs
        // its state reset on the error path as well.
        QCOMPARE(decryptor.decrypt(Cipher(Cipher::Encrypt, Cipher::BlowfishCbc).encrypt(record), &ok), record);
        QVERIFY(ok);
    }

    // One buffer serves message after message: a short one after a long one is not
    // padded with what the long one left, a failure leaves it empty, and a decryptor in
    // the other mode leaves it alone.
    void decryptIntoAReusedBuffer()
    {
        Cipher encryptor(Cipher::Encrypt, Cipher::BlowfishCbc);
        Cipher decryptor(Cipher::Decrypt, Cipher::BlowfishCbc);
        QByteArray buffer;
        // The drop from 500 to 7 would show leftover bytes, 0 has to empty the buffer, and 300
        // makes it grow again.
        for (const int size : {500, 7, 8, 0, 300}) {
            QVERIFY(decryptor.decryptInto(encryptor.encrypt(text(size)), &buffer));
            QCOMPARE(buffer, text(size));
        }
        QTest::ignoreMessage(QtWarningMsg, "Decrypt final error");
        // Thirteen bytes are no whole number of blocks. The buffer still holds the 300 bytes of
        // the last round, so finding it empty proves that the failure cleared it.
        QVERIFY(!decryptor.decryptInto(text(13), &buffer));
        QVERIFY(buffer.isEmpty());
        QVERIFY(decryptor.decryptInto(encryptor.encrypt(text(40)), &buffer));
        QCOMPARE(buffer, text(40));

        QByteArray untouched = text(5);
        QVERIFY(!encryptor.decryptInto(encryptor.encrypt(text(16)), &untouched));
        QCOMPARE(untouched, text(5));
        QVERIFY(!decryptor.decryptInto(text(16), nullptr));
    }

    void selfTestPasses()
    {
        QVERIFY(Cipher::selfTest());
    }

    // The preparation is waited for once; a later self-test, or a second start of the
    // preparation, finds nothing left over.
    void selfTestAfterPreparationPasses()
    {
        Cipher::prepareInBackground();
        // The second call may arrive while the first preparation is still running.
        Cipher::prepareInBackground();
        QVERIFY(Cipher::selfTest());
        QVERIFY(Cipher::selfTest());
        Cipher::prepareInBackground();
        QVERIFY(Cipher::selfTest());
    }
};

NUVV_TEST_GUILESS_MAIN(TestStreamCipherEncryption)
#include "tst_streamcipherencryption.moc"
