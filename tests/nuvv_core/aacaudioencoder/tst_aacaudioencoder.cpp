/*
 * Encodes generated tones to .m4a files in a temporary folder and lets the external programs
 * ffprobe and ffmpeg judge them. It also checks that the codec libraries are loaded only by the
 * first encoding and that a failed module lookup names what was missing. The test functions share
 * one process, so their order matters: the check for unloaded libraries has to run before anything
 * is encoded.
 */
#include "aacaudioencoder.h"
#include "testmain.h"

#include "util/moduleloader.h"
#include "util/picturecheck.h"

#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QtEndian>
#include <QtMath>

namespace {

// Mono 16-bit little-endian samples of a 440 Hz tone.
QByteArray tone(int samples, int sampleRate = 44100)
{
    // Two bytes per sample. The buffer can start uninitialized because the loop writes every byte.
    QByteArray pcm(samples * 2, Qt::Uninitialized);
    for (int i = 0; i < samples; ++i) {
        // The peak of 12000 stays well inside the 16-bit range. The product is a double from its
        // first factor on, so a large sample index can't overflow an int.
        const auto value = qint16(12000 * qSin(2 * M_PI * 440 * i / sampleRate));
        qToLittleEndian(value, pcm.data() + 2 * i);
    }
    return pcm;
}

// Returns the address of the caller's own encoder, so that encode() can be chained; ownership
// doesn't move. The sample rate matches the default of tone().
AACAudioEncoder* voiceEncoder(AACAudioEncoder& encoder, const QString& fileName)
{
    encoder.setSampleRate(44100);
    encoder.setBitRate(32000);
    encoder.setChannels(1);
    encoder.setFileName(fileName);
    return &encoder;
}

// What ffprobe tells of the file's first stream and its length; empty when it fails.
QJsonObject probe(const QString& path)
{
    QProcess ffprobe;
    ffprobe.start(QStringLiteral("ffprobe"),
                  {"-v", "error", "-show_entries", "stream=codec_name,profile,sample_rate,channels:format=duration",
                   "-of", "json", path});
    // A program that can't start also ends up here, since waitForFinished() then gives false.
    if (!ffprobe.waitForFinished(30000) || ffprobe.exitCode() != 0)
        return QJsonObject();
    const QJsonObject root = QJsonDocument::fromJson(ffprobe.readAllStandardOutput()).object();
    // ffprobe reports the duration under "format", apart from the streams, so it is copied into
    // the stream's object. It is a JSON text there, which is why the caller converts it from a
    // string.
    QJsonObject stream = root.value("streams").toArray().first().toObject();
    stream.insert("duration", root.value("format").toObject().value("duration"));
    return stream;
}

// FFmpeg's complaints while decoding the whole file; empty for a clean file.
QByteArray decodeErrors(const QString& path)
{
    QProcess ffmpeg;
    // The null output format decodes everything and throws the result away, so only error messages
    // remain.
    ffmpeg.start(QStringLiteral("ffmpeg"), {"-v", "error", "-i", path, "-f", "null", "-"});
    if (!ffmpeg.waitForFinished(30000))
        return "ffmpeg did not finish";
    const QByteArray errors = ffmpeg.readAllStandardError();
    // The exit code is put into the text because a failure without any message would otherwise
    // look like a clean file.
    return ffmpeg.exitCode() == 0 ? errors : "exit " + QByteArray::number(ffmpeg.exitCode()) + ": " + errors;
}

// Whether a library whose file name contains `name` is mapped into this process.
bool mapped(const QByteArray& name)
{
    // Relies on Linux's /proc. When it can't be opened, the answer is false.
    QFile maps(QStringLiteral("/proc/self/maps"));
    return maps.open(QIODevice::ReadOnly) && maps.readAll().contains(name);
}

} // namespace

class TestAACAudioEncoder : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void codecsLoadWithTheFirstEncoding();
    void moduleFailuresAreTold_data();
    void moduleFailuresAreTold();
    void toneBecomesAacLc();
    void shortRecordingStillDecodes();
    void emptyRecordingCreatesNoFile();
    void unwritableFolderFailsAndTheEncoderGoesOn();

private:
    QTemporaryDir m_dir;
};

void TestAACAudioEncoder::initTestCase()
{
    QVERIFY(m_dir.isValid());
    if (QStandardPaths::findExecutable("ffprobe").isEmpty() || QStandardPaths::findExecutable("ffmpeg").isEmpty())
        QFAIL("ffprobe and ffmpeg are needed (scripts/install-deps.sh installs them)");
}

