/*
 * Checks the attachment list from its model up to the finished widget: which files are taken in,
 * when a decoded thumbnail replaces the placeholder, and what the buttons announce. Files are
 * written to a temporary folder and enter through a drop, the file dialog or addFiles(), and the
 * results are read back from the model. Thumbnails arrive later through the event loop, so the
 * tests read the placeholder before turning the loop and wait for thumbnailsFinished or a changed
 * pixmap afterwards.
 */
#include "testmain.h"

#include "declaredpicture.h"
#include "heldpool.h"
#include "logcapture.h"
#include "screenshots.h"

#include "attachmentdelegate.h"
#include "attachmentitemwidget.h"
#include "attachmentlook.h"
#include "attachmentmodel.h"
#include "attachmentview.h"
#include "attachmentwidget.h"

#include <QDir>
#include <QDropEvent>
#include <QAction>
#include <QFileDialog>
#include <QImage>
#include <QMenu>
#include <QMimeData>
#include <QPushButton>
#include <QSignalSpy>
#include <QTemporaryDir>

// The helpers are plain private methods; only the private slots are run as tests.
class TestAttachmentList : public QObject
{
    Q_OBJECT

private:
    // Shared by the tests, which is why they use different file names; it is removed with the test
    // object.
    QTemporaryDir m_dir;

    // The picture has the placeholder's proportions: 400 x 300 scaled by 0.3 is exactly 120 x 90,
    // so a thumbnail can be compared with the placeholder's size. The format is passed separately,
    // so the spelling of the suffix does not matter. Returns an empty path on failure.
    QString writeImage(const QString& name, const char* format = "PNG")
    {
        QImage image(400, 300, QImage::Format_RGB32);
        image.fill(QColor(40, 120, 200));
        const QString path = m_dir.filePath(name);
        if (!image.save(path, format))
            return QString();
        return path;
    }

    // Returns the full path, or an empty one when the file could not be written completely.
    QString writeBytes(const QString& name, const QByteArray& bytes)
    {
        QFile file(m_dir.filePath(name));
        if (!file.open(QIODevice::WriteOnly) || file.write(bytes) != bytes.size())
            return QString();
        return file.fileName();
    }

    // Qt delivers a drop only within a drag of its own; the handler is called as that drag would.
    struct DropTarget : AttachmentWidget
    {
        using AttachmentWidget::dropEvent;
    };

    static void drop(DropTarget* widget, QMimeData* mime)
    {
        QDropEvent event(QPointF(10, 10), Qt::CopyAction, mime, Qt::LeftButton, Qt::NoModifier);
        // The event starts out refused, so that an accepted state below can only come from the
        // handler. The mime data stays with the caller, who deletes it.
        event.ignore();
        widget->dropEvent(&event);
        QVERIFY(event.isAccepted());
        QCOMPARE(event.dropAction(), Qt::CopyAction);
    }

    // Reads the pixmap through the model's role, the way a view would.
    static QPixmap thumbnailOf(const AttachmentModel* model, int row)
    {
        return model->index(row).data(AttachmentModel::ThumbnailRole).value<QPixmap>();
    }

    // Compares identity and not pixels: copies of one QPixmap share their cache key, while a
    // decoded picture has its own even if it looked the same. This relies on placeholder() handing
    // out the same pixmap each time.
    static bool isPlaceholder(const QPixmap& pixmap)
    {
        return pixmap.cacheKey() == AttachmentLook::placeholder().cacheKey();
    }

private slots:
    void initTestCase()
    {
        // A failure here makes Qt Test skip all the tests, none of which could do without the
        // folder.
        QVERIFY(m_dir.isValid());
    }

