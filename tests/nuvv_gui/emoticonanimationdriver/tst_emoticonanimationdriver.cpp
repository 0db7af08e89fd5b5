/*
 * Checks that emoticons in use share one movie per key and that the driver ticks only while
 * something is in use. init() makes the fixture afresh and cleanup() drops it, so no use count
 * carries over from one test to the next. The tests add and give back keys, then read the movie,
 * its count, the tick state and the current pixmap. Adding and removing have to balance: the movie
 * goes with the last use of its key.
 */
#include "support/gui/emoticondriverfixture.h"
#include "testmain.h"

#include <QMovie>
#include <QSignalSpy>
#include <QTest>

#include <memory>

// Keys of the generated catalogue that have an animation.
static const QString evil = QStringLiteral("(evil)");
static const QString sun = QStringLiteral("(sun)");

class tst_EmoticonAnimationDriver : public QObject
{
    Q_OBJECT

private slots:
    void init()
    {
        m_emoticons.make();
    }

    void cleanup()
    {
        m_emoticons.reset();
    }

    void usesAreCountedPerKey()
    {
        m_driver->addEmoticon(evil);
        m_driver->addEmoticon(evil);
        m_driver->addEmoticon(sun);
        EmoticonAnimationDriver::Movie* movie = m_driver->movie(evil);
        QVERIFY(movie);
        QCOMPARE(int(movie->uses), 2);
        QVERIFY(m_driver->isTicking());

        m_driver->removeEmoticon(evil);
        // One of two uses is gone, so the very same object must remain, not a new one made for the
        // use that is left.
        QCOMPARE(m_driver->movie(evil), movie);
        QCOMPARE(int(movie->uses), 1);

        m_driver->removeEmoticon(evil);
        QVERIFY(!m_driver->movie(evil));
        QVERIFY2(m_driver->isTicking(), "another emoticon is still in use");

        m_driver->removeEmoticon(sun);
        QVERIFY(!m_driver->movie(sun));
        QVERIFY(!m_driver->isTicking());
        QVERIFY(m_driver->currentPixmap(sun).isNull());
    }

    void keysAreFiledInLowerCase()
    {
        // The two spellings differ only in case and must land on one movie, hence the count of 2
        // below.
        m_driver->addEmoticon(QStringLiteral(":P"));
        m_driver->addEmoticon(QStringLiteral(":p"));
        EmoticonAnimationDriver::Movie* movie = m_driver->movie(QStringLiteral(":p"));
        QVERIFY(movie);
        QCOMPARE(m_driver->movie(QStringLiteral(":P")), movie);
        QCOMPARE(int(movie->uses), 2);
        QTRY_VERIFY(!m_driver->currentPixmap(QStringLiteral(":P")).isNull());

        m_driver->removeEmoticon(QStringLiteral(":P"));
        m_driver->removeEmoticon(QStringLiteral(":p"));
        QVERIFY(!m_driver->movie(QStringLiteral(":p")));
    }

    void unknownKeysMakeNoMovie_data()
    {
        QTest::addColumn<QString>("key");
        QTest::newRow("not in the catalogue") << QStringLiteral("(facepalm)");
        QTest::newRow("empty") << QString();
        QTest::newRow("plain text") << QStringLiteral("hello");
    }

    void unknownKeysMakeNoMovie()
    {
        QFETCH(QString, key);
        m_driver->addEmoticon(key);
        QVERIFY(!m_driver->movie(key));
        QVERIFY(!m_driver->isTicking());
        QVERIFY(m_driver->currentPixmap(key).isNull());
        // Giving back a key that was never filed only has to return.
        m_driver->removeEmoticon(key);
    }

    void ticksWhileInUse()
    {
        QSignalSpy advance(m_driver.get(), &EmoticonAnimationDriver::advance);
        // start() alone must not tick; the emoticon added next sets the ticking off.
        m_driver->start();
        QVERIFY2(!m_driver->isTicking(), "nothing is in use");
        m_driver->addEmoticon(evil);
        QVERIFY(advance.wait(2000));
    }

    void stopAndStartRestartFromTheFirstFrame()
    {
        m_driver->addEmoticon(evil);
        QMovie* movie = m_driver->movie(evil)->movie;
        // With a single frame the number could not rise above 0 and the wait below would time out.
        QVERIFY(movie->frameCount() > 1);
        QTRY_VERIFY(movie->currentFrameNumber() > 0);

        m_driver->stop();
        QVERIFY(!m_driver->isTicking());
        QCOMPARE(movie->state(), QMovie::NotRunning);

        m_driver->start();
        QVERIFY(m_driver->isTicking());
        QCOMPARE(movie->state(), QMovie::Running);
        QCOMPARE(movie->currentFrameNumber(), 0);
    }

    void catalogueGoneAddsNothing()
    {
        m_driver->addEmoticon(evil);
        // Only the catalogue goes; the driver lives on with the movie it has already made.
        m_catalogue.reset();
        m_driver->addEmoticon(sun);
        QVERIFY(!m_driver->movie(sun));
        // What is in use keeps playing and can still be given back.
        QVERIFY(m_driver->movie(evil));
        m_driver->removeEmoticon(evil);
        QVERIFY(!m_driver->isTicking());
    }

private:
    NuvvTest::EmoticonDriverFixture m_emoticons;
    // Both references bind to members of m_emoticons, so that must stay declared first. Resetting
    // m_catalogue empties the fixture's own pointer.
    std::unique_ptr<EmoticonController>& m_catalogue = m_emoticons.catalogue;
    std::unique_ptr<EmoticonAnimationDriver>& m_driver = m_emoticons.driver;
};

NUVV_TEST_MAIN(tst_EmoticonAnimationDriver)
#include "tst_emoticonanimationdriver.moc"
