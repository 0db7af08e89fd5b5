/*
 * Checks what the file rows of a chat show and do, for peer-to-peer transfers, cloud files and
 * voice messages. initTestCase() signs in once and keeps the factory, media engine and engine
 * session for the whole run. Stored events come from p2pEvent() and cloudEvent() and are handed to
 * a row, whose look is read back through displayOf(); live offers come in through the simulated
 * engine. Addresses the rows open land in m_catcher, and cleanup() empties it and closes dialogs
 * after each test.
 */
#include "cloudstorage.h"
#include "declaredjpeg.h"
#include "declaredpicture.h"
#include "fakefilemanager.h"
#include "filesizelimit.h"
#include "hostiletexts.h"
#include "logcapture.h"
#include "mediafiles.h"
#include "screenshots.h"
#include "signedin.h"
#include "support/gui/graphicsscenefixture.h"
#include "testmain.h"
#include "toplevelwidgets.h"
#include "urlcatcher.h"

#include "chat_v2/chatmessagesview.h"
#include "chat_v2/graphicsitems/chatcloudfiletransferitemgraphicswidget.h"
#include "chat_v2/graphicsitems/chatitemcontainergraphicswidget.h"
#include "chat_v2/graphicsitems/chatitemtypes.h"
#include "chat_v2/graphicsitems/chatp2pfiletransferitemgraphicswidget.h"
#include "chat_v2/graphicsitems/chatvoicemessageitemgraphicswidget.h"
#include "chat_v2/graphicsitems/filetransferlink.h"
#include "factory.h"
#include "filetransfer/filetransfercloud.h"
#include "graphics/graphicsbubble.h"
#include "graphics/graphicsbutton.h"
#include "graphics/graphicscircularprogress.h"
#include "graphics/graphicspixmap.h"
#include "graphics/graphicssimpletext.h"
#include "graphics/graphicsslider.h"
#include "graphics/graphicsstack.h"
#include "models/chatmessagesmodel.h"
#include "sessionmanager.h"
#include "storage/cloudfileevent.h"
#include "storage/filetransferevent.h"
#include "storage/messageevent.h"
#include "talk/mediaengine.h"
#include "talk/talk.h"
#include "util/apppath.h"
#include "widgets/messagebox.h"

#include "nuvv/italk.h"
#include "nuvv/sim.h"
#include "sim/jid.h"
#include "sim/privatesessionnotification.h"
#include "sim/datetime.h"

#include <QAbstractButton>
#include <QDesktopServices>
#include <QDir>
#include <QFile>
#include <QGraphicsGridLayout>
#include <QFontMetricsF>
#include <QGraphicsSimpleTextItem>
#include <QLabel>
#include <QPixmapCache>
#include <QThreadPool>
#include <QSignalSpy>
#include <QTemporaryDir>

#include <memory>

using EventStorage::CloudFileEvent;
using EventStorage::FileTransferEvent;
using State = FileTransfer::TransferState;
using P2PItem = ChatP2PFileTransferItemGraphicsWidget;
using CloudItem = ChatCloudFileTransferItemGraphicsWidget;
using VoiceItem = ChatVoiceMessageItemGraphicsWidget;

namespace {

// The account signed in for the run; events written by it count as outgoing.
const QString me = QStringLiteral("me@talk.zubbapp.example");
const QString anna = QStringLiteral("anna@talk.zubbapp.example");
const QString sentGreen = QStringLiteral("#4bbc13");
const QString failedRed = QStringLiteral("#ff0e23");

// What a file row shows: the status line, whether the actions show and which page.
struct Display
{
    QString status;
    // Written as QColor::name() gives it, in lower case with six digits, since the comparison is
    // on text.
    QString color;
    bool actions = false;
    int page = -1;
    bool clickable = true;
};

// Not symmetric: the wildcards are honoured only on the right, so the expected value must be the
// second argument of QCOMPARE. A row with its actions hidden on page 0 equals an expected page of
// -1, but with the two swapped the comparison fails.
bool operator==(const Display& a, const Display& b)
{
    // An expected colour left empty is the one the row had; a hidden stack has no page to tell.
    return a.status == b.status && (b.color.isEmpty() || a.color == b.color) && a.actions == b.actions && (b.page < 0 || a.page == b.page)
           && a.clickable == b.clickable;
}

QString colorOf(const SimpleTextGraphicsWidget* text)
{
    return text->textItem()->brush().color().name();
}

// The values follow the order of Display's fields, so a change there has to be made here too. A
// graphics item counts as visible without a scene or window, which lets this work on rows that are
// in neither.
Display displayOf(const ChatFileTransferItemGraphicsWidget& item)
{
    return {item.statusText()->text(), colorOf(item.statusText()), item.actionStack()->isVisible(),
            item.actionStack()->currentIndex(), item.picture()->isClickable()};
}

// The id is made of direction and status alone, such as p2p-1-4 for a received file, so two events
// alike in both share it. The event's name stays report.pdf whatever the local file is called,
// which lets the tests tell the two names apart.
FileTransferEvent p2pEvent(bool incoming, int status, const QString& localFile)
{
    FileTransferEvent event;
    event.setId(QStringLiteral("p2p-%1-%2").arg(incoming).arg(status));
    event.setConversationId(anna);
    event.setAuthorId(incoming ? anna : me);
    event.setName(QStringLiteral("report.pdf"));
    event.setLocalFile(localFile);
    event.setSize(2048);
    event.setStatus(status);
    return event;
}

// A voice event differs by its MIME type and a duration of 7 seconds, which the voice row shows as
// 00:07 and as 7000 on its slider.
CloudFileEvent cloudEvent(bool incoming, int status, const QString& localFile, bool voice = false)
{
    CloudFileEvent event;
    event.setId(QStringLiteral("cloud-%1-%2-%3").arg(incoming).arg(status).arg(voice));
    event.setConversationId(anna);
    event.setAuthorId(incoming ? anna : me);
    event.setName(voice ? QStringLiteral("voice.m4a") : QStringLiteral("photo.jpg"));
    event.setLocalFile(localFile);
    event.setSize(4096);
    event.setStatus(status);
    if (voice) {
        event.setMimeType(CloudFileEvent::voiceMessageMimeType());
        event.setDuration(7);
    }
    return event;
}

} // namespace

// Needed for a Display to be a column of a data table and to be fetched by QFETCH.
Q_DECLARE_METATYPE(Display)

namespace QTest {
// QCOMPARE prints this for both sides when they differ. The text must be a copy made by qstrdup(),
// because the test library frees it with delete[].
template <>
char* toString(const Display& d)
{
    return qstrdup(QStringLiteral("{\"%1\" %2 actions %3 page %4 clickable %5}")
                       .arg(d.status, d.color)
                       .arg(d.actions)
                       .arg(d.page)
                       .arg(d.clickable)
                       .toUtf8()
                       .constData());
}
} // namespace QTest

// The signed-in factory is shared by the tests, so a setting changed on it lasts into the next
// one. The tests that depend on automatic download therefore set it themselves before they fill a
// row.
class TestFileRows : public QObject
{
    Q_OBJECT

private:
    std::unique_ptr<Factory> m_factory;
    // Obtained from m_factory and not deleted here; it must not be used once cleanupTestCase() has
    // reset the factory.
    talk::MediaEngine* m_media = nullptr;
    // Offers and notifications put into this session reach the client as if they had come over the
    // network.
    nuvv::ITalk* m_engine = nullptr;
    // Holds the files the rows point at and is removed with its content when the test object goes.
    QTemporaryDir m_dir;
    NuvvTest::UrlCatcher m_catcher;