    // What a drop of one file adds: the whole suffix as written decides, and only regular files count.
    void dropTable_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("kind");
        QTest::addColumn<bool>("added");
        QTest::addColumn<bool>("thumbnail");
        QTest::newRow("photo.png") << "photo.png" << "image" << true << true;
        // The content is a valid picture, so it is refused for its upper-case suffix alone.
        QTest::newRow("photo.PNG") << "photo.PNG" << "image" << false << false;
        // The whole suffix is "photo.png" and not "png", so a dot inside the name is enough to
        // refuse the file.
        QTest::newRow("archive.photo.png") << "archive.photo.png" << "image" << false << false;
        QTest::newRow("pdf keeps the placeholder") << "manual.pdf" << "bytes" << true << false;
        QTest::newRow("folder") << "album.png" << "folder" << false << false;
        QTest::newRow("vanished") << "gone.png" << "missing" << false << false;
        // This file and the empty one are still attached, because the content is not looked at
        // when a file is added; it only decides whether a thumbnail appears.
        QTest::newRow("damaged jpeg") << "broken.jpg" << "damaged" << true << false;
        QTest::newRow("empty image") << "empty.png" << "empty" << true << false;
    }

    void dropTable()
    {
        QFETCH(QString, name);
        QFETCH(QString, kind);
        QFETCH(bool, added);
        QFETCH(bool, thumbnail);
        // Each row has its own folder, so the vanished file cannot be found among another row's
        // files.
        QTemporaryDir dir;
        QString path = dir.filePath(name);
        // The kind "missing" matches no branch, so nothing is created at the path.
        if (kind == QLatin1String("image")) {
            QImage image(400, 300, QImage::Format_RGB32);
            image.fill(Qt::darkCyan);
            QVERIFY(image.save(path, "PNG"));
        } else if (kind == QLatin1String("bytes") || kind == QLatin1String("empty") || kind == QLatin1String("damaged")) {
            QFile file(path);
            QVERIFY(file.open(QIODevice::WriteOnly));
            if (kind == QLatin1String("bytes"))
                file.write("%PDF-1.4\n");
            else if (kind == QLatin1String("damaged"))
                file.write(QByteArray::fromHex("ffd8ffe000104a464946") + QByteArray(40, 'x'));
        } else if (kind == QLatin1String("folder")) {
            QVERIFY(QDir(dir.path()).mkdir(name));
        }

        DropTarget widget;
        auto* mime = new QMimeData;
        mime->setUrls({QUrl::fromLocalFile(path)});
        drop(&widget, mime);
        // Deleted before the results are read: the widget has to have taken the paths out of it by
        // now.
        delete mime;
        QCOMPARE(widget.files(), added ? QStringList{path} : QStringList());
        if (!added)
            return;
        // Read before the event loop turns again, so every accepted file has to start with the
        // placeholder.
        QVERIFY(isPlaceholder(thumbnailOf(widget.model(), 0)));
        if (thumbnail) {
            QTRY_VERIFY(!isPlaceholder(thumbnailOf(widget.model(), 0)));
            // Decoded at display size: the placeholder's pixels.
            QCOMPARE(thumbnailOf(widget.model(), 0).size(), AttachmentLook::placeholder().size());
        } else {
            // The spy can be attached after the drop, because nothing has turned the event loop
            // since then and the signal cannot have passed unseen.
            QSignalSpy finished(widget.model(), &AttachmentModel::thumbnailsFinished);
            // Decoding is tried for the damaged and the empty picture and ends without a
            // thumbnail. For the pdf there is no signal to wait for.
            if (kind != QLatin1String("bytes"))
                QVERIFY(finished.wait(5000));
            QVERIFY(isPlaceholder(thumbnailOf(widget.model(), 0)));
        }
    }

    void placeholderAndThumbnailsMatchThePixelRatio()
    {
        const qreal ratio = qApp->devicePixelRatio();
        // The size is 120 x 90 in logical units; at a pixel ratio of 2 the pixmap has 240 x 180
        // pixels.
        QCOMPARE(AttachmentLook::placeholder().size(), QSize(qRound(120 * ratio), qRound(90 * ratio)));
        QCOMPARE(AttachmentLook::placeholder().devicePixelRatio(), ratio);
    }

    void textDropAddsNothing()
    {
        DropTarget widget;
        auto* mime = new QMimeData;
        // A path given as plain text is not a file URL, and the web link below is not a local
        // file. Both drops are still accepted by the widget, as drop() checks, but add no row.
        mime->setText(m_dir.filePath(QStringLiteral("photo.png")));
        drop(&widget, mime);
        auto* link = new QMimeData;
        link->setUrls({QUrl(QStringLiteral("https://zubbapp.example/picture.png"))});
        drop(&widget, link);
        delete mime;
        delete link;
        QVERIFY(widget.files().isEmpty());
    }

    void repeatedOrMissingPathsChangeNothing()
    {
        const QString pdf = writeBytes(QStringLiteral("twice.pdf"), "%PDF");
        AttachmentModel model;
        // Repeats are dropped within one call as well as against the rows already there.
        model.addFiles({pdf, pdf});
        QCOMPARE(model.files(), QStringList{pdf});
        model.addFiles({pdf, m_dir.filePath(QStringLiteral("nothing.pdf"))});
        QCOMPARE(model.files(), QStringList{pdf});
        // Removing a path that is not in the list leaves the other row untouched.
        model.removeFile(m_dir.filePath(QStringLiteral("nothing.pdf")));
        QCOMPARE(model.rowCount(), 1);
        // The size is that of the file on disk, here the four bytes of "%PDF".
        QCOMPARE(model.index(0).data(AttachmentModel::SizeRole).toLongLong(), qint64(4));
    }

    void browseAcceptsUpperCaseSuffix()
    {
        // The same upper-case suffix that a drop refuses is accepted when the user picks the file
        // in the dialog.
        const QString upper = writeImage(QStringLiteral("browsed.PNG"));
        QVERIFY(!upper.isEmpty());
        AttachmentWidget widget;
        // The dialog must open without blocking: the click has to return before the lines below
        // can find the dialog as a child of the widget.
        QTest::mouseClick(widget.findChild<QPushButton*>(QStringLiteral("browseButton")), Qt::LeftButton);
        auto* dialog = widget.findChild<QFileDialog*>();
        QVERIFY(dialog);
        QCOMPARE(dialog->fileMode(), QFileDialog::ExistingFiles);
        QVERIFY(dialog->nameFilters().join(QLatin1Char(' ')).contains(QStringLiteral("*.png")));
        // Stands in for the user's choice, without steering the dialog's own controls.
        emit dialog->filesSelected({upper});
        dialog->close();
        QCOMPARE(widget.files(), QStringList{upper});
        QTRY_VERIFY(!isPlaceholder(thumbnailOf(widget.model(), 0)));
    }

    void lateThumbnailAfterRemovalIsDropped()
    {
        const QString image = writeImage(QStringLiteral("late.png"));
        const QString pdf = writeBytes(QStringLiteral("stays.pdf"), "%PDF");
        AttachmentModel model;
        QSignalSpy finished(&model, &AttachmentModel::thumbnailsFinished);
        QSignalSpy changed(&model, &AttachmentModel::dataChanged);
        // The event loop does not turn between adding and removing, so the decoded picture can
        // only be delivered once its row is gone.
        model.addFiles({image, pdf});
        model.removeFile(image);
        QVERIFY(finished.wait(5000));
        QCOMPARE(model.files(), QStringList{pdf});
        // After the removal the pdf has moved up to row 0, where the picture was. A late result
        // applied by position would change the wrong row and show up here as dataChanged.
        QCOMPARE(changed.count(), 0);
        QVERIFY(isPlaceholder(thumbnailOf(&model, 0)));
    }

    // The decoding runs in the global thread pool: with every pool thread held, the GUI
    // thread turns its loop and the row keeps its placeholder until one is free again.
    void thumbnailsAreDecodedOffTheGuiThread()
    {
        const QString image = writeImage(QStringLiteral("pooled.png"));
        // The threads are taken before the file is added, otherwise the decoding could start at
        // once.
        NuvvTest::HeldPool pool;
        QVERIFY(pool.isHeld());

        AttachmentModel model;
        QSignalSpy finished(&model, &AttachmentModel::thumbnailsFinished);
        model.addFiles({image});
        QTest::qWait(300);
        // Kept in a variable so that the pool is released before any check can leave the function.
        const bool stillPlaceholder = isPlaceholder(thumbnailOf(&model, 0)) && finished.isEmpty();
        pool.release();
        QVERIFY(stillPlaceholder);
        QVERIFY(finished.wait(5000));
        const QPixmap thumbnail = thumbnailOf(&model, 0);
        QVERIFY(!isPlaceholder(thumbnail));
        QCOMPARE(thumbnail.size(), AttachmentLook::placeholder().size());
    }

    // Each bomb of the picture corpus is attached as a file and refused as a picture before it
    // is decoded: it keeps the placeholder, and a picture attached with it gets its thumbnail.
    void pictureBombsKeepThePlaceholder()
    {
        QStringList files;
        for (const QString& bomb : NuvvTest::pictureBombs()) {
            const QString copy = m_dir.filePath(QStringLiteral("bomb-") + QFileInfo(bomb).fileName());
            // QFile::copy() does not overwrite, so an older copy has to be removed first.
            QFile::remove(copy);
            QVERIFY2(QFile::copy(bomb, copy), qPrintable(bomb));
            files << copy;
        }
        // Added last, so the loop below covers every row but this one.
        const QString ordinary = writeImage(QStringLiteral("beside-the-bombs.png"));
        files << ordinary;
        AttachmentModel model;
        QSignalSpy finished(&model, &AttachmentModel::thumbnailsFinished);
        const NuvvTest::LogCapture log;
        model.addFiles(files);
        QVERIFY(finished.wait(20000));
        // One signal closes the whole batch, however many of its pictures were refused.
        QCOMPARE(finished.count(), 1);
        QCOMPARE(model.files(), files);
        for (int row = 0; row < files.size() - 1; ++row)
            QVERIFY2(isPlaceholder(thumbnailOf(&model, row)), qPrintable(files.at(row)));
        QVERIFY(!isPlaceholder(thumbnailOf(&model, files.size() - 1)));
    }

    void removeButtonAnnouncesTheRemovalFirst()
    {
        const QString a = writeBytes(QStringLiteral("a.pdf"), "%PDF-a");
        const QString b = writeBytes(QStringLiteral("b.pdf"), "%PDF-b");
        AttachmentWidget widget;
        widget.addFiles({a, b});
        // The widget has to be shown and laid out, so that the tile has its real geometry and the
        // click lands on the button.
        widget.resize(600, 300);
        widget.show();
        QVERIFY(QTest::qWaitForWindowExposed(&widget));
        QStringList filesWhenAnnounced;
        // Records the list at the moment of the signal, which is the only way to see whether the
        // row was still there.
        connect(&widget, &AttachmentWidget::filesRemoved, this, [&] { filesWhenAnnounced = widget.files(); });
        auto* tile = qobject_cast<AttachmentItemWidget*>(widget.view()->indexWidget(widget.model()->index(0)));
        QVERIFY(tile);
        QCOMPARE(tile->filePath(), a);
        auto* remove = tile->findChild<QPushButton*>();
        QVERIFY(remove);
        // Centred on the thumbnail's top-right corner, inside the tile.
        QVERIFY(tile->rect().contains(remove->geometry()));
        QTest::mouseClick(remove, Qt::LeftButton);
        // Both files are still listed when filesRemoved is emitted, so a receiver can look at the
        // old list; the row goes afterwards.
        QCOMPARE(filesWhenAnnounced, (QStringList{a, b}));
        QCOMPARE(widget.files(), QStringList{b});
    }

    void tilesHaveOneSizeHint()
    {
        AttachmentModel model;
        // One file with a thumbnail and one without, to show that the size of a tile does not
        // depend on its content.
        model.addFiles({writeBytes(QStringLiteral("hint.pdf"), "%PDF"), writeImage(QStringLiteral("hint.png"))});
        AttachmentDelegate delegate;
        for (int row = 0; row < model.rowCount(); ++row)
            QCOMPARE(delegate.sizeHint(QStyleOptionViewItem(), model.index(row)), QSize(140, 100));
    }

    void screenshotMenuAsksForBothKinds()
    {
        AttachmentWidget widget;
        QSignalSpy shots(&widget, &AttachmentWidget::makeScreenShot);
        auto* button = widget.findChild<QPushButton*>(QStringLiteral("screenshotButton"));
        QVERIFY(button && button->menu());
        const QList<QAction*> actions = button->menu()->actions();
        QCOMPARE(actions.size(), 2);
        QCOMPARE(actions.at(0)->text(), QStringLiteral("Fullscreen"));
        // The order of the two actions matters: the first asks for the full screen with true, the
        // second passes false.
        actions.at(0)->trigger();
        actions.at(1)->trigger();
        QCOMPARE(shots.count(), 2);
        QCOMPARE(shots.at(0).at(0).toBool(), true);
        QCOMPARE(shots.at(1).at(0).toBool(), false);
    }

    void screenshot()
    {
        AttachmentWidget widget;
        widget.addFiles({writeImage(QStringLiteral("holiday-photo.png")),
                         writeBytes(QStringLiteral("printed-invoice.pdf"), QByteArray(3000, 'p'))});
        // Waits for the decoded picture, so that the saved image shows a real thumbnail beside the
        // placeholder of the pdf.
        QTRY_VERIFY(!isPlaceholder(thumbnailOf(widget.model(), 0)));
        widget.resize(500, 220);
        widget.show();
        QVERIFY(QTest::qWaitForWindowExposed(&widget));
        // An empty result means that no image was saved.
        QVERIFY(!NuvvTest::saveScreenshot(&widget, QStringLiteral("attachment-list")).isEmpty());
    }
};

NUVV_TEST_MAIN(TestAttachmentList)
#include "tst_attachmentlist.moc"
