/*
 * Operates a SendReportDialog with keys, clicks and files and checks its Send button, status text,
 * spinner and attachments. Each test builds its own dialog and finds the widgets by object name or
 * by type. dialog.controller() gives access to the signals of a report and to its busy state. No
 * test here waits for a report to be created: a started report ends at the size limit or by the
 * removal of an attachment. What the tests share is the temporary directory with their files.
 */
#include "testmain.h"

#include "screenshots.h"

#include "attachmentitemwidget.h"
#include "attachmentmodel.h"
#include "attachmentview.h"
#include "attachmentwidget.h"
#include "screenshotview.h"
#include "sendreportcontroller.h"
#include "sendreportdialog.h"

#include "util/apppath.h"
#include "widgets/spinner.h"
#include "widgets/textedit.h"

#include <QDir>
#include <QImageReader>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRandomGenerator>
#include <QRegularExpression>
#include <QScreen>
#include <QScrollArea>
#include <QSignalSpy>
#include <QTemporaryDir>

namespace {

// The lookup goes by object name, so the name must stay in step with the dialog; an unknown name
// gives null.
QPushButton* sendButton(SendReportDialog& dialog)
{
    return dialog.findChild<QPushButton*>(QStringLiteral("sendButton"));
}

QLabel* statusLabel(SendReportDialog& dialog)
{
    return dialog.findChild<QLabel*>(QStringLiteral("statusLabel"));
}

// Sets both texts in each call and empties the one whose flag is false, so nothing is left over
// from an earlier call. The fields are found by type: the first line edit is the name, the first
// TextEdit the description.
void fill(SendReportDialog& dialog, bool name, bool description)
{
    dialog.findChild<QLineEdit*>()->setText(name ? QStringLiteral("Freezes") : QString());
    dialog.findChild<TextEdit*>()->setPlainText(description ? QStringLiteral("The window stops answering.") : QString());
}

// Keys as the window system delivers them: to the window, which hands them to its focus.
void typeInto(QWindow* window, const char* text)
{
    // One press and release for each character up to the terminating zero; the text has to be
    // plain ASCII.
    for (const char* key = text; *key; ++key)
        QTest::keyClick(window, *key);
}

} // namespace

class TestSendReportDialog : public QObject
{
    Q_OBJECT

private:
    QTemporaryDir m_files;

    // Returns an empty path when the file could not be opened or written in full.
    QString userFile(const QString& name, const QByteArray& content)
    {
        QFile file(m_files.filePath(name));
        if (!file.open(QIODevice::WriteOnly) || file.write(content) != content.size())
            return QString();
        return file.fileName();
    }

    // A file whose packed report is larger than the limit: random bytes do not compress.
    QString largeFile()
    {
        // 4096 bytes over the limit of 10485760 make 10489856 bytes, or about 10.004 MiB. The
        // message in tooLargeShowsTheSizeInRed() therefore begins its size with 10.0.
        QByteArray bytes(10485760 + 4096, Qt::Uninitialized);
        // A fixed seed gives the same bytes in each run.
        QRandomGenerator generator(7);
        // fillRange() writes whole 32-bit words. The size divides evenly into 2622464 of them, so
        // no byte stays uninitialized.
        generator.fillRange(reinterpret_cast<quint32*>(bytes.data()), bytes.size() / 4);
        return userFile(QStringLiteral("large.bin"), bytes);
    }

private slots:
    void initTestCase()
    {
        QCoreApplication::setApplicationName(QStringLiteral("ZubbAppBeta"));
        QVERIFY(m_files.isValid());
    }

    // The first keys typed into the new window land in the name, then Tab leads to the
    // description.
    void firstKeysLandInTheName()
    {
        SendReportDialog dialog;
        dialog.show();
        dialog.activateWindow();
        // Keyboard focus needs an active window. The keys then go to the window and not to a
        // widget, so the test also proves where the focus is at the start.
        QVERIFY(QTest::qWaitForWindowActive(&dialog));
        typeInto(dialog.windowHandle(), "Freezes");
        QCOMPARE(dialog.findChild<QLineEdit*>()->text(), QStringLiteral("Freezes"));
        QTest::keyClick(dialog.windowHandle(), Qt::Key_Tab);
        typeInto(dialog.windowHandle(), "On start");
        QCOMPARE(dialog.findChild<TextEdit*>()->toPlainText(), QStringLiteral("On start"));
    }