    // The default content will do where only the presence of the file counts.
    QString existingFile(const QString& name, const QByteArray& content = "content")
    {
        const QString path = m_dir.filePath(name);
        NuvvTest::writeBytes(path, content);
        return path;
    }

    // An offered file from anna, as the engine reports it.
    FileTransfer* offer(const QString& name)
    {
        // The spy must stand before the offer is made, because the count is read right after the
        // call without running the event loop. Anything but exactly one started transfer gives
        // null, which the callers check.
        QSignalSpy started(m_media, &talk::MediaEngine::fileTransferStarted);
        nuvv::sim::offerFile(m_engine, anna + QStringLiteral("/desk"), existingFile(name, NuvvTest::patternBytes(3000)));
        return started.count() == 1 ? m_media->fileTransfer(started.at(0).at(0).toString()) : nullptr;
    }

    // Gives -1 when the event has no row, which is also how a test proves that a row has gone.
    static int rowOf(const ChatMessagesModel* model, const QString& eventId)
    {
        for (int row = 0; row < model->rowCount(); ++row) {
            if (model->eventAt(model->index(row)).id() == eventId)
                return row;
        }
        return -1;
    }

    // Action buttons are items of the row's scene, not QObject children.
    static GraphicsButton* buttonNamed(const QGraphicsItem* item, const QString& name)
    {
        // Goes depth first and stops at the first match. toGraphicsObject() is null for plain
        // items, which qobject_cast passes on, so those are only searched for children.
        for (QGraphicsItem* child : item->childItems()) {
            auto* button = qobject_cast<GraphicsButton*>(child->toGraphicsObject());
            if (button && button->objectName() == name)
                return button;
            if (GraphicsButton* inner = buttonNamed(child, name))
                return inner;
        }
        return nullptr;
    }

    static MessageBox* shownBox()
    {
        // The last of several open boxes, or null when there is none. Because cleanup() closes
        // them after each test, a box found here belongs to the running one.
        const QList<MessageBox*> boxes = NuvvTest::visibleTopLevels<MessageBox>();
        return boxes.isEmpty() ? nullptr : boxes.last();
    }

private slots:
    void initTestCase()
    {
        // Lets a signal spy record the state and value<State>() read it back.
        qRegisterMetaType<FileTransfer::TransferState>();
        QVERIFY(m_dir.isValid());
        nuvv::sim::addAccount(anna, QStringLiteral("secret"));
        m_factory = NuvvTest::signedInFactory(me);
        QVERIFY(m_factory);
        m_media = m_factory->mediaEngine();
        // Taken right after the sign-in, while the session it made is still the newest.
        m_engine = NuvvTest::newestEngineSession();
        QVERIFY(m_engine);
        // With the handlers in place no desktop program starts, and the tests can compare the very
        // addresses a row opened.
        for (const char* scheme : {"file", "https"})
            QDesktopServices::setUrlHandler(QLatin1String(scheme), &m_catcher, "open");
    }

    void cleanup()
    {
        // Runs after a failed test as well, so a box left open there does not turn up in
        // shownBox() of the next test.
        NuvvTest::closeVisibleDialogs();
        m_catcher.urls.clear();
    }

    void cleanupTestCase()
    {
        // The handlers are registered for the whole process and point at m_catcher, so they have
        // to go before this object does.
        for (const char* scheme : {"file", "https"})
            QDesktopServices::unsetUrlHandler(QLatin1String(scheme));
        m_factory.reset();
    }

    // Status 4 reads as received or sent by direction, and an incoming one turns into a missing
    // file once the file is gone. Statuses 0 and 1 have no live transfer here: an incoming event
    // then counts as missing even if a file is there, while an outgoing one reads as sent without
    // offering any action.
    void peerToPeerRowShowsTheStoredEvent_data()
    {
        QTest::addColumn<bool>("incoming");
        QTest::addColumn<int>("status");
        QTest::addColumn<bool>("fileExists");
        QTest::addColumn<Display>("display");
        const Display received{QStringLiteral("File received"), sentGreen, true, P2PItem::OpenPage, true};
        const Display missing{QStringLiteral("Missing file"), failedRed, false, -1, false};
        const Display sent{QStringLiteral("File sent"), sentGreen, false, -1, true};
        QTest::newRow("received, file there") << true << 4 << true << received;
        QTest::newRow("received, file deleted") << true << 4 << false << missing;
        QTest::newRow("offer without a transfer") << true << 1 << true << missing;
        QTest::newRow("incoming without status, file gone") << true << 0 << false << missing;
        QTest::newRow("outgoing without status") << false << 0 << false << sent;
        QTest::newRow("outgoing waiting without a transfer") << false << 1 << true << sent;
        QTest::newRow("sent") << false << 4 << true
                              << Display{QStringLiteral("File sent"), sentGreen, true, P2PItem::OpenPage, true};
        QTest::newRow("peer canceled") << false << 7 << true
                                       << Display{QStringLiteral("Transfer canceled"), failedRed, false, -1, false};
        QTest::newRow("peer declined") << false << 5 << true
                                       << Display{QStringLiteral("Transfer declined"), failedRed, false, -1, false};
        QTest::newRow("failed") << true << 10 << false
                                << Display{QStringLiteral("Transfer failed"), failedRed, false, -1, false};
        QTest::newRow("accepted elsewhere")
            << true << 12 << false
            << Display{QStringLiteral("Accepted from another device"), QStringLiteral("#66a2ed"), false, -1, true};
    }

    void peerToPeerRowShowsTheStoredEvent()
    {
        QFETCH(bool, incoming);
        QFETCH(int, status);
        QFETCH(bool, fileExists);
        QFETCH(Display, display);
        const QString path = fileExists ? existingFile(QStringLiteral("stored.pdf")) : m_dir.filePath("gone.pdf");
        NuvvTest::GraphicsSceneFixture fixture(QSize(420, 140));
        // The scene takes ownership in addItem(), so the row is not deleted here.
        auto* item = new P2PItem;
        fixture.scene.addItem(item);
        // The first page is the accept page: a row that never shows it must not start there.
        item->setFileTransferEvent(p2pEvent(incoming, status, path));
        QCOMPARE(displayOf(*item), display);
        // The size comes from the event's 2048 bytes, not from the disk, where the file holds 7
        // bytes or does not exist.
        QCOMPARE(item->sizeText()->text(), talk::MediaEngine::fileSizeText(2048));
        // The row shows the name of the local file, stored.pdf or gone.pdf, and not the report.pdf
        // the event carries.
        QCOMPARE(item->nameText()->text(), QFileInfo(path).fileName());
    }

    // The timeline builds the same row as the item alone shows: the direction comes from the
    // event's author, and an event made here without one is the user's own.
    void theTimelineShowsTheFileRowOfItsEvent_data()
    {
        QTest::addColumn<QString>("author");
        QTest::addColumn<QString>("status");
        QTest::newRow("received") << anna << QStringLiteral("File received");
        QTest::newRow("sent") << me << QStringLiteral("File sent");
        QTest::newRow("no author given") << QString() << QStringLiteral("File sent");
    }