// The codec libraries stay out of the process until it first encodes.
void TestAACAudioEncoder::codecsLoadWithTheFirstEncoding()
{
    // Qt Test runs the slots in the order they are declared, so this one must stay ahead of every
    // slot that encodes. Libraries that an earlier test had loaded would still be mapped.
    QVERIFY(!mapped("libnuvv_aacencoder"));
    QVERIFY(!mapped("libavcodec"));
    AACAudioEncoder encoder;
    QVERIFY(voiceEncoder(encoder, m_dir.filePath("first.m4a"))->encode(tone(4410)));
    QVERIFY(mapped("libnuvv_aacencoder"));
    QVERIFY(mapped("libavcodec"));
}

void TestAACAudioEncoder::moduleFailuresAreTold_data()
{
    QTest::addColumn<QString>("module");
    QTest::addColumn<QByteArray>("function");
    QTest::addColumn<QString>("told");
    // Looked up beside the shared library, which is a module too.
    QTest::newRow("no such module") << "nuvv_nosuchmodule" << QByteArray("nuvvEncodeAac") << "nuvv_nosuchmodule";
    // Here the module does exist, so the error has to name the function instead.
    QTest::newRow("no such function") << "nuvv_shared" << QByteArray("nuvvNoSuchFunction") << "nuvvNoSuchFunction";
}

void TestAACAudioEncoder::moduleFailuresAreTold()
{
    QFETCH(QString, module);
    QFETCH(QByteArray, function);
    QFETCH(QString, told);
    QString error;
    // The address of some function inside the shared library tells the loader beside which file to
    // look.
    const void* inSharedLibrary = reinterpret_cast<const void*>(&PictureCheck::isPlausibleFile);
    QVERIFY(!Util::ModuleLoader(module, inSharedLibrary).resolve(function.constData(), &error));
    QVERIFY2(error.contains(told), qPrintable(error));
}

void TestAACAudioEncoder::toneBecomesAacLc()
{
    const QString path = m_dir.filePath("VoiceMessage_tone.m4a");
    AACAudioEncoder encoder;
    QVERIFY(voiceEncoder(encoder, path)->encode(tone(3 * 44100)));

    const QJsonObject stream = probe(path);
    QCOMPARE(stream.value("codec_name").toString(), QStringLiteral("aac"));
    QCOMPARE(stream.value("profile").toString(), QStringLiteral("LC"));
    QCOMPARE(stream.value("sample_rate").toString(), QStringLiteral("44100"));
    QCOMPARE(stream.value("channels").toInt(), 1);
    const double duration = stream.value("duration").toString().toDouble();
    // AAC works in frames of 1024 samples, about 23 ms at 44100 Hz, so the length needn't be
    // exactly 3 seconds. The tolerance is roughly four frames.
    QVERIFY2(qAbs(duration - 3.0) <= 0.1, qPrintable(QString::number(duration)));
    QCOMPARE(decodeErrors(path), QByteArray());
}

void TestAACAudioEncoder::shortRecordingStillDecodes()
{
    const QString path = m_dir.filePath("short.m4a");
    AACAudioEncoder encoder;
    // 100 samples are less than a tenth of one AAC frame.
    QVERIFY(voiceEncoder(encoder, path)->encode(tone(100)));
    QCOMPARE(probe(path).value("codec_name").toString(), QStringLiteral("aac"));
    QCOMPARE(decodeErrors(path), QByteArray());
}

void TestAACAudioEncoder::emptyRecordingCreatesNoFile()
{
    const QString path = m_dir.filePath("empty.m4a");
    AACAudioEncoder encoder;
    // Empty input must be refused before the output file is created.
    QVERIFY(!voiceEncoder(encoder, path)->encode(QByteArray()));
    QVERIFY(!QFile::exists(path));
}

void TestAACAudioEncoder::unwritableFolderFailsAndTheEncoderGoesOn()
{
    AACAudioEncoder encoder;
    QVERIFY(!voiceEncoder(encoder, m_dir.filePath("missing/folder/voice.m4a"))->encode(tone(4410)));

    const QString path = m_dir.filePath("again.m4a");
    // Only the file name changes. The rate, bit rate and channel count set by voiceEncoder() have
    // to survive the failed attempt.
    encoder.setFileName(path);
    QVERIFY(encoder.encode(tone(44100)));
    QCOMPARE(decodeErrors(path), QByteArray());
}

NUVV_TEST_GUILESS_MAIN(TestAACAudioEncoder)
#include "tst_aacaudioencoder.moc"
