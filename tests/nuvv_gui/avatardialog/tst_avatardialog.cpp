/*
 * Drives a real AvatarDialog through its buttons and checks the results from outside: the page on
 * show, the text of a warning box, the files kept in the user's avatars folder and the requests
 * that reach the test sign-in service. One signed-in factory serves the test functions, while
 * init() builds a new dialog for each run and clears the service's log. A test usually scripts the
 * service's answer first, picks a file through choose() or presses Reset, and then presses Save.
 * The file chooser, the clock and the service log are shared by the whole process, so they are set
 * back between tests.
 */
#include "testmain.h"

#include "declaredjpeg.h"
#include "declaredpicture.h"
#include "picturefiles.h"
#include "screenshots.h"
#include "signedin.h"

#include "accountscontroller.h"
#include "talk/mediaengine.h"
#include "util/apppath.h"
#include "util/clock.h"

#include "editprofile/avatardialog.h"
#include "editprofile/imagecroper.h"
#include "profile/avatarwidget.h"
#include "shell/filechooser.h"
#include "widgets/button.h"
#include "widgets/messagebox.h"

#include <QApplication>
#include <QDir>
#include <QLabel>
#include <QPointer>
#include <QSemaphore>
#include <QSignalSpy>
#include <QStackedLayout>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QThreadPool>

namespace {

const QString me = QStringLiteral("me@talk.zubbapp.example");
const QString uploadPath = QStringLiteral("/v3/avatar/upload-multipart");
const QString deletePath = QStringLiteral("/v3/avatar/delete");

// The button of that text, the shown one first ("Take Picture" is on two pages).
Button* button(QWidget* dialog, const QString& text)
{
    // A visible match replaces an earlier one, so the last visible button of that text wins and a
    // hidden one is returned only when none is visible. Returns null when no button has the text,
    // and the callers use the result unchecked.
    Button* found = nullptr;
    for (Button* candidate : dialog->findChildren<Button*>()) {
        if (candidate->text() == text && (!found || candidate->isVisible()))
            found = candidate;
    }
    return found;
}

int page(QWidget* dialog)
{
    // The tests rely on this numbering: 0 is the page the dialog opens on, 1 the camera page and 2
    // the crop page.
    return dialog->findChild<QStackedLayout*>()->currentIndex();
}

// The informative text of the open warning, which is closed; empty when none is open.
QString takeWarning()
{
    // Reading is destructive: the box is closed before returning, so a second call does not find
    // it again and a caller that needs the text twice must store it. Only the first visible box is
    // handled.
    for (QWidget* window : QApplication::topLevelWidgets()) {
        auto* box = qobject_cast<MessageBox*>(window);
        if (box && box->isVisible()) {
            const QString text = box->informativeText();
            box->close();
            box->deleteLater();
            return text;
        }
    }
    return QString();
}

QColor colorAt(const QImage& image, int logicalX, int logicalY)
{
    // The images passed in stand for 350 logical pixels across, whatever their real size. A
    // picture 700 wide gives a ratio of 2, so logical (175, 40) reads pixel (350, 80).
    const qreal ratio = image.width() / 350.0;
    return image.pixelColor(int(logicalX * ratio), int(logicalY * ratio));
}

bool near(const QColor& a, const QColor& b)
{
    // The pictures have been through JPEG compression and scaling, which shift colours slightly,
    // so each channel may be off by up to 24. Alpha is not compared.
    return qAbs(a.red() - b.red()) <= 24 && qAbs(a.green() - b.green()) <= 24 && qAbs(a.blue() - b.blue()) <= 24;
}

} // namespace

// Qt Test finds the private slots by name: initTestCase() runs once before the tests and
// cleanupTestCase() once after them, while init() and cleanup() surround each test function and
// each data row.
class TestAvatarDialog : public QObject
{
    Q_OBJECT

private:
    // Stays empty until initTestCase() has tried the dialog without a signed-in user, then lives
    // until cleanupTestCase().
    std::unique_ptr<Factory> m_factory;
    QTemporaryDir m_pictures;
    // The dialog deletes itself when it closes, which sets this pointer to null. That is why
    // cleanup() can delete it whether or not the test closed it.
    QPointer<AvatarDialog> m_dialog;
    // Caption, folder and filter of the latest file chooser call, in that order.
    QStringList m_asked;

    QString picture(const QString& name, const QSize& size, qint64 fileSize = 0)
    {
        return NuvvTest::writeJpeg(m_pictures.filePath(name), size, fileSize);
    }