    // On a small or scaled screen the window stays on it, its buttons with it: the texts scroll.
    void theWindowFitsTheScreen()
    {
        SendReportDialog dialog;
        dialog.show();
        QVERIFY(QTest::qWaitForWindowExposed(&dialog));
        // The available geometry leaves out areas such as a taskbar, and the frame geometry
        // includes the title bar and borders. The frame is known only once the window is on
        // screen, hence the wait above.
        const QRect available = dialog.screen()->availableGeometry();
        QVERIFY2(available.contains(dialog.frameGeometry()), qPrintable(QStringLiteral("%1x%2 on %3x%4")
                                                                        .arg(dialog.frameGeometry().width())
                                                                        .arg(dialog.frameGeometry().height())
                                                                        .arg(available.width())
                                                                        .arg(available.height())));
        QPushButton* send = sendButton(dialog);
        // The button's rectangle is moved to global coordinates, the ones in which the screen's
        // geometry is given.
        QVERIFY(available.contains(QRect(send->mapToGlobal(QPoint()), send->size())));
    }

    // Send is enabled only connected, with both texts and an archive within the limit.
    void sendMatrix()
    {
        SendReportDialog dialog;
        QVERIFY(!(dialog.windowFlags() & Qt::WindowContextHelpButtonHint));
        QVERIFY(!sendButton(dialog)->isEnabled());
        // Goes through the eight combinations of the three conditions; the one with all of them
        // true enables Send.
        for (int connected = 0; connected < 2; ++connected) {
            for (int name = 0; name < 2; ++name) {
                for (int description = 0; description < 2; ++description) {
                    dialog.setConnected(connected);
                    // The texts change last in each pass, so this loop does not show that a change
                    // of the connection alone updates the button. The steps after the loop do.
                    fill(dialog, name, description);
                    QCOMPARE(sendButton(dialog)->isEnabled(), connected && name && description);
                }
            }
        }
        // Connecting alone enables it once both texts are there.
        dialog.setConnected(false);
        fill(dialog, true, true);
        QVERIFY(!sendButton(dialog)->isEnabled());
        dialog.setConnected(true);
        QVERIFY(sendButton(dialog)->isEnabled());
        QVERIFY(statusLabel(dialog)->isHidden());
    }

    // An archive over the limit: the size message in red, Send disabled, whatever else holds.
    void tooLargeShowsTheSizeInRed()
    {
        const QString large = largeFile();
        QVERIFY(!large.isEmpty());
        SendReportDialog dialog;
        dialog.resize(600, 600);
        dialog.show();
        QVERIFY(QTest::qWaitForWindowExposed(&dialog));
        dialog.setConnected(true);
        fill(dialog, true, true);
        dialog.attachmentWidget()->addFiles({large});
        QSignalSpy tooLarge(dialog.controller(), &SendReportController::reportSizeFailed);
        // The click is handled before mouseClick() returns, so the busy state can be checked right
        // away, before the event loop brings any result.
        QTest::mouseClick(sendButton(dialog), Qt::LeftButton);

        // Busy: the spinner covers the scroll area, the status waits in black.
        auto* spinner = dialog.findChild<Spinner*>();
        QVERIFY(dialog.controller()->isBusy());
        QVERIFY(spinner->isVisible());
        QCOMPARE(spinner->geometry(), dialog.findChild<QScrollArea*>()->geometry());
        QCOMPARE(statusLabel(dialog)->text(), QStringLiteral("Wait, please.\nSending bug report..."));
        QCOMPARE(statusLabel(dialog)->palette().color(QPalette::WindowText), QColor(Qt::black));
        QVERIFY(!sendButton(dialog)->isEnabled());

        // 7-Zip over 10 MiB of random bytes: slow on a loaded machine.
        QVERIFY(tooLarge.wait(180000));
        QVERIFY(!spinner->isVisible());
        QVERIFY(statusLabel(dialog)->isVisible());
        QCOMPARE(statusLabel(dialog)->palette().color(QPalette::WindowText), QColor(Qt::red));
        const QString text = statusLabel(dialog)->text();
        // The exact size varies with the packed details, so the comparison stops after the first
        // decimal of the size.
        QVERIFY2(text.startsWith(QStringLiteral("You can't attach more than 10.00MB including internal data. "
                                                "You are trying to attach 10.0")),
                 qPrintable(text));
        // Changing the connection makes the dialog work out the button's state again, and the size
        // must still keep it disabled.
        for (int connected = 0; connected < 2; ++connected) {
            dialog.setConnected(connected);
            QVERIFY(!sendButton(dialog)->isEnabled());
        }
        QVERIFY(!NuvvTest::saveScreenshot(&dialog, QStringLiteral("send-report-too-large")).isEmpty());

        // Removing the file empties the archive: the message goes, Send comes back.
        auto* tile = qobject_cast<AttachmentItemWidget*>(
            dialog.attachmentWidget()->view()->indexWidget(dialog.attachmentWidget()->model()->index(0)));
        QVERIFY(tile);
        QTest::mouseClick(tile->findChild<QPushButton*>(), Qt::LeftButton);
        QVERIFY(statusLabel(dialog)->isHidden());
        QVERIFY(sendButton(dialog)->isEnabled());
    }

