// The window thread's longest stall while a chat of 50 cloud pictures opens and scrolls: with
// no thumbnails, with ordinary thumbnails, and with the picture bombs of the fuzz corpus as
// thumbnails (a JPEG of 20000 empty scans held the window for half a minute). The bar, for
// every kind: no stall over 50 ms opening (the timeline's first layout included) or
// scrolling. It is checked in the build types users run (RelWithDebInfo, Release); a Debug
// build reports its figures against the bar without failing on them.

#include "declaredpicture.h"
#include "mediafiles.h"
#include "signedin.h"
#include "testmain.h"
#include "chat_v2/chatmessagesview.h"
#include "chat_v2/graphicsitems/chatcloudfiletransferitemgraphicswidget.h"
#include "chat_v2/graphicsitems/chatitemtypes.h"
#include "factory.h"
#include "models/chatmessagesmodel.h"
#include "sessionmanager.h"
#include "storage/cloudfileevent.h"
#include "talk/talk.h"
#include "nuvv/sim.h"

#include <QElapsedTimer>
#include <QGraphicsScene>
#include <QFile>
#include <QFileInfo>
#include <QPixmapCache>
#include <QScrollBar>
#include <QTemporaryDir>
#include <QThreadPool>
#include <QTimer>

#include <algorithm>

namespace {

const QString me = QStringLiteral("me@talk.zubbapp.example");
const QString anna = QStringLiteral("anna@talk.zubbapp.example");
constexpr int pictureCount = 50;
constexpr qint64 mostStallMs = 50;
const QByteArray buildType = QByteArrayLiteral(NUVV_BUILD_TYPE);
const bool barChecked = buildType == "RelWithDebInfo" || buildType == "Release";

// The longest time the thread that makes it went without running its event loop, as seen
// by a timer that asks to run every millisecond.
class StallMeter : public QObject
{
public:
    StallMeter()
    {
        m_timer.setInterval(1);
        m_timer.setTimerType(Qt::PreciseTimer);
        connect(&m_timer, &QTimer::timeout, this, [this] {
            m_longest = qMax(m_longest, m_sinceLast.restart());
        });
        m_sinceLast.start();
        m_timer.start();
    }
    qint64 longest() const { return m_longest; }
    // The longest from now on.
    void restart()
    {
        m_longest = 0;
        m_sinceLast.restart();
    }

private:
    QTimer m_timer;
    QElapsedTimer m_sinceLast;
    qint64 m_longest = 0;
};

EventStorage::CloudFileEvent pictureEvent(int index, const QString& thumbnail)
{
    EventStorage::CloudFileEvent event;
    event.setId(QStringLiteral("picture-%1").arg(index));
    event.setConversationId(anna);
    event.setAuthorId(anna);
    event.setName(QStringLiteral("picture-%1.jpg").arg(index));
    event.setSize(280 * 1024);
    event.setStatus(1);
    event.setTimestamp(QDateTime(QDate(2026, 12, 1), QTime(9, 0)).addSecs(60 * index));
    if (!thumbnail.isEmpty()) {
        event.setThumbnailUrl(QUrl(QStringLiteral("https://cloud.example/thumb/%1").arg(index)));
        event.setThumbnailLocalFile(thumbnail);
    }
    return event;
}

} // namespace

class TestPictureStallBenchmark : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase()
    {
        QVERIFY(m_dir.isValid());
        nuvv::sim::addAccount(anna, QStringLiteral("secret"));
        m_factory = NuvvTest::signedInFactory(me);
        QVERIFY(m_factory);
    }

    void cleanupTestCase() { m_factory.reset(); }

    void openAndScroll_data()
    {
        QTest::addColumn<QStringList>("thumbnails");
        QStringList ordinary;
        for (int i = 0; i < pictureCount; ++i) {
            const QString path = m_dir.filePath(QStringLiteral("ordinary-%1.jpg").arg(i));
            QFile file(path);
            QVERIFY(file.open(QIODevice::WriteOnly));
            file.write(NuvvTest::encodedImage(NuvvTest::noiseImage(220, 165, quint32(i + 1)), "JPEG"));
            ordinary << path;
        }
        QStringList hostile;
        const QStringList bombs = NuvvTest::pictureBombs();
        for (int i = 0; i < pictureCount; ++i) {
            // Each row its own file, as each would come from its own message.
            const QString bomb = bombs.at(i % bombs.size());
            const QString path = m_dir.filePath(QStringLiteral("hostile-%1-%2").arg(i).arg(QFileInfo(bomb).fileName()));
            QVERIFY(QFile::copy(bomb, path));
            hostile << path;
        }
        QTest::newRow("no thumbnails") << QStringList(QVector<QString>(ordinary.size()).toList());
        QTest::newRow("ordinary pictures") << ordinary;
        QTest::newRow("hostile pictures") << hostile;
    }

    void openAndScroll()
    {
        QFETCH(QStringList, thumbnails);
        QPixmapCache::clear();
        QList<EventStorage::Event> events;
        for (int i = 0; i < thumbnails.size(); ++i)
            events << pictureEvent(i, thumbnails.at(i));

        ChatMessagesView view(m_factory->talk(), anna, m_factory->sessionManager(), m_factory->emoticonController());
        view.resize(480, 700);
        view.show();
        QVERIFY(QTest::qWaitForWindowExposed(&view));
        StallMeter meter;
        QElapsedTimer took;
        took.start();
        emit m_factory->talk()->eventsInserted(anna, events);
        QTRY_COMPARE(view.model()->rowCount(), thumbnails.size());
        const qint64 rows = meter.longest();
        // Every thumbnail of a row made so far read or refused. Rows are made as they come
        // near the sight; asking the view for a row would make it here, on the measured thread.
        const auto reading = [&view] {
            const QList<QGraphicsItem*> items = view.scene()->items();
            return std::any_of(items.cbegin(), items.cend(), [](QGraphicsItem* item) {
                return item->type() == ChatItemTypes::CloudFile
                       && static_cast<ChatCloudFileTransferItemGraphicsWidget*>(item)->isReadingThumbnail();
            });
        };
        QTRY_VERIFY_WITH_TIMEOUT(!reading(), 120000);
        QTest::qWait(200);
        const qint64 opening = meter.longest();
        meter.restart();

        QScrollBar* bar = view.verticalScrollBar();
        for (int pass = 0; pass < 2; ++pass) {
            for (int value = bar->maximum(); value >= bar->minimum(); value -= 40) {
                bar->setValue(value);
                QTest::qWait(2);
            }
            for (int value = bar->minimum(); value <= bar->maximum(); value += 40) {
                bar->setValue(value);
                QTest::qWait(2);
            }
        }
        QTRY_VERIFY_WITH_TIMEOUT(!reading(), 120000);
        QThreadPool::globalInstance()->waitForDone();
        const qint64 scrolling = meter.longest();
        qInfo("%s: longest stall %lld ms making the rows, %lld ms opening, %lld ms scrolling; %lld ms in all "
              "(bar %lld ms in a %s build, %s)",
              QTest::currentDataTag(), rows, opening, scrolling, took.elapsed(), mostStallMs, buildType.constData(),
              barChecked ? "checked" : "reported only");
        if (!barChecked)
            return;
        QVERIFY(opening <= mostStallMs);
        QVERIFY(scrolling <= mostStallMs);
    }

private:
    QTemporaryDir m_dir;
    std::unique_ptr<Factory> m_factory;
};

NUVV_TEST_MAIN(TestPictureStallBenchmark)
#include "tst_picturestallbenchmark.moc"
