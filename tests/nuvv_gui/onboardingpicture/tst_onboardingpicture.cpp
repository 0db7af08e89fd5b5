#include "testmain.h"

#include "picturefiles.h"

#include "editprofile/imagecroper.h"
#include "editprofile/imagecroppergraphicsview.h"
#include "login/onboardingchooseprofilepicturepage.h"
#include "login/onboardingprofilepicturepage.h"
#include "screenshots.h"
#include "support/core/mediafixture.h"
#include "support/gui/devicetesting.h"
#include "toplevelwidgets.h"
#include "widgets/button.h"
#include "widgets/messagebox.h"

#include <QDir>
#include <QFileDialog>
#include <QGraphicsTextItem>
#include <QLabel>
#include <QPointer>
#include <QSlider>
#include <QStandardPaths>
#include <QTemporaryDir>

namespace {

// The informative text of the open warning, which is closed; empty when none is open.
QString takeWarning()
{
    for (MessageBox* box : NuvvTest::visibleTopLevels<MessageBox>()) {
        const QString text = box->informativeText();
        box->close();
        box->deleteLater();
        return text;
    }
    return QString();
}

QString cropMessage(OnboardingChooseProfilePicturePage& page)
{
    QGraphicsTextItem* text = page.findChild<ImageCroper*>()->view()->errorTextItem();
    return text->isVisible() ? text->toPlainText() : QString();
}

const QString noCamera = QStringLiteral("No camera detected.\nPlug in your camera or\ncheck camera settings.");

} // namespace

class TestOnboardingPicture : public QObject
{
    Q_OBJECT

private:
    QTemporaryDir m_files;
    NuvvTest::MediaFixture m_fixture;

    QString jpeg(const QString& name, qint64 fileSize = 0)
    {
        return NuvvTest::writeJpeg(m_files.filePath(name), QSize(300, 200), fileSize);
    }

    // Streaming turned on with the page shown, until the first camera frame is there.
    bool streamFirstFrame(OnboardingChooseProfilePicturePage& page)
    {
        page.resize(440, 420);
        page.show();
        QSignalSpy changed(&page, &OnboardingChooseProfilePicturePage::pictureChanged);
        page.setStreamingEnabled(true);
        return QTest::qWaitFor(
            [&] { return !changed.isEmpty() && !changed.last().first().value<QPixmap>().isNull(); }, 5000);
    }

private slots:
    void initTestCase()
    {
        NuvvTest::setUpDeviceSuite();
        QVERIFY(m_files.isValid());
        QVERIFY(m_fixture.setUp());
        // The machine's first camera is the one in use, as after the device page.
        QTRY_VERIFY(!m_fixture.media->videoDevices().isEmpty());
        m_fixture.media->setVideoCaptureDevice(m_fixture.media->videoDevices().first());
        QTRY_VERIFY(m_fixture.media->videoCaptureDevice().isValid());
    }

    void cleanup()
    {
        NuvvTest::closeVisibleDialogs();
    }

    // The dialog asks for JPEG files in the documents folder; 10 MB and more, and files that
    // are no picture, are refused with their texts; a cancelled dialog does nothing.
    void chosenFiles_data()
    {
        QTest::addColumn<QString>("file");
        QTest::addColumn<QString>("warning");
        QTest::newRow("10 MB less a byte") << jpeg(QStringLiteral("below.jpg"), 10485759) << QString();
        QTest::newRow("10 MB") << jpeg(QStringLiteral("limit.jpg"), 10485760)
                               << QStringLiteral("Please select a file smaller than 10 MB");
        const QString notes = m_files.filePath(QStringLiteral("notes.jpg"));
        QFile text(notes);
        if (text.open(QIODevice::WriteOnly))
            text.write("not a picture at all\n");
        QTest::newRow("text named .jpg") << notes
                                         << QStringLiteral("The file selected doesn't look like a valid picture");
        QTest::newRow("cancelled") << QString() << QString();
    }