    // Removing an attachment while a report is under way cancels the report, since its archive
    // would no longer match the list. The dialog is ready to send again as soon as the click
    // returns, with the second file still attached.
    void removingATileStopsTheSend()
    {
        SendReportDialog dialog;
        dialog.show();
        QVERIFY(QTest::qWaitForWindowExposed(&dialog));
        dialog.setConnected(true);
        fill(dialog, true, true);
        dialog.attachmentWidget()->addFiles({userFile(QStringLiteral("a.pdf"), "%PDF-1"),
                                             userFile(QStringLiteral("b.pdf"), "%PDF-2")});
        QSignalSpy failed(dialog.controller(), &SendReportController::reportFailed);
        QSignalSpy created(dialog.controller(), &SendReportController::reportCreated);
        QTest::mouseClick(sendButton(dialog), Qt::LeftButton);
        QVERIFY(dialog.controller()->isBusy());
        auto* tile = qobject_cast<AttachmentItemWidget*>(
            dialog.attachmentWidget()->view()->indexWidget(dialog.attachmentWidget()->model()->index(0)));
        QTest::mouseClick(tile->findChild<QPushButton*>(), Qt::LeftButton);
        QVERIFY(!dialog.controller()->isBusy());
        QVERIFY(!dialog.findChild<Spinner*>()->isVisible());
        QVERIFY(statusLabel(dialog)->isHidden());
        QVERIFY(sendButton(dialog)->isEnabled());
        // Gives a result of the cancelled report time to arrive, which the spies would then count.
        QTest::qWait(3000);
        QCOMPARE(failed.count() + created.count(), 0);
    }

    void captionsFollowTheLayoutDirection_data()
    {
        QTest::addColumn<Qt::LayoutDirection>("direction");
        QTest::addColumn<QString>("attribute");
        QTest::newRow("ltr") << Qt::LeftToRight << "dir=\"ltr\"";
        QTest::newRow("rtl") << Qt::RightToLeft << "dir=\"rtl\"";
    }

    void captionsFollowTheLayoutDirection()
    {
        QFETCH(Qt::LayoutDirection, direction);
        QFETCH(QString, attribute);
        // The dialog takes its direction from the application while it is constructed. The setting
        // is global, so it is put back right after that, before a failing check can leave the
        // function and pass it on to later tests.
        QGuiApplication::setLayoutDirection(direction);
        SendReportDialog dialog;
        QGuiApplication::setLayoutDirection(Qt::LeftToRight);
        const QString name = dialog.findChild<QLabel*>(QStringLiteral("nameCaption"))->text();
        const QString description = dialog.findChild<QLabel*>(QStringLiteral("descriptionCaption"))->text();
        // The caption is marked-up text with a dir attribute, so the parts are looked for inside
        // it and the whole is not compared.
        QVERIFY2(name.contains(attribute) && name.contains(QStringLiteral("Name your problem")), qPrintable(name));
        QVERIFY(name.contains(QStringLiteral("(Mandatory)")));
        QVERIFY2(description.contains(attribute) && description.contains(QStringLiteral("Tell us what is wrong")),
                 qPrintable(description));
    }