    void choose(const QString& path)
    {
        // The answer has to be in place before the click, because the click is what opens the
        // chooser. The path is captured by value since the function stays installed after this
        // method returns, until another call replaces it or cleanup() clears it.
        FileChooser::setAnswerForTest([this, path](const QString& caption, const QString& folder, const QString& filter) {
            m_asked = QStringList{caption, folder, filter};
            return path;
        });
        QTest::mouseClick(button(m_dialog, QStringLiteral("Browse")), Qt::LeftButton);
    }

    QString avatarsFolder() const { return Util::avatarsPath(me); }

private slots:
    void initTestCase()
    {
        QVERIFY(m_pictures.isValid());
        // Before anyone signs in there is no avatars folder: the picture is not kept
        // anywhere, and the user is told.
        {
            // This block has to come before the factory is made, as it needs a process in which
            // nobody has signed in. The dialog lives on the stack, and m_dialog points at it only
            // so that choose() finds its button. The pointer becomes null at the end of the block.
            AvatarDialog orphan(nullptr, nullptr);
            m_dialog = &orphan;
            orphan.show();
            choose(picture(QStringLiteral("early.jpg"), QSize(100, 100)));
            QCOMPARE(takeWarning(), QStringLiteral("Selected picture cannot be opened"));
            // The relative name points into the working directory, which is where the picture
            // would land if its name were joined to an empty folder path.
            QVERIFY(!QFile::exists(QStringLiteral("early.jpg")));
        }
        m_factory = NuvvTest::signedInFactory(me);
        QVERIFY(m_factory);
    }
    void init()
    {
        // The tests compare exact request counts, so requests from an earlier test must not be in
        // the log.
        NuvvTest::signInService().clearLog();
        m_dialog = new AvatarDialog(m_factory->accountsController(), m_factory->mediaEngine());
        // Gives the dialog the ownership of itself on closing. Tests that wait for it to be
        // accepted must not use m_dialog afterwards.
        m_dialog->setAttribute(Qt::WA_DeleteOnClose);
        // Browse is disabled while the connection is down, as cameraPreview() checks, so choose()
        // needs this state.
        m_dialog->setConnectivityState(SessionManager::Connected);
        m_dialog->setAvatarPixmap(QPixmap());
        m_dialog->show();
        // The isVisible() checks and the simulated clicks need a window that is really on the
        // screen.
        QVERIFY(QTest::qWaitForWindowExposed(m_dialog));
    }
    void cleanup()
    {
        // Removes a box that a failed test left open, which the next takeWarning() would otherwise
        // report as its own.
        takeWarning();
        delete m_dialog;
        // The installed function captures this test object and a path of the finished test, so it
        // is dropped here.
        FileChooser::setAnswerForTest({});
        Clock::resetForTest();
    }
    void cleanupTestCase() { m_factory.reset(); }

