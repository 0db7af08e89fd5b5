/*
 * Checks which hardware texts SystemDetails collects through a WMI provider and how toText()
 * writes them. FakeWmiProvider supplies the answers, so the values are known in advance, and
 * collected() carries one collection to its end. GatedWmiProvider stops a collection at its first
 * query, which lets the tests call runQuery() again or delete the object in the middle of a run.
 * The tests of the text form pass their own maps to toText(), and the last test runs the command
 * line tool as a separate process on the real machine.
 */
#include "support/breakpad/fakewmiprovider.h"
#include "support/breakpad/nothingknown.h"
#include "testmain.h"

#include "bugrpt/win/systemdetails.h"
#include "util/gpuinfo.h"

#include <QElapsedTimer>
#include <QProcess>
#include <QSemaphore>
#include <QSignalSpy>
#include <QTextCodec>

#include <thread>

namespace {

using Details = QMap<SystemDetails::DetailType, QString>;

// Holds its first query until released, so that a collection stays running.
class GatedWmiProvider : public FakeWmiProvider
{
public:
    qint32 execQuery(const QByteArray& nameSpace, const QByteArray& query, QVector<WmiObject>* objects) override
    {
        // The first call changes the flag from 0 to 1 and goes on to wait at the gate. Later calls
        // find 1 and pass straight through, in later collections too.
        if (!opened.testAndSetRelaxed(0, 1))
            return FakeWmiProvider::execQuery(nameSpace, query, objects);
        gate.acquire();
        return FakeWmiProvider::execQuery(nameSpace, query, objects);
    }

    // Starts without permits, so the first query blocks until a test calls release().
    QSemaphore gate;
    // Starts at 0. A 1 also tells the test thread that a collection has reached its first query.
    QAtomicInt opened;
};

// Gives an empty map when the collection does not finish within 10 seconds, so the caller's
// comparisons fail instead of the test hanging.
Details collected(const std::shared_ptr<WmiProvider>& provider)
{
    SystemDetails details;
    details.setWmiProvider(provider);
    QSignalSpy finished(&details, &SystemDetails::finished);
    details.runQuery();
    if (!finished.wait(10000))
        return Details();
    return details.details();
}

// The GPU text does not come from the provider, so no answer can be prepared for it. The expected
// value is collected from the same machine in the same way.
QByteArray gpuJson()
{
    GpuInfo gpu;
    gpu.collect();
    return gpu.toJson();
}

} // namespace

// Lets Details be a column of test data. The alias is needed as well: the comma in the QMap type
// would split the macro's argument in two.
Q_DECLARE_METATYPE(Details)

class TestSystemDetails : public QObject
{
    Q_OBJECT

private slots:
    void collectsElevenTextsAndTheGpu()
    {
        auto fake = std::make_shared<FakeWmiProvider>();
        fake->answer("SELECT Manufacturer from Win32_ComputerSystem", "Manufacturer", QStringLiteral("Maker"));
        fake->answer("SELECT VideoModeDescription from Win32_VideoController", "VideoModeDescription",
                     QStringLiteral("1920 x 1080"));
        // An object with several properties becomes one text with a line for each, here "Name:
        // Card" and "Status: OK".
        fake->answers.insert("SELECT * from Win32_SoundDevice",
                             {{{"Name", QStringLiteral("Card")}, {"Status", QStringLiteral("OK")}}});

        const Details details = collected(fake);
        QCOMPARE(details.size(), 12);
        // A QMap is sorted by key, so the first key, the last key and the size of 12 together show
        // that the range is filled: eleven texts and the GPU.
        QCOMPARE(details.firstKey(), SystemDetails::ComputerMakeAndModel);
        QCOMPARE(details.lastKey(), SystemDetails::GPUInfo);
        QCOMPARE(details.value(SystemDetails::ComputerMakeAndModel), QStringLiteral("Maker"));
        QCOMPARE(details.value(SystemDetails::VideoCapabilities), QStringLiteral("1920 x 1080"));
        QCOMPARE(details.value(SystemDetails::Audio), QStringLiteral("Name: Card\nStatus: OK"));
        // No answer was prepared for the camera query, and a text without data reads N/A.
        QCOMPARE(details.value(SystemDetails::Camera), QStringLiteral("N/A"));
        QCOMPARE(details.value(SystemDetails::GPUInfo), QString::fromUtf8(gpuJson()));
        QVERIFY(!details.contains(SystemDetails::DirectXInfo));
    }