    // Offscreen gives no picture: handled as Escape, the dialog comes back unchanged.
    void screenshotWithoutPictureBringsTheDialogBack()
    {
        SendReportDialog dialog;
        dialog.show();
        QVERIFY(QTest::qWaitForWindowExposed(&dialog));
        QSignalSpy finished(dialog.screenshotView(), &ScreenshotView::finished);
        // Emitting the widget's signal from here stands for the user's request and needs no click.
        emit dialog.attachmentWidget()->makeScreenShot(false);
        QVERIFY(dialog.isHidden());
        QVERIFY(finished.wait(3000));
        // A null pixmap is how the view reports that no picture was taken; the dialog then
        // attaches nothing.
        QVERIFY(finished.first().first().value<QPixmap>().isNull());
        QVERIFY(dialog.isVisible());
        QVERIFY(dialog.attachmentWidget()->files().isEmpty());
    }

    // A picture is stored as a JPEG in print_screens, attached, and removed with the dialog.
    void screenshotIsAttachedUntilTheDialogGoes()
    {
        QPixmap picture(200, 100);
        picture.fill(Qt::darkGreen);
        QString path;
        {
            // The dialog lives in this inner block, so its destructor has run when the file is
            // looked for afterwards. The path is kept outside for that check.
            SendReportDialog dialog;
            // The slot is called by name, as the view's signal would end in it, and without its
            // having to be public. A renamed slot makes invokeMethod() return false.
            QVERIFY(QMetaObject::invokeMethod(&dialog, "screenshotFinished", Q_ARG(QPixmap, picture)));
            // The dialog was not shown before, so it is the slot that brings it up.
            QVERIFY(dialog.isVisible());
            const QStringList files = dialog.attachmentWidget()->files();
            QCOMPARE(files.size(), 1);
            path = files.first();
            const QFileInfo info(path);
            QCOMPARE(info.absolutePath(), QDir(Util::appPath(Util::PrintScreens)).absolutePath());
            // The six characters in the middle vary from picture to picture, which keeps the names
            // apart; the pattern fixes the rest.
            QVERIFY2(QRegularExpression(QStringLiteral("^screenshot\\.[A-Za-z0-9]{6}\\.jpg$"))
                         .match(info.fileName())
                         .hasMatch(),
                     qPrintable(info.fileName()));
            QImage stored(path);
            QCOMPARE(stored.size(), QSize(200, 100));
            QCOMPARE(QImageReader(path).format(), QByteArray("jpeg"));
            QVERIFY(QFileInfo::exists(path));
        }
        QVERIFY(!QFileInfo::exists(path));
    }

    void screenshot()
    {
        SendReportDialog dialog;
        dialog.setConnected(true);
        fill(dialog, true, true);
        QImage image(400, 300, QImage::Format_RGB32);
        image.fill(QColor(70, 130, 180));
        const QString photo = m_files.filePath(QStringLiteral("window-frozen.png"));
        QVERIFY(image.save(photo));
        dialog.attachmentWidget()->addFiles({photo, userFile(QStringLiteral("crash-notes.pdf"), QByteArray(2048, 'x'))});
        dialog.show();
        QVERIFY(QTest::qWaitForWindowExposed(&dialog));
        // Copies of one pixmap share a cacheKey(). The keys of the photo and the PDF differ once
        // the photo has a thumbnail of its own, so this waits until it is loaded.
        QTRY_VERIFY(dialog.attachmentWidget()->model()->index(0).data(AttachmentModel::ThumbnailRole).value<QPixmap>().cacheKey()
                    != dialog.attachmentWidget()->model()->index(1).data(AttachmentModel::ThumbnailRole).value<QPixmap>().cacheKey());
        // Lets the view paint the new thumbnail before the picture is taken.
        QTest::qWait(100);
        QVERIFY(!NuvvTest::saveScreenshot(&dialog, QStringLiteral("send-report-dialog")).isEmpty());
    }
};

NUVV_TEST_MAIN(TestSendReportDialog)
#include "tst_sendreportdialog.moc"