    void theTimelineShowsTheFileRowOfItsEvent()
    {
        QFETCH(QString, author);
        QFETCH(QString, status);
        FileTransferEvent event;
        // Without the call the event keeps the author it was constructed with, which is the case
        // under test.
        if (!author.isEmpty())
            event.setAuthorId(author);
        event.setId(QStringLiteral("through-the-view-") + author);
        event.setConversationId(anna);
        event.setName(QStringLiteral("minutes.pdf"));
        event.setLocalFile(existingFile(QStringLiteral("minutes.pdf")));
        event.setSize(2048);
        event.setStatus(4);
        event.setDeliveryStatus(EventStorage::Event::Settled);

        ChatMessagesView view(m_factory->talk(), anna, m_factory->sessionManager(), m_factory->emoticonController());
        view.resize(420, 300);
        view.show();
        QVERIFY(QTest::qWaitForWindowExposed(&view));
        // Emitted by hand, so nothing has to be stored first. The view takes the events of its own
        // conversation from this signal, perhaps not at once, hence the retry on the row count.
        emit m_factory->talk()->eventsInserted(anna, {event});
        QTRY_COMPARE(view.model()->rowCount(), 1);
        auto* row = qobject_cast<P2PItem*>(view.containerAt(0)->item());
        QVERIFY(row);
        QCOMPARE(row->statusText()->text(), status);
        // A row outside any view is the yardstick: both are filled from the same event, so a
        // difference can only come from the timeline.
        P2PItem alone;
        alone.setFileTransferEvent(event);
        QCOMPARE(displayOf(*row), displayOf(alone));
    }

    void receivedWithoutItsFileChangesNothing()
    {
        P2PItem item;
        // An outgoing event without status already reads as sent although its file does not exist.
        // The report of a received file must then leave the row as it is, because there is no file
        // to show for it.
        item.setFileTransferEvent(p2pEvent(false, 0, m_dir.filePath("never.pdf")));
        const Display before = displayOf(item);
        item.updateFileTransferState(State::Received);
        QCOMPARE(displayOf(item), before);
    }

    void deletingAReceivedFileShowsItMissing()
    {
        const QString path = existingFile(QStringLiteral("watched.pdf"));
        P2PItem p2p;
        p2p.setFileTransferEvent(p2pEvent(true, 4, path));
        QCOMPARE(p2p.statusText()->text(), QStringLiteral("File received"));
        // No call on the row follows: it has to notice the deletion by itself through the event
        // loop, hence the retry.
        QVERIFY(QFile::remove(path));
        QTRY_COMPARE(p2p.statusText()->text(), QStringLiteral("Missing file"));
        QVERIFY(!p2p.picture()->isClickable());
    }

    void liveOfferIsAcceptedIntoTheDownloads()
    {
        FileTransfer* transfer = offer(QStringLiteral("holiday.bin"));
        QVERIFY(transfer);
        P2PItem item;
        // Only a copy of the event is handed over, yet the row must come up attached to the same
        // live transfer.
        item.setFileTransferEvent(FileTransferEvent(*transfer->event()));
        QCOMPARE(item.fileTransfer(), transfer);
        QVERIFY(item.actionStack()->isVisible());
        QCOMPARE(item.actionStack()->currentIndex(), int(P2PItem::AcceptPage));
        // Before the first progress report the ring has no range.
        QCOMPARE(item.progressRing()->maximum(), qint64(0));

        // The picture accepts like the accept button.
        emit item.picture()->clicked();
        const QString target = QDir(Util::appPath(Util::AppDownloads)).filePath(QStringLiteral("holiday.bin"));
        QTRY_COMPARE(item.statusText()->text(), QStringLiteral("File received"));
        QCOMPARE(item.event().localFile(), target);
        // offer() sent these same 3000 bytes, so a copy cut short or mixed up shows here.
        QCOMPARE(NuvvTest::readBytes(target), NuvvTest::patternBytes(3000));
        // Frees the name again, since a file whose name is taken is saved with a number.
        QFile::remove(target);
    }

    void hostileFileNamesShowAsTyped_data()
    {
        NuvvTest::addHostileTextRows();
    }

    // A peer names its file as it likes: the timeline's row, the downloads and the question
    // before opening it show the name as typed, but for the marks that would turn it round.
    void hostileFileNamesShowAsTyped()
    {
        QFETCH(QString, text);
        ChatMessagesView view(m_factory->talk(), anna, m_factory->sessionManager(), m_factory->emoticonController());
        view.resize(420, 300);
        view.show();
        QVERIFY(QTest::qWaitForWindowExposed(&view));
        QSignalSpy started(m_media, &talk::MediaEngine::fileTransferStarted);
        // The file on disk is called named.bin in each data row; only the name the peer offers is
        // the hostile text. This is why offer(), which sends the file under its own name, is not
        // used here.
        QVERIFY(nuvv::sim::offerFile(m_engine, anna + QStringLiteral("/desk"),
                                     existingFile(QStringLiteral("named.bin"), NuvvTest::patternBytes(3000)), text));
        QCOMPARE(started.count(), 1);
        FileTransfer* transfer = m_media->fileTransfer(started.at(0).at(0).toString());
        QVERIFY(transfer);
        const FileTransferEvent offered(*transfer->event());
        // Of a name with folders in it only the last part is the file's.
        const QString name = QFileInfo(text).fileName();
        QCOMPARE(offered.name(), name);
        emit m_factory->talk()->eventsInserted(anna, {offered});
        int row = -1;
        QTRY_VERIFY((row = rowOf(view.model(), offered.id())) >= 0);
        auto* item = qobject_cast<P2PItem*>(view.containerAt(row)->item());
        QVERIFY(item);
        // Holds when the row keeps the full name as its text, the painted item has exactly the
        // displayed text, and that is either the full name or a shortened one with an ellipsis,
        // U+2026, in it.
        const auto paintsAsTyped = [item](const QString& name) {
            const SimpleTextGraphicsWidget* shown = item->nameText();
            // A plain text item: what it paints is its text, elided to the row when too long.
            return shown->text() == name && shown->textItem()->text() == shown->displayedText()
                && (shown->displayedText() == name || shown->displayedText().contains(QChar(0x2026)));
        };
        QVERIFY(paintsAsTyped(FileTransfer::shownFileName(name)));
        // The name may be changed for showing only if it holds U+202E, which makes the text after
        // it run right to left. With that mark before fdp.exe, a name starting with invoice would
        // read as invoiceexe.pdf.
        QCOMPARE(FileTransfer::shownFileName(name) == name, !name.contains(QChar(0x202E)));

        emit item->picture()->clicked();
        QTRY_COMPARE(item->statusText()->text(), QStringLiteral("File received"));
        // Asked only after the file has been saved and still expected to give the same path, so
        // savePath() itself does not move on to another name because a file exists.
        const QString saved = FileTransferLink::savePath(anna, name);
        QCOMPARE(item->event().localFile(), saved);
        QCOMPARE(NuvvTest::readBytes(saved), NuvvTest::patternBytes(3000));
        // The downloads hold it under its name, made fit for a file name; the row names the
        // file as it was saved.
        const QString savedName = QFileInfo(saved).fileName();
        QCOMPARE(QFileInfo(saved).absolutePath(), Util::appPath(Util::AppDownloads));
        QVERIFY(paintsAsTyped(savedName));

        // The execute bit makes openFile() ask whatever suffix the name has, so the question comes
        // up for each of the texts.
        QVERIFY(QFile::setPermissions(saved, QFile::permissions(saved) | QFile::ExeUser));
        item->openFile();
        MessageBox* box = shownBox();
        QVERIFY(box);
        QVERIFY2(box->informativeText().contains(QLatin1Char('"') + item->event().name() + QLatin1Char('"')),
                 qPrintable(box->informativeText().replace(QLatin1Char('\n'), QLatin1Char(' '))));
        // The object name is the one Qt gives this label inside a message box. An empty string is
        // the good answer, so a failure prints what came instead.
        QCOMPARE(NuvvTest::labelShowsText(box->findChild<QLabel*>(QStringLiteral("qt_msgbox_informativelabel")),
                                          box->informativeText()),
                 QString());
        QVERIFY(m_catcher.urls.isEmpty());
        // Escape answers Cancel.
        const QPointer<MessageBox> asked(box);
        QTest::keyClick(box, Qt::Key_Escape);
        // The pointer turns null when the box is deleted, so this waits for more than its being
        // hidden.
        QTRY_VERIFY(!asked);
        QVERIFY(m_catcher.urls.isEmpty());
        QFile::remove(saved);
    }