    // A small picture is enlarged into a white circle, kept under its own name in the
    // user's avatars folder and shown; Save appears.
    void smallPictureSavedRound()
    {
        QCOMPARE(m_dialog->width(), 600);
        QVERIFY(!button(m_dialog, QStringLiteral("Save"))->isVisible());
        NuvvTest::saveScreenshot(m_dialog, QStringLiteral("avatar-dialog-picture"));
        choose(picture(QStringLiteral("portrait.jpg"), QSize(300, 200)));
        QCOMPARE(m_asked, (QStringList{QStringLiteral("Select Profile Picture"),
                                       QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation),
                                       QStringLiteral("Pictures (*.jpg *.jpeg)")}));
        QCOMPARE(takeWarning(), QString());
        const QImage saved(QDir(avatarsFolder()).filePath(QStringLiteral("portrait.jpg")));
        // The file holds device pixels: on a screen with ratio 2 it is 700 x 700.
        QCOMPARE(saved.size(), QSize(350, 350) * qApp->devicePixelRatio());
        // 350 x 233 centred: red in the middle, white above it inside the circle.
        QVERIFY(near(colorAt(saved, 175, 175), Qt::red));
        // Scaling 300 x 200 by 350/300 gives 350 x 233, which covers rows 58 to about 291. Row 40
        // lies above the picture and row 300 below it, both still inside the circle at column 175.
        QVERIFY(near(colorAt(saved, 175, 40), Qt::white));
        QVERIFY(near(colorAt(saved, 175, 300), Qt::white));
        QVERIFY(button(m_dialog, QStringLiteral("Save"))->isVisible());
        QVERIFY(button(m_dialog, QStringLiteral("Reset profile picture"))->isEnabled());
        const QPixmap shown = m_dialog->findChild<AvatarWidget*>()->avatar();
        QCOMPARE(shown.devicePixelRatio(), qApp->devicePixelRatio());
        // The widget's pixmap carries the screen's ratio, so its real size is divided by that
        // ratio to compare logical sizes.
        QCOMPARE(shown.size() / shown.devicePixelRatio(), QSize(350, 350));
        NuvvTest::saveScreenshot(m_dialog, QStringLiteral("avatar-dialog-chosen"));
    }

    // Files over 10 MB, over 4K on a side or not pictures at all are refused with their
    // texts; the limits themselves pass. A picture that would keep the decoder busy for
    // half a minute is no valid picture.
    void refusedFiles_data()
    {
        // A row describes its file in one of two ways: a valid size asks for a generated JPEG,
        // while a default QSize() is invalid and makes refusedFiles() write these bytes instead.
        QTest::addColumn<QByteArray>("content");
        QTest::addColumn<QSize>("size");
        QTest::addColumn<qint64>("fileSize");
        QTest::addColumn<QString>("warning");
        QTest::addColumn<int>("page");
        // 10 MB counts as 10 * 1024 * 1024 = 10485760 bytes. One byte less is accepted, and the
        // next row shows that exactly 10485760 is refused.
        QTest::newRow("10 MB less a byte") << QByteArray() << QSize(300, 200) << qint64(10485759) << QString() << 0;
        QTest::newRow("10 MB") << QByteArray() << QSize(300, 200) << qint64(10485760)
                               << QStringLiteral("Please select a picture up to 10 MB") << 0;
        // One pixel past the 3840 limit on one side is enough, even though the picture is only 100
        // high.
        QTest::newRow("too wide") << QByteArray() << QSize(3841, 100) << qint64(0)
                                  << QStringLiteral("Please select a picture up to 4K UHD (3840×2160) resolution") << 0;
        // The height may reach 3840 too, not just the 2160 named in the warning text. The picture
        // is accepted and goes on to the crop page.
        QTest::newRow("4K square") << QByteArray() << QSize(3840, 3840) << qint64(0) << QString() << 2;
        QTest::newRow("not a picture") << QByteArray("not a picture") << QSize() << qint64(0)
                                       << QStringLiteral("The file selected doesn't look like a valid picture") << 0;
        // The declared 3000 x 3000 is within the side limit, so the refusal has to come from the
        // number of scans and not from the size.
        QTest::newRow("20000 empty scans") << NuvvFuzz::declaredJpeg(3000, 3000, 20000) << QSize() << qint64(0)
                                           << QStringLiteral("The file selected doesn't look like a valid picture")
                                           << 0;
        // A drawing renders for as long as it likes: over a minute for this one.
        QFile drawing(NuvvTest::pictureCorpusFile(QStringLiteral("svg_4096_square_ten_million_gradients.svg")));
        // A failed check here leaves the data function at once, so the row below would not be
        // added.
        QVERIFY(drawing.open(QIODevice::ReadOnly));
        // The bytes are written to notes.jpg, so the name says JPEG and only the content can show
        // that it is a drawing.
        QTest::newRow("drawing named as a jpeg") << drawing.readAll() << QSize() << qint64(0)
                                                 << QStringLiteral("The file selected doesn't look like a valid picture")
                                                 << 0;
    }
    void refusedFiles()
    {
        QFETCH(QByteArray, content);
        QFETCH(QSize, size);
        QFETCH(qint64, fileSize);
        QFETCH(QString, warning);
        QFETCH(int, page);
        QString path;
        if (size.isValid()) {
            path = picture(QStringLiteral("file.jpg"), size, fileSize);
        } else {
            path = m_pictures.filePath(QStringLiteral("notes.jpg"));
            // The file is closed, and its buffer written out, when this object goes out of scope.
            // That happens before choose() hands the path to the dialog.
            QFile text(path);
            QVERIFY(text.open(QIODevice::WriteOnly));
            text.write(content);
        }
        QVERIFY(!path.isEmpty());
        choose(path);
        QCOMPARE(takeWarning(), warning);
        // The fetched variable hides the helper function of the same name, hence the leading
        // colons.
        QCOMPARE(::page(m_dialog), page);
    }

    // A large picture is cropped; "Use this picture" keeps the crop under the picture's
    // name and the time, and Save uploads it and closes.
    void cropThenUpload()
    {
        // The kept file's name carries local time. Building the moment from local time and
        // converting it to UTC makes 14:07:09 come out in any time zone.
        Clock::setForTest(QDateTime(QDate(2026, 3, 5), QTime(14, 7, 9), Qt::LocalTime).toUTC());
        NuvvTest::signInService().script("POST", uploadPath, {NuvvTest::TestAnswer::withStatus(200, "{}")});
        choose(picture(QStringLiteral("holiday.jpeg"), QSize(1000, 800)));
        QCOMPARE(::page(m_dialog), 2);
        QVERIFY(button(m_dialog, QStringLiteral("Use this picture"))->isVisible());
        QVERIFY(button(m_dialog, QStringLiteral("Try again"))->isVisible());
        QTest::qWait(50);
        NuvvTest::saveScreenshot(m_dialog, QStringLiteral("avatar-dialog-crop"));
        QTest::mouseClick(button(m_dialog, QStringLiteral("Use this picture")), Qt::LeftButton);
        QCOMPARE(takeWarning(), QString());
        // The chosen holiday.jpeg loses its extension, gains the date and time, and is kept as
        // .jpg.
        const QString saved = QDir(avatarsFolder()).filePath(QStringLiteral("holiday_2026-03-05_14-07-09.jpg"));
        QVERIFY(QFile::exists(saved));
        // The crop is expected at 350 x 350 real pixels, with no factor for the screen's ratio as
        // in smallPictureSavedRound().
        QCOMPARE(QImage(saved).size(), QSize(350, 350));
        QCOMPARE(::page(m_dialog), 0);
        // The spy must exist before Save is clicked. It keeps its count even after the dialog that
        // sent the signal has been deleted.
        QSignalSpy accepted(m_dialog.data(), &QDialog::accepted);
        QTest::mouseClick(button(m_dialog, QStringLiteral("Save")), Qt::LeftButton);
        // Checked straight after the click, before the event loop can deliver the answer: the
        // dialog is locked while the upload runs.
        QVERIFY(!m_dialog->isEnabled());
        QTRY_COMPARE(accepted.size(), 1);
        QCOMPARE(NuvvTest::signInService().requestCount(uploadPath), 1);
        QCOMPARE(NuvvTest::signInService().requestCount(deletePath), 0);
    }

    // Reset, a reconnect, Save: the picture is deleted on the service and the dialog closes.
    void resetThenSaveDeletes()
    {
        NuvvTest::signInService().script("POST", deletePath, {NuvvTest::TestAnswer::withStatus(200, "{}")});
        m_dialog->setAvatarPixmap(m_factory->accountsController()->ownDefaultAvatarPixmap(350));
        QTest::mouseClick(button(m_dialog, QStringLiteral("Reset profile picture")), Qt::LeftButton);
        // The reset has not been sent yet at this point. Losing and regaining the connection must
        // not make the dialog forget it.
        m_dialog->setConnectivityState(SessionManager::NotReachable);
        m_dialog->setConnectivityState(SessionManager::Connected);
        QSignalSpy accepted(m_dialog.data(), &QDialog::accepted);
        QTest::mouseClick(button(m_dialog, QStringLiteral("Save")), Qt::LeftButton);
        QTRY_COMPARE(accepted.size(), 1);
        QCOMPARE(NuvvTest::signInService().requestCount(deletePath), 1);
        QCOMPARE(NuvvTest::signInService().requestCount(uploadPath), 0);
    }

    // A delete the service keeps refusing ends, after the request's retries, in the error
    // box; the dialog stays open and usable.
    void failedDeleteKeepsDialogOpen()
    {
        qputenv("ZUBB_TIME_SCALE", "200");
        NuvvTest::signInService().script("POST", deletePath, {NuvvTest::TestAnswer::withStatus(500, "{}")});
        m_dialog->setAvatarPixmap(m_factory->accountsController()->ownDefaultAvatarPixmap(350));
        QTest::mouseClick(button(m_dialog, QStringLiteral("Reset profile picture")), Qt::LeftButton);
        // This signal is sent for both accepting and rejecting, so a count of zero rules out
        // either kind of closing.
        QSignalSpy finished(m_dialog.data(), &QDialog::finished);
        QTest::mouseClick(button(m_dialog, QStringLiteral("Save")), Qt::LeftButton);
        QString warning;
        // Each poll closes the box it finds, so the text is stored inside the condition; asking
        // again afterwards would give an empty string.
        QVERIFY(QTest::qWaitFor([&warning] { return !(warning = takeWarning()).isEmpty(); }, 10000));
        // The variable belongs to the whole process and would otherwise reach the tests that
        // follow.
        qunsetenv("ZUBB_TIME_SCALE");
        QCOMPARE(warning, QStringLiteral("Error deleting profile picture from server"));
        // More than one request shows that the error box came after retries and not after the
        // first refusal.
        QVERIFY(NuvvTest::signInService().requestCount(deletePath) > 1);
        QVERIFY(m_dialog->isVisible());
        QVERIFY(m_dialog->isEnabled());
        QCOMPARE(finished.size(), 0);
    }

    // A picture chosen after Reset is uploaded, never deleted.
    void pictureAfterResetUploads()
    {
        NuvvTest::signInService().script("POST", uploadPath, {NuvvTest::TestAnswer::withStatus(200, "{}")});
        QTest::mouseClick(button(m_dialog, QStringLiteral("Reset profile picture")), Qt::LeftButton);
        // At 120 x 120 the picture needs no cropping, so Save can follow directly.
        choose(picture(QStringLiteral("again.jpg"), QSize(120, 120)));
        QSignalSpy accepted(m_dialog.data(), &QDialog::accepted);
        QTest::mouseClick(button(m_dialog, QStringLiteral("Save")), Qt::LeftButton);
        QTRY_COMPARE(accepted.size(), 1);
        QCOMPARE(NuvvTest::signInService().requestCount(uploadPath), 1);
        QCOMPARE(NuvvTest::signInService().requestCount(deletePath), 0);
    }

    // A failed upload keeps the dialog open and usable, with the upload's reason: here the
    // kept picture was emptied before Save.
    void failedUploadKeepsDialogOpen()
    {
        choose(picture(QStringLiteral("emptied.jpg"), QSize(120, 120)));
        QFile kept(QDir(avatarsFolder()).filePath(QStringLiteral("emptied.jpg")));
        // Empties the copy in the avatars folder and not the file that was chosen. The failure
        // below therefore shows that Save works from the kept copy as it is on disk at that
        // moment.
        QVERIFY(kept.resize(0));
        QSignalSpy finished(m_dialog.data(), &QDialog::finished);
        QTest::mouseClick(button(m_dialog, QStringLiteral("Save")), Qt::LeftButton);
        // No waiting is needed: the warning is already open when the click returns, and the count
        // below confirms that no upload request was made.
        QCOMPARE(takeWarning(), QStringLiteral("The profile picture is invalid"));
        QVERIFY(m_dialog->isVisible());
        QVERIFY(m_dialog->isEnabled());
        QCOMPARE(finished.size(), 0);
        QCOMPARE(NuvvTest::signInService().requestCount(uploadPath), 0);
    }

    // Escape during an upload aborts it without a message.
    void escapeAbortsUpload()
    {
        NuvvTest::TestAnswer stalled = NuvvTest::TestAnswer::withStatus(200, "{}");
        // The service holds this answer back, so the upload is still running when Escape is
        // pressed.
        stalled.stall = true;
        NuvvTest::signInService().script("POST", uploadPath, {stalled});
        choose(picture(QStringLiteral("slow.jpg"), QSize(120, 120)));
        QSignalSpy rejected(m_dialog.data(), &QDialog::rejected);
        QTest::mouseClick(button(m_dialog, QStringLiteral("Save")), Qt::LeftButton);
        // Waits until the request has arrived, so that Escape interrupts a running upload and not
        // one that has yet to start.
        QTRY_COMPARE(NuvvTest::signInService().requestCount(uploadPath), 1);
        m_dialog->setEnabled(true); // keys reach a disabled dialog through its window only
        QTest::keyClick(m_dialog, Qt::Key_Escape);
        QCOMPARE(rejected.size(), 1);
        // Gives a late error message time to appear before its absence is checked.
        QTest::qWait(200);
        QCOMPARE(takeWarning(), QString());
        // The held answer is let go so that it does not stay pending into later tests.
        NuvvTest::signInService().releaseStalled();
    }

    // The camera page shows the preview; a lost connection releases the camera and shows
    // the no-camera text; a snapshot opens the crop page.
    void cameraPreview()
    {
        talk::MediaEngine* media = m_factory->mediaEngine();
        // Listens to the engine itself and not to the dialog, so it counts frames even when the
        // dialog would ignore them.
        QSignalSpy frames(media, &talk::MediaEngine::previewFrameReceived);
        QTest::mouseClick(button(m_dialog, QStringLiteral("Take Picture")), Qt::LeftButton);
        QCOMPARE(::page(m_dialog), 1);
        QVERIFY(button(m_dialog, QStringLiteral("Back"))->isVisible());
        // The preview label has no name to search for. It is recognised by its expanding width,
        // with the first label as a fallback.
        auto* preview = m_dialog->findChildren<QLabel*>().value(0);
        for (QLabel* label : m_dialog->findChildren<QLabel*>()) {
            if (label->sizePolicy().horizontalPolicy() == QSizePolicy::Expanding)
                preview = label;
        }
        QTRY_VERIFY_WITH_TIMEOUT(!preview->pixmap(Qt::ReturnByValue).isNull(), 5000);
        QCOMPARE(preview->pixmap(Qt::ReturnByValue).devicePixelRatio(), qApp->devicePixelRatio());
        NuvvTest::saveScreenshot(m_dialog, QStringLiteral("avatar-dialog-camera"));

        m_dialog->setConnectivityState(SessionManager::NotReachable);
        QVERIFY(preview->text().contains(QStringLiteral("No camera detected.")));
        QVERIFY(!button(m_dialog, QStringLiteral("Browse"))->isEnabled());
        // Frames already on their way may still arrive in this time. They are cleared before the
        // count that must stay at zero for half a second.
        QTest::qWait(200);
        frames.clear();
        QTest::qWait(500);
        QCOMPARE(frames.size(), 0);
        m_dialog->setConnectivityState(SessionManager::Connected);
        QTest::qWait(300);
        // Regaining the connection does not start the camera again by itself.
        QCOMPARE(frames.size(), 0);
    }

    // While one frame is being scaled, the frames that arrive are dropped.
    void framesDuringScalingDropped()
    {
        QTest::mouseClick(button(m_dialog, QStringLiteral("Take Picture")), Qt::LeftButton);
        // Going offline releases the camera, and coming back online does not restart it, so the
        // frames emitted below are the ones the dialog gets.
        m_dialog->setConnectivityState(SessionManager::NotReachable);
        m_dialog->setConnectivityState(SessionManager::Connected);
        // The pool's only thread is held, so the first frame's scaling waits.
        QThreadPool* pool = QThreadPool::globalInstance();
        const int threads = pool->maxThreadCount();
        // Scaling work already under way has to finish first, since lowering the thread limit does
        // not stop threads that are running.
        pool->waitForDone();
        pool->setMaxThreadCount(1);
        QSemaphore hold;
        // The semaphore starts at zero, so this task blocks the single thread until release() is
        // called. It refers to a local variable, and the waitForDone() below makes sure it has
        // ended before that variable is gone.
        pool->start([&hold] { hold.acquire(); });
        QImage first(64, 48, QImage::Format_ARGB32);
        first.fill(Qt::green);
        QImage second(64, 48, QImage::Format_ARGB32);
        second.fill(Qt::blue);
        talk::MediaEngine* media = m_factory->mediaEngine();
        // Sent in place of camera frames. The first one's scaling is queued behind the blocked
        // task, so the second arrives while the first is still unfinished.
        emit media->previewFrameReceived(first);
        emit media->previewFrameReceived(second);
        hold.release();
        pool->waitForDone();
        // The global pool is shared with the rest of the process, so its limit is put back.
        pool->setMaxThreadCount(threads);
        // The snapshot taken is the first frame.
        auto* snapshot = button(m_dialog, QStringLiteral("Take Picture"));
        for (Button* candidate : m_dialog->findChildren<Button*>()) {
            if (candidate->text() == QStringLiteral("Take Picture") && candidate->isVisible())
                snapshot = candidate;
        }
        // The button may still be hidden at this point, so its appearance is waited for.
        QTRY_VERIFY(snapshot->isVisible());
        QTest::mouseClick(snapshot, Qt::LeftButton);
        QCOMPARE(::page(m_dialog), 2);
        const QImage cropped = m_dialog->findChild<ImageCroper*>()->croppedPixmap().toImage();
        QVERIFY(!cropped.isNull());
        // Green is the first frame. Blue in the middle would mean that the second one had replaced
        // it.
        QVERIFY(near(cropped.pixelColor(cropped.width() / 2, cropped.height() / 2), Qt::green));
    }
};

// The class with Q_OBJECT is defined in a .cpp file, so the generated moc code has to be included
// after it.
NUVV_TEST_MAIN(TestAvatarDialog)
#include "tst_avatardialog.moc"