    void chosenFiles()
    {
        QFETCH(QString, file);
        QFETCH(QString, warning);
        // The documents folder the dialog starts in.
        const QString documents = QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation);
        QVERIFY(QDir().mkpath(documents));
        OnboardingProfilePicturePage page;
        page.show();
        QSignalSpy selected(&page, &OnboardingProfilePicturePage::imageSelected);
        QTest::mouseClick(page.findChild<Button*>(QStringLiteral("browseButton")), Qt::LeftButton);
        // The dialog is window-modal on the page and the click has returned: the page runs on.
        QPointer<QFileDialog> dialog = NuvvTest::visibleTopLevels<QFileDialog>().value(0);
        QVERIFY(dialog);
        QCOMPARE(dialog->parentWidget(), &page);
        QCOMPARE(dialog->windowModality(), Qt::WindowModal);
        QVERIFY(dialog->testAttribute(Qt::WA_DeleteOnClose));
        QCOMPARE(dialog->windowTitle(), QStringLiteral("Select Profile Picture"));
        QCOMPARE(dialog->fileMode(), QFileDialog::ExistingFile);
        QCOMPARE(QDir(dialog->directory()), QDir(documents));
        QCOMPARE(dialog->nameFilters(), QStringList{QStringLiteral("Pictures (*.jpg *.jpeg)")});
        if (file.isEmpty()) {
            dialog->reject();
        } else {
            // What the user picks: the dialog tells the page the chosen file.
            emit dialog->fileSelected(file);
            dialog->close();
        }
        QTRY_VERIFY(!dialog);
        QCOMPARE(takeWarning(), warning);
        const bool loaded = !file.isEmpty() && warning.isEmpty();
        QCOMPARE(selected.count(), loaded ? 1 : 0);
        if (loaded)
            QCOMPARE(selected.first().first().value<QPixmap>().size(), QSize(300, 200));
    }

    void takePhotoIsForwarded()
    {
        OnboardingProfilePicturePage page;
        QSignalSpy take(&page, &OnboardingProfilePicturePage::takePhotoClicked);
        page.findChild<Button*>(QStringLiteral("takePhotoButton"))->click();
        QCOMPARE(take.count(), 1);
    }

    // No picture shows the placeholder at 200 by 200; a wide one keeps its aspect ratio.
    void pictureFitsTheLabel()
    {
        OnboardingProfilePicturePage page;
        page.resize(440, 380);
        auto* label = page.findChild<QLabel*>(QStringLiteral("pictureLabel"));
        const QSize placeholder = label->pixmap(Qt::ReturnByValue).size() / label->pixmap(Qt::ReturnByValue).devicePixelRatio();
        QCOMPARE(placeholder, QSize(200, 200));
        NuvvTest::saveScreenshot(&page, QStringLiteral("onboarding-picture-empty"));
        // The placeholder is drawn: its centre is not the page's white.
        const QImage empty = label->pixmap(Qt::ReturnByValue).toImage();
        QVERIFY(empty.pixelColor(empty.width() / 2, empty.height() / 2) != QColor(Qt::white));

        QPixmap wide(400, 100);
        wide.fill(Qt::blue);
        page.setPicture(wide);
        QCOMPARE(label->pixmap(Qt::ReturnByValue).size(), QSize(200, 50));
        QCOMPARE(label->pixmap(Qt::ReturnByValue).toImage().pixelColor(100, 25), QColor(Qt::blue));

        page.setPicture(QPixmap());
        QCOMPARE(label->pixmap(Qt::ReturnByValue).size() / label->pixmap(Qt::ReturnByValue).devicePixelRatio(), QSize(200, 200));

        // The dotted frame runs along the picture area, one pixel inside it.
        QImage shot(page.size(), QImage::Format_RGB32);
        shot.fill(Qt::white);
        page.render(&shot);
        const QRect area = page.findChild<QWidget*>(QStringLiteral("pictureArea"))->geometry();
        int dots = 0;
        for (int x = area.left() + 1; x < area.right(); ++x)
            dots += shot.pixelColor(x, area.top() + 1) == QColor(QStringLiteral("#e9e9e9")) ? 1 : 0;
        QVERIFY2(dots > area.width() / 4 && dots < area.width(), qPrintable(QString::number(dots)));
    }

    // Turning streaming off keeps the last frame to crop; the slider then runs from the
    // view's smallest scale in steps of a tenth of its range, and the buttons move it one step.
    void frozenFrameIsCropped()
    {
        OnboardingChooseProfilePicturePage page(m_fixture.media);
        QVERIFY(streamFirstFrame(page));
        QCOMPARE(cropMessage(page), QString());
        auto* slider = page.findChild<QSlider*>(QStringLiteral("zoomSlider"));
        QVERIFY(!slider->isVisible());
        NuvvTest::saveScreenshot(&page, QStringLiteral("onboarding-capture-streaming"));

        QSignalSpy changed(&page, &OnboardingChooseProfilePicturePage::pictureChanged);
        page.setStreamingEnabled(false);
        QVERIFY(!page.isStreamingEnabled());
        QVERIFY(slider->isVisible());
        QTest::qWait(300);
        QCOMPARE(changed.count(), 0);
        QVERIFY(!page.croppedPicture().isNull());

        auto* croper = page.findChild<ImageCroper*>();
        emit croper->bestFitScaleChanged();
        QCOMPARE(slider->minimum(), croper->minimumScale());
        QCOMPARE(slider->maximum(), croper->maximumScale());
        QCOMPARE(slider->value(), slider->minimum());
        QCOMPARE(slider->singleStep(), std::max(1, (slider->maximum() - slider->minimum()) / 10));
        // The camera's 4:3 frame: the circle spans its height, and the saved crop is that
        // whole square, not a squeezed strip.
        QCOMPARE(page.croppedPicture().size(), QSize(240, 240));
        NuvvTest::saveScreenshot(&page, QStringLiteral("onboarding-capture-crop"));

        auto* minus = page.findChild<Button*>(QStringLiteral("minusButton"));
        auto* plus = page.findChild<Button*>(QStringLiteral("plusButton"));
        minus->click();
        QCOMPARE(slider->value(), slider->minimum());
        plus->click();
        QCOMPARE(slider->value(), slider->minimum() + slider->singleStep());
        minus->click();
        QCOMPARE(slider->value(), slider->minimum());
        slider->setValue(slider->maximum());
        plus->click();
        QCOMPARE(slider->value(), slider->maximum());
    }

    // A chosen picture is shown to crop and starts at the smallest zoom.
    void chosenPictureIsCropped()
    {
        OnboardingChooseProfilePicturePage page(m_fixture.media);
        page.resize(440, 420);
        page.show();
        QPixmap picture(900, 600);
        picture.fill(Qt::green);
        QSignalSpy changed(&page, &OnboardingChooseProfilePicturePage::pictureChanged);
        page.setPicture(picture);
        QCOMPARE(changed.count(), 1);
        const QPixmap cropped = page.croppedPicture();
        QVERIFY(!cropped.isNull());
        QCOMPARE(cropped.width(), cropped.height());
        QCOMPARE(cropped.toImage().pixelColor(cropped.width() / 2, cropped.height() / 2), QColor(Qt::green));
    }

    // Frames that come while the page is hidden are neither shown nor announced.
    void hiddenPageDropsFrames()
    {
        OnboardingChooseProfilePicturePage page(m_fixture.media);
        QVERIFY(streamFirstFrame(page));
        page.hide();
        QSignalSpy changed(&page, &OnboardingChooseProfilePicturePage::pictureChanged);
        QTest::qWait(500);
        QCOMPARE(changed.count(), 0);
        page.setStreamingEnabled(false);
    }

    // Without a camera streaming leaves the view empty; shown, the page says so.
    void noCameraIsTold()
    {
        QVERIFY(NuvvTest::setDevicesAndWait(m_fixture.media, nuvv::MEDIA_DEVICE_CAMERA, {}));
        OnboardingChooseProfilePicturePage page(m_fixture.media);
        QSignalSpy changed(&page, &OnboardingChooseProfilePicturePage::pictureChanged);
        page.setStreamingEnabled(true);
        QVERIFY(page.croppedPicture().isNull());
        QCOMPARE(changed.count(), 1);
        QVERIFY(changed.first().first().value<QPixmap>().isNull());
        QCOMPARE(cropMessage(page), QString());
        page.resize(440, 420);
        page.show();
        QCOMPARE(cropMessage(page), noCamera);
        NuvvTest::saveScreenshot(&page, QStringLiteral("onboarding-capture-nocamera"));
    }
};

NUVV_TEST_MAIN(TestOnboardingPicture)
#include "tst_onboardingpicture.moc"