    void removingTheRowDeclinesTheOffer()
    {
        FileTransfer* transfer = offer(QStringLiteral("unwanted.bin"));
        QVERIFY(transfer);
        QSignalSpy states(transfer, &FileTransfer::transferStateChanged);
        P2PItem item;
        item.setFileTransferEvent(FileTransferEvent(*transfer->event()));
        // The offer has not been answered yet, so the call must end as a decline and not as a
        // cancel.
        item.cancelOrDecline();
        QTRY_COMPARE(item.statusText()->text(), QStringLiteral("Transfer declined"));
    }

    // Deleting the offer from the history removes its row from the timeline, which declines it;
    // the other rows stay. With the offer as the only row the whole history goes at once.
    void deletingTheOfferFromTheTimelineDeclinesIt_data()
    {
        QTest::addColumn<bool>("withText");
        QTest::newRow("beside a message") << true;
        QTest::newRow("the only row") << false;
    }

    void deletingTheOfferFromTheTimelineDeclinesIt()
    {
        QFETCH(bool, withText);
        ChatMessagesView view(m_factory->talk(), anna, m_factory->sessionManager(), m_factory->emoticonController());
        view.resize(420, 300);
        view.show();
        QVERIFY(QTest::qWaitForWindowExposed(&view));
        FileTransfer* transfer = offer(withText ? QStringLiteral("beside.bin") : QStringLiteral("alone.bin"));
        QVERIFY(transfer);
        const FileTransferEvent offered(*transfer->event());
        QList<EventStorage::Event> shown;
        if (withText) {
            EventStorage::MessageEvent text;
            text.setId(QStringLiteral("text-before-offer"));
            text.setConversationId(anna);
            text.setAuthorId(anna);
            text.setBody(QStringLiteral("here it comes"));
            // Dated a minute before the offer, so the order of the two never hangs on equal times.
            text.setTimestamp(offered.timestamp().addSecs(-60));
            shown.append(text);
        }
        shown.append(offered);
        emit m_factory->talk()->eventsInserted(anna, shown);
        ChatMessagesModel* model = view.model();
        int offerRow = -1;
        QTRY_VERIFY((offerRow = rowOf(model, offered.id())) >= 0);
        // Counted once the offer has its row, so the check for one row less holds whatever else
        // the timeline shows.
        const int rows = model->rowCount();
        ChatItemContainerGraphicsWidget* container = view.containerAt(offerRow);
        QVERIFY(container);
        // Guarded, because the row is to be deleted by the timeline while the test still looks at
        // it.
        QPointer<P2PItem> row = qobject_cast<P2PItem*>(container->item());
        QVERIFY(row);
        QCOMPARE(row->fileTransfer(), transfer);

        // Starts only now, so states from before the deletion are not counted.
        QSignalSpy states(transfer, &FileTransfer::transferStateChanged);
        emit m_factory->talk()->eventsDeleted(anna, {offered});
        // The row must be gone from the model when the signal returns, so there is no retry here.
        // The decline and the deletion of the item may follow later and are waited for.
        QCOMPARE(model->rowCount(), rows - 1);
        QCOMPARE(rowOf(model, offered.id()), -1);
        QTRY_VERIFY(!states.isEmpty());
        // Only the last state counts, so steps on the way to it are allowed.
        QCOMPARE(states.constLast().at(0).value<State>(), State::Declined);
        QTRY_VERIFY(!row);
        if (withText) {
            const int textRow = rowOf(model, shown.first().id());
            QVERIFY(textRow >= 0);
            QCOMPARE(view.containerAt(textRow)->item()->type(), int(ChatItemTypes::Message));
        }
    }

    void engineDeletingTheTransferLeavesTheRow()
    {
        nuvv::IFileShareSession* share = nullptr;
        QSignalSpy started(m_media, &talk::MediaEngine::fileTransferStarted);
        // Called directly and not through offer(), because the share itself is needed further down
        // to end and destroy it.
        share = nuvv::sim::offerFile(m_engine, anna + QStringLiteral("/desk"), existingFile("dropped.bin"));
        QVERIFY(share);
        QCOMPARE(started.count(), 1);
        FileTransfer* transfer = m_media->fileTransfer(started.at(0).at(0).toString());
        QVERIFY(transfer);
        P2PItem item;
        item.setFileTransferEvent(FileTransferEvent(*transfer->event()));
        QPointer<FileTransfer> watched(transfer);
        nuvv::sim::endFileShare(share, 3);
        nuvv::sim::destroyFileShare(share);
        QTRY_VERIFY(!watched);
        QVERIFY(!item.fileTransfer());
        // Taken after the transfer has gone. Each call below then finds nothing to act on and must
        // leave the row exactly like this, rather than reach for the deleted transfer.
        const Display shown = displayOf(item);
        item.cancelOrDecline();
        item.cancelFile();
        item.acceptFile();
        item.updateProgress(100, 200);
        QCOMPARE(displayOf(item), shown);
    }