    void unavailableWmiReadsNotAvailable()
    {
        auto fake = std::make_shared<FakeWmiProvider>();
        fake->unavailable = true;
        const Details details = collected(fake);

        const QStringList texts = textsWhenNothingIsKnown();
        // The type's number is also the position in the list of texts, so the list has to follow
        // the order of the enum.
        for (int type = SystemDetails::ComputerMakeAndModel; type <= SystemDetails::Camera; ++type) {
            const QString expected = texts.at(type).isEmpty() ? QStringLiteral("N/A") : texts.at(type);
            QCOMPARE(details.value(SystemDetails::DetailType(type)), expected);
        }
        // No row of separators, no label without its value.
        QCOMPARE(details.value(SystemDetails::MainBoard), QStringLiteral("N/A"));
        QCOMPARE(details.value(SystemDetails::TotalSystemMemory), QStringLiteral("N/A"));

        const QList<QByteArray> lines = SystemDetails::toText(details).split('\n');
        QStringList names;
        // The part before the first colon is taken as the name. This works because no text here
        // has a second line, which would add a name of its own; the empty piece after the last
        // newline is skipped.
        for (const QByteArray& line : lines) {
            if (!line.isEmpty())
                names.append(QString::fromUtf8(line.left(line.indexOf(':'))));
        }
        QCOMPARE(names, (QStringList{"ComputerMakeAndModel", "OperatingSystem", "Processor", "MainBoard", "Bios",
                                     "TotalSystemMemory", "VideoCapabilities", "NetworkAdapters",
                                     "NetworkConfigurations", "Audio", "Camera", "GPUInfo"}));
    }

    void runQueryWhileRunningStartsNothing()
    {
        auto fake = std::make_shared<GatedWmiProvider>();
        SystemDetails details;
        details.setWmiProvider(fake);
        QSignalSpy finished(&details, &SystemDetails::finished);

        details.runQuery();
        // The first run is held at the gate, so this call surely meets a collection in progress.
        details.runQuery();
        // One permit is enough, as the gate stops just the first query.
        fake->gate.release();
        QVERIFY(finished.wait(10000));
        // Give a second collection the time to end, had one started.
        QTest::qWait(200);
        QCOMPARE(finished.count(), 1);
        // One collection asks this twice; a second collection would have brought the count to
        // four.
        QCOMPARE(fake->queries().count("select version from win32_operatingsystem"), 2);

        // Once idle, a new run starts and replaces the details.
        fake->answer("SELECT Manufacturer from Win32_ComputerSystem", "Manufacturer", QStringLiteral("Later"));
        // The gate stays open after its first use, so this run needs no release.
        details.runQuery();
        QVERIFY(finished.wait(10000));
        QCOMPARE(details.details().value(SystemDetails::ComputerMakeAndModel), QStringLiteral("Later"));
    }

    void destroyingMidRunWaitsForTheQueries()
    {
        auto fake = std::make_shared<GatedWmiProvider>();
        auto* details = new SystemDetails;
        details->setWmiProvider(fake);
        details->runQuery();
        // Waits until the collection is inside its first query, so that the delete below really
        // comes in mid-run.
        while (!fake->opened.loadRelaxed())
            QThread::msleep(1);

        // The delete blocks this thread until the queries are done, so another thread has to open
        // the gate.
        std::thread releaser([&] {
            QThread::msleep(200);
            fake->gate.release();
        });
        QElapsedTimer timer;
        timer.start();
        delete details;
        // The releaser's 200 ms may begin before the timer does, so the bound leaves 50 ms of
        // slack.
        QVERIFY(timer.elapsed() >= 150);
        // The collection ran to its last query before the destructor returned.
        QCOMPARE(fake->queries().last(), QStringLiteral("SELECT * from Win32_PnPEntity"));
        releaser.join();
    }