    // Slashes, percent signs, control characters and the direction override become a percent sign
    // and the hex of their UTF-8 bytes: a newline gives %0A and U+202E gives %E2%80%AE. The
    // percent sign has to be coded too, as %25, or a name that already contains %2F would end up
    // the same as one with a slash.
    void savedNamesStayInTheFolder_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("saved");
        QTest::newRow("plain") << "photo.jpg"
                               << "photo.jpg";
        QTest::newRow("climbing") << "../../.bashrc"
                                  << "..%2F..%2F.bashrc";
        QTest::newRow("absolute") << "/etc/passwd"
                                  << "%2Fetc%2Fpasswd";
        // Dots stay as they are in a longer name, as in the climbing row, since without slashes
        // they lead nowhere. A name of just two dots would still be the parent folder, so it is
        // coded and gets the word that also serves for an empty name.
        QTest::newRow("parent alone") << ".."
                                      << "%2E%2Efile";
        QTest::newRow("percent") << "100%.txt"
                                 << "100%25.txt";
        QTest::newRow("empty") << ""
                               << "file";
        QTest::newRow("direction override") << QStringLiteral("invoice\u202Efdp.exe")
                                            << "invoice%E2%80%AEfdp.exe";
        QTest::newRow("newline and escape") << "a\nb\x1b[0m.txt"
                                            << "a%0Ab%1B[0m.txt";
        // What the file system takes, with room for a number when the name is taken.
        const QString cut(QChar(0x2026));
        // The three cut names come to 239 bytes each in UTF-8, where the ellipsis takes 3: 232 + 3
        // + 4 for the suffix, then 236 + 3, then 118 letters of 2 bytes + 3. That is 16 below the
        // 255 bytes file systems commonly allow. The limit is on bytes and not on characters, and
        // the suffix outlives the cut.
        QTest::newRow("too long") << QString(300, QLatin1Char('w')) + QStringLiteral(".pdf")
                                  << QString(232, QLatin1Char('w')) + cut + QStringLiteral(".pdf");
        QTest::newRow("too long, without suffix") << QString(300, QLatin1Char('w')) << QString(236, QLatin1Char('w')) + cut;
        QTest::newRow("too long, in two-byte letters") << QString(200, QChar(0x00e9)) << QString(118, QChar(0x00e9)) + cut;
    }

    void savedNamesStayInTheFolder()
    {
        QFETCH(QString, name);
        QFETCH(QString, saved);
        const QString folder = Util::appPath(Util::AppDownloads);
        const QString path = FileTransferLink::savePath(anna, name);
        QCOMPARE(path, folder + QLatin1Char('/') + saved);
        // Stands apart from the expected text: whatever the name becomes, no part of it may lead
        // into another folder.
        QCOMPARE(QFileInfo(path).absolutePath(), folder);
    }

    // A name the client would have to cut at its NUL is not saved at all.
    void aNameWithANulIsNotSaved()
    {
        // A QString carries the NUL like any other character, while a path given to the system
        // ends there, so this name would be written as report.pdf. The empty path is the refusal,
        // and callers have to tell it from a real one.
        QCOMPARE(FileTransferLink::savePath(anna, QStringLiteral("report.pdf") + QChar::Null + QStringLiteral(".exe")),
                 QString());
    }

    void privateSessionsKeepTheirFilesApart()
    {
        const QString privy = QStringLiteral("privy@talk.zubbapp.example");
        nuvv::sim::PrivateSessionNotification notification;
        notification.setId("files-apart");
        notification.setConversation(nuvv::sim::jid(privy).get());
        notification.setAuthor(nuvv::sim::jid(me + QStringLiteral("/desktop")).get());
        notification.setRecipient(nuvv::sim::jid(privy + QStringLiteral("/phone")).get());
        notification.setTime(nuvv::sim::time(QDateTime::currentDateTimeUtc()).get());
        notification.setState(EventStorage::PrivateSessionEvent::Accepted);
        notification.setMode(14);
        m_engine->privateSessionNotification(&notification);
        // The notification takes effect through the event loop. The paths below mean something
        // only once the session is known to keep its files in private storage.
        QTRY_VERIFY(m_factory->talk()->privateSession(privy).usesPrivateStorage());
        const QString folder = Util::temporaryPath(privy, Util::Temp);
        QVERIFY(!folder.isEmpty());
        QCOMPARE(FileTransferLink::savePath(privy, QStringLiteral("secret.jpg")), folder + QStringLiteral("/secret.jpg"));
        // There is no private session with anna, so files of that chat must land elsewhere even
        // while one with somebody else is open.
        QVERIFY(!FileTransferLink::savePath(anna, QStringLiteral("open.jpg")).startsWith(folder));
    }

    // Either the suffix, in capitals or not, or the execute bit brings up the question. The last
    // row has no suffix at all, so there the bit alone decides.
    void openingAFileAsksFirstForPrograms_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<bool>("executable");
        QTest::addColumn<bool>("asks");
        QTest::newRow("picture") << "beach.jpg" << false << false;
        QTest::newRow("program in capitals") << "SETUP.EXE" << false << true;
        QTest::newRow("desktop entry") << "launch.desktop" << false << true;
        QTest::newRow("execute bit") << "tool" << true << true;
    }

    void openingAFileAsksFirstForPrograms()
    {
        QFETCH(QString, name);
        QFETCH(bool, executable);
        QFETCH(bool, asks);
        const QString path = existingFile(name);
        if (executable)
            QVERIFY(QFile::setPermissions(path, QFile::permissions(path) | QFile::ExeUser));
        P2PItem item;
        item.setFileTransferEvent(p2pEvent(true, 4, path));
        item.openFile();
        MessageBox* box = shownBox();
        if (!asks) {
            QVERIFY(!box);
            // The whole list is compared, so this also shows that the file was opened just once.
            QCOMPARE(m_catcher.urls, QList<QUrl>{QUrl::fromLocalFile(path)});
            return;
        }
        QVERIFY(box);
        QCOMPARE(box->text(), QStringLiteral("Open file?"));
        // The question names the file as the chat shows it.
        QVERIFY(box->informativeText().contains(QStringLiteral("\"report.pdf\"")));
        // Nothing may open while the question stands unanswered.
        QVERIFY(m_catcher.urls.isEmpty());
        QAbstractButton* open = nullptr;
        // Found by its label, so the order in which the box lists its buttons does not matter.
        for (QAbstractButton* button : box->buttons()) {
            if (button->text() == QStringLiteral("Open"))
                open = button;
        }
        QVERIFY(open);
        open->click();
        QCOMPARE(m_catcher.urls, QList<QUrl>{QUrl::fromLocalFile(path)});
    }

    // The file manager on the session bus shows the file itself; without one the parent folder opens.
    void showInFolderReachesTheFileManager_data()
    {
        QTest::addColumn<bool>("fileManager");
        QTest::newRow("file manager on the bus") << true;
        QTest::newRow("no file manager") << false;
    }

    void showInFolderReachesTheFileManager()
    {
        QFETCH(bool, fileManager);
        const QString path = existingFile(QStringLiteral("shown here.pdf"));
        // The fake is there in both data rows but can be reached only after publish(). Without
        // that, the same spy proves that it was not called.
        NuvvTest::FakeFileManager manager;
        if (fileManager)
            QVERIFY(manager.publish());
        P2PItem item;
        item.setFileTransferEvent(p2pEvent(true, 4, path));
        QCOMPARE(item.actionStack()->currentIndex(), int(P2PItem::OpenPage));
        GraphicsButton* button = buttonNamed(&item, QStringLiteral("OpenLocationButton"));
        QVERIFY(button);
        QSignalSpy called(&manager, &NuvvTest::FakeFileManager::called);
        emit button->clicked();
        if (fileManager) {
            // The call crosses the session bus and arrives through the event loop, so it gets up
            // to 5 seconds.
            QVERIFY(called.wait(5000));
            QCOMPARE(manager.shown, QList<QStringList>{QStringList{QUrl::fromLocalFile(path).toString()}});
            QVERIFY(m_catcher.urls.isEmpty());
        } else {
            // With nobody on the bus the folder goes out through the desktop handler, within the
            // click itself, so no wait is needed.
            QCOMPARE(m_catcher.urls, QList<QUrl>{QUrl::fromLocalFile(m_dir.path())});
            QVERIFY(called.isEmpty());
        }
    }

    void openingAGoneFileWarnsAndShowsItMissing()
    {
        const QString path = existingFile(QStringLiteral("soon-gone.txt"));
        P2PItem item;
        item.setFileTransferEvent(p2pEvent(true, 4, path));
        // No events run between this and openFile(), so the row cannot have heard of the deletion
        // yet. openFile() has to look for the file itself, warn, and correct the status line.
        QVERIFY(QFile::remove(path));
        item.openFile();
        MessageBox* box = shownBox();
        QVERIFY(box);
        QCOMPARE(box->text(), QCoreApplication::applicationName());
        QCOMPARE(box->informativeText(), QStringLiteral("File not found!"));
        QCOMPARE(item.statusText()->text(), QStringLiteral("Missing file"));
        QVERIFY(m_catcher.urls.isEmpty());
    }

    void progressShowsWhatMoved()
    {
        FileTransfer* transfer = offer(QStringLiteral("progress.bin"));
        QVERIFY(transfer);
        P2PItem item;
        item.setFileTransferEvent(FileTransferEvent(*transfer->event()));
        const QString sizeBefore = item.sizeText()->text();
        // With nothing moved yet the row keeps showing the size of the offered file instead of 0
        // bytes.
        item.updateProgress(0, 2048);
        QCOMPARE(item.sizeText()->text(), sizeBefore);
        QCOMPARE(item.progressRing()->value(), qint64(0));

        // From the first bytes on, the text tells what has moved, 512 bytes, and no longer the
        // whole size; the ring takes both numbers as they are.
        item.updateProgress(512, 2048);
        QCOMPARE(item.progressRing()->value(), qint64(512));
        QCOMPARE(item.progressRing()->maximum(), qint64(2048));
        QCOMPARE(item.sizeText()->text(), QStringLiteral("512 bytes"));

        // A report past the end shows the whole file and a full ring.
        item.updateProgress(2100, 2048);
        QCOMPARE(item.progressRing()->value(), qint64(2048));
        QCOMPARE(item.sizeText()->text(), QStringLiteral("2 KB"));
        // Ends the live offer, which would otherwise stay open in the engine the other tests
        // share.
        transfer->decline();
    }

    void aSecondTransferWaitsForTheFirstToGo()
    {
        const CloudFileEvent offered = cloudEvent(true, 1, QString());
        // Both transfers are made from the same event, so only the object tells them apart and the
        // checks compare pointers.
        auto first = std::make_unique<FileTransferCloud>(anna, offered, m_factory->sessionManager());
        FileTransferCloud second(anna, offered, m_factory->sessionManager());
        CloudItem item;
        item.setFileTransfer(first.get());
        // Must be ignored while the first transfer lives, or the row would lose hold of a transfer
        // it is still showing.
        item.setFileTransfer(&second);
        QCOMPARE(item.fileTransfer(), static_cast<FileTransfer*>(first.get()));
        // Deleting the transfer clears the row's pointer at once, with no turn of the event loop.
        // The second one does not move up by itself: it was refused, not queued, and has to be set
        // again.
        first.reset();
        QVERIFY(!item.fileTransfer());
        item.setFileTransfer(&second);
        QCOMPARE(item.fileTransfer(), static_cast<FileTransfer*>(&second));
    }

    void actionsWithoutATransferDoNothing()
    {
        CloudItem item;
        item.setFileTransferEvent(cloudEvent(false, 4, m_dir.filePath("nothing.jpg")));
        // No transfer runs for a stored event with automatic download not called for, so
        // cancelling and progress have nothing to act on and neither status nor page may change.
        const Display shown = displayOf(item);
        item.cancelFile();
        item.cancelOrDecline();
        item.updateProgress(10, 20);
        QCOMPARE(displayOf(item), shown);
    }

    void cloudRowShowsTheStoredEvent_data()
    {
        QTest::addColumn<bool>("incoming");
        QTest::addColumn<int>("status");
        QTest::addColumn<bool>("fileExists");
        QTest::addColumn<Display>("display");
        // The status line must really be empty here, while the empty colour matches whatever the
        // row has, since an empty line shows none.
        const Display download{QString(), QString(), true, CloudItem::DownloadPage, true};
        // A cloud file that is gone can be fetched again, so where a peer-to-peer row would report
        // a missing file, this one offers the download, also after a failed one. A sent file keeps
        // its status line beside the download, whereas a failed upload has no actions at all.
        QTest::newRow("received, file there")
            << true << 4 << true
            << Display{QStringLiteral("File received"), sentGreen, true, CloudItem::OpenPage, true};
        QTest::newRow("received, file gone, no auto download") << true << 4 << false << download;
        QTest::newRow("offered") << true << 1 << false << download;
        QTest::newRow("incoming download failed") << true << 10 << false << download;
        QTest::newRow("sent, file there")
            << false << 4 << true << Display{QStringLiteral("File sent"), sentGreen, true, CloudItem::OpenPage, true};
        QTest::newRow("sent, file gone")
            << false << 4 << false
            << Display{QStringLiteral("File sent"), sentGreen, true, CloudItem::DownloadPage, true};
        QTest::newRow("upload failed")
            << false << 10 << true << Display{QStringLiteral("Transfer failed"), failedRed, false, -1, false};
        QTest::newRow("upload canceled")
            << false << 9 << true << Display{QStringLiteral("Transfer canceled"), failedRed, false, -1, false};
        // Stored under way by a run that ended before the upload: no transfer of it runs now.
        for (int underWay : {1, 2, 3})
            QTest::addRow("upload left under way, status %d", underWay)
                << false << underWay << true << Display{QStringLiteral("Transfer failed"), failedRed, false, -1, false};
    }

    void cloudRowShowsTheStoredEvent()
    {
        QFETCH(bool, incoming);
        QFETCH(int, status);
        QFETCH(bool, fileExists);
        QFETCH(Display, display);
        // With automatic download on, a received file that is gone would start loading at once
        // instead of showing the download page.
        m_factory->settings()->setFileAutoDownload(false);
        const QString path = fileExists ? existingFile(QStringLiteral("stored.jpg")) : m_dir.filePath("gone.jpg");
        NuvvTest::GraphicsSceneFixture fixture(QSize(420, 140));
        auto* item = new CloudItem;
        fixture.scene.addItem(item);
        item->setFileTransferEvent(cloudEvent(incoming, status, path));
        QCOMPARE(displayOf(*item), display);
    }

    void cloudEventWithoutStatusChangesNothing()
    {
        CloudItem item;
        const Display before = displayOf(item);
        // Status 0 makes the row pass over the event as a whole, so not even the name is filled
        // in. The peer-to-peer row differs and shows a status line for such an event.
        item.setFileTransferEvent(cloudEvent(true, 0, existingFile("nostatus.jpg")));
        QCOMPARE(displayOf(item), before);
        QVERIFY(item.nameText()->text().isEmpty());
    }

    void automaticDownloadStartsWhileFilling()
    {
        m_factory->settings()->setFileAutoDownload(true);
        CloudItem item;
        item.setFileTransferEvent(cloudEvent(true, 4, m_dir.filePath("auto.jpg")));
        // The transfer must be there as soon as the row is filled, without a click or a turn of
        // the event loop.
        QVERIFY(item.fileTransfer());
        // Stops the download so that it does not run on after the row has gone.
        item.cancelFile();
        m_factory->settings()->setFileAutoDownload(false);
    }

    // The device fills up under the download: the row says so beside its download arrow,
    // the downloads hold nothing of it, and another try with room keeps the file.
    void aDownloadOntoAFullDiskSaysWhy()
    {
        NuvvTest::CloudStorage storage;
        storage.install(NuvvTest::signInService());
        // These 262144 bytes are 64 times the 4096 the limit below allows, so the first try is
        // sure to run into it.
        const QByteArray content = NuvvTest::patternBytes(256 * 1024);
        storage.putObject(QStringLiteral("anna/full.bin"), content);
        CloudFileEvent event = cloudEvent(true, 4, QString());
        event.setId(QStringLiteral("cloud-full-disk"));
        event.setName(QStringLiteral("full.bin"));
        event.setUrl(storage.objectUrl(QStringLiteral("anna/full.bin")));
        // Hash and size are those of the stored object, so the second try can fail neither check
        // and the lack of room is the only difference between the two.
        event.setHash(QString::fromLatin1(FileTransfer::dataHashsum(content)));
        event.setSize(content.size());
        // Off, so that the download begins only with downloadFile(), inside the block with the
        // limit.
        m_factory->settings()->setFileAutoDownload(false);
        NuvvTest::GraphicsSceneFixture fixture(QSize(420, 140));
        auto* item = new CloudItem;
        fixture.scene.addItem(item);
        item->setFileTransferEvent(event);
        const QDir downloads(Util::appPath(Util::AppDownloads));
        // Compared with a later listing, so files from other tests do not matter but a partial
        // file left by the failed try would show.
        const QStringList before = downloads.entryList(QDir::Files);

        {
            // Holds for this block only. It has to be lifted before the screenshot and the second
            // try, which both write files.
            const NuvvTest::FileSizeLimit full{4096};
            item->downloadFile();
            // The parentheses round the expected value keep its commas from splitting the macro's
            // arguments.
            QTRY_COMPARE(displayOf(*item), (Display{QStringLiteral("Not enough disk space"), failedRed, true,
                                                   CloudItem::DownloadPage, true}));
        }
        QCOMPARE(downloads.entryList(QDir::Files), before);
        fixture.scene.setBackgroundBrush(Qt::white);
        // No layout sizes a lone row in a scene, so it gets the height its content asks for at a
        // width of 420.
        item->resize(420, item->effectiveSizeHint(Qt::PreferredSize, QSizeF(420, -1)).height());
        QVERIFY(!NuvvTest::saveScreenshot(&fixture.view, QStringLiteral("filerow-full-disk")).isEmpty());

        item->downloadFile();
        QTRY_COMPARE(item->statusText()->text(), QStringLiteral("File received"));
        QCOMPARE(NuvvTest::readBytes(item->event().localFile()), content);
        QFile::remove(item->event().localFile());
    }

    // Read off the window's thread: the row shows the file picture until the thumbnail is
    // read, and a refused or broken one leaves it there.
    void aThumbnailShowsAtItsOwnSize_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QByteArray>("content");
        // An invalid size stands for a picture that must not show.
        QTest::addColumn<QSize>("shown");
        const QByteArray png = NuvvTest::encodedImage(NuvvTest::noiseImage(120, 80), "PNG");
        QTest::newRow("png") << "thumb.png" << png << QSize(120, 80);
        QTest::newRow("no extension") << "thumb" << png << QSize(120, 80);
        // 1200 by 600 comes down to 480 by 240, both sides times 0.4, so the proportions are kept.
        QTest::newRow("larger than a row takes") << "large.png"
                                                 << NuvvTest::encodedImage(NuvvTest::noiseImage(1200, 600), "PNG")
                                                 << QSize(480, 240);
        QTest::newRow("cannot be decoded") << "broken.png" << QByteArray("not a picture") << QSize();
        QTest::newRow("20000 empty scans") << "scans.jpg" << NuvvFuzz::declaredJpeg(4096, 4096, 20000) << QSize();
        // 65535 is the largest side a JPEG header can state. Decoded in full at four bytes a
        // pixel, such a picture would take about 17 GB.
        QTest::newRow("65535 square jpeg") << "huge.jpg" << NuvvFuzz::declaredJpeg(65535, 65535, 1) << QSize();
        // A drawing renders for as long as it likes, whatever its name says.
        QTest::newRow("drawing named as a jpeg")
            << "drawing.jpg" << NuvvTest::readBytes(NuvvTest::pictureCorpusFile("svg_4096_square_ten_million_gradients.svg"))
            << QSize();
    }

    void aThumbnailShowsAtItsOwnSize()
    {
        QFETCH(QString, name);
        QFETCH(QByteArray, content);
        QFETCH(QSize, shown);
        CloudFileEvent event = cloudEvent(false, 4, m_dir.filePath("sent.jpg"));
        event.setThumbnailUrl(QUrl(QStringLiteral("https://cloud.example/thumb")));
        // The thumbnail already has a local copy, so the row reads that file and has no need of
        // the address set above.
        event.setThumbnailLocalFile(existingFile(name, content));
        // Decoded thumbnails are shared through this cache. A picture left in it could show at
        // once, and the check that the row is still reading would fail.
        QPixmapCache::clear();
        NuvvTest::LogCapture log;
        CloudItem item;
        QSignalSpy resized(&item, &AbstractChatItemGraphicsWidget::contentSizeChanged);
        item.setFileTransferEvent(event);
        // Nothing is decoded on the window's thread.
        QVERIFY(item.isReadingThumbnail());
        // 90 by 90 is the bubble round the file picture, which stands in until the reading is
        // done.
        QCOMPARE(item.bubble()->maximumSize(), QSizeF(90, 90));
        QTRY_VERIFY(!item.isReadingThumbnail());
        // A refused file ends the reading with the bubble unchanged and its background visible. A
        // thumbnail instead fixes the smallest and largest size of the bubble to its own and hides
        // the background.
        if (!shown.isValid()) {
            QCOMPARE(item.bubble()->maximumSize(), QSizeF(90, 90));
            QVERIFY(item.bubble()->isBackgroundVisible());
            return;
        }
        QCOMPARE(item.picture()->pixmap().size(), shown);
        QCOMPARE(item.bubble()->minimumSize(), QSizeF(shown));
        QCOMPARE(item.bubble()->maximumSize(), QSizeF(shown));
        QVERIFY(!item.bubble()->isBackgroundVisible());
        // Read after the row was placed, the picture has the timeline place its rows again.
        QCOMPARE(resized.count(), 1);

        // Filled again, or made again as the timeline scrolls, it shows at once.
        item.setFileTransferEvent(event);
        QVERIFY(!item.isReadingThumbnail());
        QCOMPARE(resized.count(), 1);
        CloudItem again;
        again.setFileTransferEvent(event);
        QVERIFY(!again.isReadingThumbnail());
        QCOMPARE(again.picture()->pixmap().size(), shown);
    }

    // A row that goes while its thumbnail is read is not reached by the result.
    void aRowGoneWhileItsThumbnailIsReadIsLeftAlone()
    {
        CloudFileEvent event = cloudEvent(false, 4, m_dir.filePath("sent.jpg"));
        event.setThumbnailUrl(QUrl(QStringLiteral("https://cloud.example/thumb")));
        event.setThumbnailLocalFile(
            existingFile(QStringLiteral("gone.png"), NuvvTest::encodedImage(NuvvTest::noiseImage(400, 400), "PNG")));
        // The first row would otherwise find the picture ready and start no read.
        QPixmapCache::clear();
        // Twenty rounds let the deletion meet the read at different moments. No events run inside
        // the loop, so a finished read cannot hand over its result and each new row has to start
        // its own.
        for (int i = 0; i < 20; ++i) {
            auto* item = new CloudItem;
            item->setFileTransferEvent(event);
            QVERIFY(item->isReadingThumbnail());
            delete item;
        }
        // The order matters: the readers finish, then what they posted is delivered, then deferred
        // deletions run, which processEvents() leaves alone. A result that still reached for a
        // deleted row would do so in here.
        QThreadPool::globalInstance()->waitForDone();
        QCoreApplication::processEvents();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }

    // A preview a peer names on another server than the service's storage is not fetched:
    // the row keeps the file's picture and that server hears nothing.
    void thumbnailOnAnotherServerIsNotFetched()
    {
        NuvvTest::TestService elsewhere;
        QVERIFY(elsewhere.start());
        // The other server would answer with a good picture, so the empty list of requests shows a
        // refusal and not a failed fetch.
        elsewhere.script("GET", QStringLiteral("/storage/seen.png"),
                         {NuvvTest::TestAnswer::withStatus(200, NuvvTest::encodedImage(NuvvTest::noiseImage(120, 80), "PNG"))});
        CloudFileEvent event = cloudEvent(true, 1, QString());
        event.setThumbnailUrl(QUrl(elsewhere.origin().toString() + QStringLiteral("/storage/seen.png")));
        // Stands before the row is filled, so a refusal logged while filling is caught too.
        NuvvTest::LogCapture log;
        CloudItem item;
        item.setFileTransferEvent(event);
        // Called outright, so the test does not hang on whether filling the row already asks for
        // the thumbnail.
        item.downloadThumbnail();
        QTRY_VERIFY(!item.isDownloadingThumbnail());
        QVERIFY(!item.isReadingThumbnail());
        QCOMPARE(item.bubble()->maximumSize(), QSizeF(90, 90));
        QCOMPARE(elsewhere.requests().size(), 0);
        QVERIFY(!log.messages().filter(QStringLiteral("Refusing to fetch media from outside")).isEmpty());
    }

    void oddThumbnailAddressesShowTheFilePicture_data()
    {
        QTest::addColumn<QString>("url");
        QTest::newRow("empty") << QString();
        // An address with a scheme but neither host nor path: not empty, yet nothing that could be
        // loaded.
        QTest::newRow("bare scheme") << "file:";
    }

    void oddThumbnailAddressesShowTheFilePicture()
    {
        QFETCH(QString, url);
        CloudFileEvent event = cloudEvent(true, 1, QString());
        event.setThumbnailUrl(QUrl(url));
        CloudItem item;
        item.setFileTransferEvent(event);
        QCOMPARE(item.bubble()->maximumSize(), QSizeF(90, 90));
        item.downloadThumbnail();
        // The second call meets whatever the first one left behind; both only have to return.
        item.downloadThumbnail();
    }

    void voiceTimeText_data()
    {
        // The duration is in milliseconds and is cut, not rounded, to whole seconds: 59999 gives
        // 00:59. Minutes run on past 59, so 3600000 gives 60:00 and there is no field for hours.
        QTest::addColumn<qint64>("duration");
        QTest::addColumn<QString>("text");
        QTest::newRow("nothing") << qint64(0) << "00:00";
        QTest::newRow("a minute and a second") << qint64(61000) << "01:01";
        QTest::newRow("just under a minute") << qint64(59999) << "00:59";
        QTest::newRow("an hour") << qint64(3600000) << "60:00";
    }

    void voiceTimeText()
    {
        QFETCH(qint64, duration);
        QFETCH(QString, text);
        VoiceItem item;
        item.setDuration(duration);
        QCOMPARE(item.timeText()->text(), text);
        // The box holds the whole text, not "00:0".
        const QFontMetricsF metrics(item.timeText()->textItem()->font());
        QVERIFY(item.timeText()->maximumWidth() >= metrics.horizontalAdvance(text));
    }

    // The slider can be moved only on the play page, that is, when the file is there. A file that
    // is gone leads to the download page in both directions, and only the failed upload has
    // nothing to fetch and shows the error page.
    void voiceRowShowsTheStoredEvent_data()
    {
        QTest::addColumn<bool>("incoming");
        QTest::addColumn<int>("status");
        QTest::addColumn<bool>("fileExists");
        QTest::addColumn<int>("page");
        QTest::addColumn<bool>("sliderEnabled");
        QTest::newRow("received, file there") << true << 4 << true << int(VoiceItem::PlayPage) << true;
        QTest::newRow("received, file gone") << true << 4 << false << int(VoiceItem::DownloadPage) << false;
        QTest::newRow("offered") << true << 1 << false << int(VoiceItem::DownloadPage) << false;
        QTest::newRow("download failed") << true << 10 << false << int(VoiceItem::DownloadPage) << false;
        QTest::newRow("sent, file there") << false << 4 << true << int(VoiceItem::PlayPage) << true;
        QTest::newRow("sent, file gone") << false << 4 << false << int(VoiceItem::DownloadPage) << false;
        QTest::newRow("upload failed") << false << 10 << true << int(VoiceItem::ErrorPage) << false;
    }

    void voiceRowShowsTheStoredEvent()
    {
        QFETCH(bool, incoming);
        QFETCH(int, status);
        QFETCH(bool, fileExists);
        QFETCH(int, page);
        QFETCH(bool, sliderEnabled);
        // Otherwise the rows whose file is gone would start loading instead of resting on the
        // download page.
        m_factory->settings()->setVoiceMessagesAutoDownload(false);
        const QString path = fileExists ? existingFile(QStringLiteral("voice.m4a")) : m_dir.filePath("no-voice.m4a");
        VoiceItem item;
        item.setFileTransferEvent(cloudEvent(incoming, status, path, true));
        QCOMPARE(item.actionStack()->currentIndex(), page);
        QCOMPARE(item.slider()->isEnabled(), sliderEnabled);
        QCOMPARE(item.timeText()->text(), QStringLiteral("00:07"));
        // The event gives 7 seconds and the slider counts milliseconds. Length and time show even
        // when the file is not there yet.
        QCOMPARE(item.slider()->maximum(), qint64(7000));
        m_factory->settings()->setVoiceMessagesAutoDownload(true);
    }

    void failedVoiceUploadDropsItsRecording()
    {
        const QString path = existingFile(QStringLiteral("recording.m4a"));
        VoiceItem item;
        // Filling the row is enough to delete the file: an outgoing voice message with status 9
        // cannot be played from its row any more, so its recording is not kept.
        item.setFileTransferEvent(cloudEvent(false, 9, path, true));
        QCOMPARE(item.actionStack()->currentIndex(), int(VoiceItem::ErrorPage));
        QVERIFY(!QFile::exists(path));
    }

    void voiceAutoDownloadStartsWhileFilling()
    {
        m_factory->settings()->setVoiceMessagesAutoDownload(true);
        VoiceItem item;
        item.setFileTransferEvent(cloudEvent(true, 4, m_dir.filePath("incoming-voice.m4a"), true));
        QVERIFY(item.fileTransfer());
        QSignalSpy states(item.fileTransfer(), &FileTransfer::transferStateChanged);
        // The ring cancels the download.
        emit item.progressRing()->clicked();
        // A cancelled download falls back to the download page, from which it can be tried again.
        QTRY_COMPARE(item.actionStack()->currentIndex(), int(VoiceItem::DownloadPage));
    }

    void onlyOneVoiceMessagePlays()
    {
        VoiceItem a;
        VoiceItem b;
        VoiceItem c;
        // Only rows that have joined hear of each other's playback.
        for (VoiceItem* item : {&a, &b, &c})
            VoiceItem::joinPlayback(item);
        QSignalSpy aPaused(&a, &VoiceItem::paused);
        // The state is fed in by hand, so the test needs no sound and no real file.
        a.playbackStateChanged(VoicePlayer::PlayingState);
        QCOMPARE(VoiceItem::playingItem(), &a);
        // b only announces itself here. The announcement alone must pause a and leave nobody
        // playing, before b has actually begun.
        emit b.aboutToBePlaying();
        QCOMPARE(aPaused.count(), 1);
        QVERIFY(!VoiceItem::playingItem());
        b.playbackStateChanged(VoicePlayer::PlayingState);
        QCOMPARE(VoiceItem::playingItem(), &b);
        b.playbackStateChanged(VoicePlayer::PausedState);
        QVERIFY(!VoiceItem::playingItem());
        QSignalSpy bPaused(&b, &VoiceItem::paused);
        emit c.aboutToBePlaying();
        // b had already paused by itself, so the announcement of c must not pause it a second
        // time.
        QVERIFY(bPaused.isEmpty());
    }

    void rowsScreenshot()
    {
        NuvvTest::GraphicsSceneFixture fixture(QSize(420, 420));
        fixture.scene.setBackgroundBrush(Qt::white);
        auto* received = new P2PItem;
        received->setFileTransferEvent(p2pEvent(true, 4, existingFile("minutes.pdf")));
        auto* failed = new P2PItem;
        failed->setFileTransferEvent(p2pEvent(false, 10, existingFile("failed.pdf")));
        auto* offered = new CloudItem;
        offered->setFileTransferEvent(cloudEvent(true, 1, QString()));
        auto* voice = new VoiceItem;
        voice->setFileTransferEvent(cloudEvent(false, 4, existingFile("said.m4a"), true));
        // Adds up the heights, so each row starts where the one above it ends.
        qreal y = 0;
        for (QGraphicsWidget* item : std::initializer_list<QGraphicsWidget*>{received, failed, offered, voice}) {
            fixture.scene.addItem(item);
            item->resize(420, item->effectiveSizeHint(Qt::PreferredSize, QSizeF(420, -1)).height());
            item->setPos(0, y);
            y += item->size().height();
        }
        QVERIFY(fixture.exposed);
        QVERIFY(!NuvvTest::saveScreenshot(&fixture.view, QStringLiteral("filerows")).isEmpty());
    }
};

// The class is declared in a source file, so its moc output has to be included after it.
NUVV_TEST_MAIN(TestFileRows)
#include "tst_filerows.moc"