    void textForm_data()
    {
        QTest::addColumn<Details>("details");
        QTest::addColumn<QByteArray>("text");

        QTest::newRow("empty") << Details() << QByteArray();
        QTest::newRow("one letter") << Details{{SystemDetails::OperatingSystem, "X"}}
                                    << QByteArray("OperatingSystem: X\n");
        // The map is given out of order and written in the order of the types. Each text gets one
        // newline, so the DirectX text, which already ends in one, is followed by an empty line.
        QTest::newRow("type order, continuation lines as they are")
            << Details{{SystemDetails::GPUInfo, "{}"},
                       {SystemDetails::NetworkAdapters, "eth0: Running\nwlan0: Off Line"},
                       {SystemDetails::ComputerMakeAndModel, "A, B, Laptop"},
                       {SystemDetails::DirectXInfo, "{\n    \"a\": 1\n}\n"}}
            << QByteArray("ComputerMakeAndModel: A, B, Laptop\nNetworkAdapters: eth0: Running\nwlan0: Off Line\n"
                          "GPUInfo: {}\nDirectXInfo: {\n    \"a\": 1\n}\n\n");
        // An empty text keeps its row, with the name, the colon and the space.
        QTest::newRow("empty text") << Details{{SystemDetails::Bios, ""}} << QByteArray("Bios: \n");
        QTest::newRow("UTF-8") << Details{{SystemDetails::Audio, QString::fromUtf8("Name: Kl\xc3\xa4nge \xe2\x99\xab")}}
                               << QByteArray("Audio: Name: Kl\xc3\xa4nge \xe2\x99\xab\n");
    }

    void textForm()
    {
        QFETCH(Details, details);
        QFETCH(QByteArray, text);
        QCOMPARE(SystemDetails::toText(details), text);
    }

    void textFormKeepsCharactersUnderAnyLocale()
    {
        // Under a Latin-1 locale the locale's codec would write the note as "?".
        QTextCodec* previous = QTextCodec::codecForLocale();
        QTextCodec::setCodecForLocale(QTextCodec::codecForName("ISO-8859-1"));
        const QByteArray text =
            SystemDetails::toText({{SystemDetails::Audio, QString::fromUtf8("Kl\xc3\xa4nge \xe2\x99\xab")}});
        // The codec applies to the whole process. It is put back before the comparison, which
        // would leave the function on a mismatch.
        QTextCodec::setCodecForLocale(previous);
        QCOMPARE(text, QByteArray("Audio: Kl\xc3\xa4nge \xe2\x99\xab\n"));
    }

    void oneLetterTextIsNineteenBytes()
    {
        // The name has 15 characters, the colon and space 2, the letter 1 and the newline 1: 19
        // bytes.
        QCOMPARE(SystemDetails::toText({{SystemDetails::OperatingSystem, "X"}}).size(), 19);
    }

    void toolPrintsTheTwelveNames()
    {
        QProcess tool;
        tool.start(QStringLiteral(SYSTEMDETAILS_TOOL), QStringList());
        // The tool asks the real system, which can be slow, hence the long limit.
        QVERIFY(tool.waitForFinished(60000));
        QCOMPARE(tool.exitStatus(), QProcess::NormalExit);
        QCOMPARE(tool.exitCode(), 0);

        static const QStringList names = {"ComputerMakeAndModel", "OperatingSystem", "Processor", "MainBoard",
                                          "Bios", "TotalSystemMemory", "VideoCapabilities", "NetworkAdapters",
                                          "NetworkConfigurations", "Audio", "Camera", "GPUInfo"};
        const QString output = QString::fromUtf8(tool.readAllStandardOutput());
        QStringList found;
        for (const QString& line : output.split('\n')) {
            const QString name = line.section(QLatin1Char(':'), 0, 0);
            // A line counts when a known name and ": " open it, so further lines of a longer text
            // are passed over. Comparing the whole list then checks the order and finds a missing
            // or repeated name.
            if (names.contains(name) && line.startsWith(name + ": "))
                found.append(name);
        }
        QCOMPARE(found, names);
        QVERIFY(output.endsWith('\n'));
        QVERIFY(!output.contains("DirectXInfo"));
    }
};

// Nothing here needs a window, so this main does without the GUI.
NUVV_TEST_GUILESS_MAIN(TestSystemDetails)
#include "tst_systemdetails.moc"
