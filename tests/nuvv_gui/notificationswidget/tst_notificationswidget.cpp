/*
 * Drives a NotificationsWidget through arrivals, removals, clicks and waiting, and checks the
 * result in its position, opacity, rows and painted pixels. One signed-in factory lives for the
 * whole run, while each test gets a fresh widget of fixed width. Helpers reach the widget's
 * animations, timer and buttons by object name and its rows through the view, and many tests first
 * wait until the window rests in the corner. Painting is checked apart from the window: the first
 * row is drawn into an image, and the rectangles reported by the delegate tell where to sample it.
 */
#include "grabhelpers.h"
#include "screenshots.h"
#include "signedin.h"
#include "support/gui/rowfixture.h"
#include "testmain.h"

#include "activity_v2/notificationitemdelegate.h"
#include "activity_v2/notificationsview.h"
#include "activity_v2/notificationswidget.h"
#include "util/formatting.h"
#include "widgets/button.h"

#include <QAbstractTextDocumentLayout>
#include <QPainter>
#include <QPropertyAnimation>
#include <QScreen>
#include <QSignalSpy>
#include <QTextDocument>
#include <QTimer>

namespace {

using Notification = NotificationsWidget::Notification;

// Long enough to need more than three lines in a 240 pixel wide row, which the fade test depends
// on.
const QString longText = QStringLiteral(
    "We meet at the station at nine, bring boots and a warm coat, the path up the hill is wet after the rain and "
    "the hut at the top has no heating, so a flask of tea is a good idea as well.");

// Every call gives a fresh id, so two notifications for one JID share only the conversation. A
// test that sees one replace the other has therefore seen a match by JID, not by id.
Notification notification(const QString& jid, const QString& text = QStringLiteral("See you tomorrow"),
                          int type = 3)
{
    static int events = 0;
    Notification n;
    n.id = QStringLiteral("event-%1").arg(++events);
    n.conversationJid = jid;
    n.title = QStringLiteral("Anna Lind");
    n.subtitle = QStringLiteral("New message");
    n.text = text;
    // avatar() compares painted pixels with this same green, so the two must change together.
    n.pixmap = NuvvTest::solidPixmap(32, QColor(0x20, 0x80, 0x20));
    n.notificationType = type;
    return n;
}

QString jid(int number)
{
    return QStringLiteral("user%1@talk.zubbapp.example").arg(number);
}

// The screen without panels and docks. QRect::bottom() and right() are the last pixel inside, so a
// 1920 by 1040 area at the origin gives 1919 and 1039.
QRect workArea()
{
    return QGuiApplication::primaryScreen()->availableGeometry();
}

// Tells the colours of a picture from text: greys have saturation 0 whatever their brightness. The
// lower bound on value drops near-black pixels, where a small difference between channels already
// gives a high saturation.
bool isSaturated(const QColor& color)
{
    return color.hsvSaturation() > 120 && color.value() > 80;
}

} // namespace

class TestNotificationsWidget : public QObject
{
    Q_OBJECT

private:
    std::unique_ptr<Factory> m_factory;
    // Declared after the factory, so it is destroyed first if both are still set at the end.
    std::unique_ptr<NotificationsWidget> m_widget;

    // The lookup goes by object name and gives null when no child has it. The callers dereference
    // the result at once, so a renamed animation, timer or button in the widget has to be renamed
    // here too.
    QPropertyAnimation* animation(const char* name) const
    {
        return m_widget->findChild<QPropertyAnimation*>(QLatin1String(name));
    }
    QTimer* autoHideTimer() const { return m_widget->findChild<QTimer*>(QStringLiteral("autoHideTimer")); }
    QAbstractItemModel* model() const { return m_widget->view()->model(); }
    Button* viewAllButton() const { return m_widget->findChild<Button*>(QStringLiteral("viewAllButton")); }
    NotificationItemDelegate* delegate() const
    {
        return qobject_cast<NotificationItemDelegate*>(m_widget->view()->itemDelegate());
    }
    // Adds and waits until the window has slid into the corner.
    bool showInCorner(const Notification& n)
    {
        m_widget->addNotification(n);
        // Both conditions are needed: the slide is also stopped before it has ever started, and
        // the timer marks the window as shown. If both hold already, as when a row joins a resting
        // window, this returns without waiting; after a timeout it returns false.
        return QTest::qWaitFor([this] {
            return animation("slideAnimation")->state() == QAbstractAnimation::Stopped && autoHideTimer()->isActive();
        });
    }
    // Exact to the pixel. With an area whose bottom() is 1039 and a window 200 high, y must be
    // 839. The height is read afresh, so a window that grew or shrank must also have moved.
    bool inCorner() const
    {
        const QRect area = workArea();
        return m_widget->y() == area.bottom() - m_widget->height() && m_widget->x() == area.right() - m_widget->width();
    }
    // The first row painted alone at the application's pixel ratio, with its parts.
    QImage paintRow(NotificationItemDelegate::ItemParts* parts, int width = 240)
    {
        // Needs at least one row in the model; the window itself may still be sliding.
        const QModelIndex index = model()->index(0, 0);
        QStyleOptionViewItem option;
        // The height of 1 is a placeholder: sizeHint() gets the width first, and its answer
        // becomes the real height. The parts are then computed from the same option that is
        // painted, so their rectangles fit the image.
        option.rect = QRect(0, 0, width, 1);
        option.rect.setHeight(delegate()->sizeHint(option, index).height());
        *parts = delegate()->layoutParts(option, index);
        const qreal ratio = qApp->devicePixelRatio();
        // Sized in device pixels but painted in logical ones: at ratio 2 a row of 240 by 60 gives
        // an image of 480 by 120, while the parts keep their logical coordinates.
        QImage image(option.rect.size() * ratio, QImage::Format_ARGB32_Premultiplied);
        image.setDevicePixelRatio(ratio);
        image.fill(Qt::white);
        QPainter painter(&image);
        delegate()->paint(&painter, option, index);
        return image;
    }

private slots:
    void initTestCase()
    {
        // Ten seconds shown and two of fading become 500 and 100 ms: short, yet long enough for
        // the checks between them on a busy machine.
        qputenv("ZUBB_TIME_SCALE", "20");
        QCoreApplication::setApplicationName(QStringLiteral("ZubbApp"));
        nuvv::sim::resetWorld();
        m_factory = NuvvTest::signedInFactory(QStringLiteral("me@talk.zubbapp.example"));
        QVERIFY(m_factory);
    }
    // The pixel checks count on these two sizes: avatar() expects the right edge at 240 - 5, and
    // textPlacementAndFade() starts the content at 5 + 32 + 5.
    void init()
    {
        m_widget = std::make_unique<NotificationsWidget>();
        m_widget->setFixedWidth(240);
        m_widget->setIconSize(32);
    }
    // Runs after a failed test as well, so a window left open by an early return doesn't reach the
    // next test.
    void cleanup() { m_widget.reset(); }
    void cleanupTestCase() { m_factory.reset(); }

    void windowKind()
    {
        const Qt::WindowFlags flags = m_widget->windowFlags();
        QVERIFY(flags & Qt::WindowStaysOnTopHint);
        QVERIFY(flags & Qt::FramelessWindowHint);
        QVERIFY(flags & Qt::WindowDoesNotAcceptFocus);
        // Qt::ToolTip is made of several bits, some shared with other window types. A plain "and"
        // would be non-zero for an ordinary window too, so the whole value is compared.
        QCOMPARE(flags & Qt::ToolTip, Qt::ToolTip);
        QVERIFY(m_widget->testAttribute(Qt::WA_ShowWithoutActivating));
        QCOMPARE(autoHideTimer()->interval(), 500);
        QCOMPARE(animation("fadeAnimation")->duration(), 100);
    }

    // Slide in, shown, fade, faded below the work area and empty, then in again.
    void lifeCycle()
    {
        QSignalSpy slides(animation("slideAnimation"), &QAbstractAnimation::stateChanged);
        QSignalSpy fades(animation("fadeAnimation"), &QAbstractAnimation::finished);
        m_widget->addNotification(notification(jid(1)));
        QVERIFY(m_widget->isVisible());
        QCOMPARE(animation("slideAnimation")->state(), QAbstractAnimation::Running);
        // No event has been processed since the arrival, so the window is still at the start of
        // its slide, with its top on the last line of the work area.
        QCOMPARE(m_widget->y(), workArea().bottom());
        QTRY_VERIFY(autoHideTimer()->isActive());
        QVERIFY(inCorner());
        QCOMPARE(m_widget->windowOpacity(), 1.0);

        QVERIFY(fades.wait(5000));
        // After the fade the window isn't hidden but parked: still visible to Qt, fully
        // transparent and back at the start of the slide. Only the rows are gone.
        QVERIFY(m_widget->isVisible());
        QCOMPARE(m_widget->y(), workArea().bottom());
        QCOMPARE(model()->rowCount(), 0);
        QCOMPARE(m_widget->windowOpacity(), 0.0);

        const int slidesBefore = slides.count();
        m_widget->addNotification(notification(jid(2)));
        // Going from stopped to running is one state change, emitted inside addNotification(), so
        // the count grows by exactly one before any event is processed.
        QCOMPARE(slides.count(), slidesBefore + 1);
        QCOMPARE(m_widget->windowOpacity(), 1.0);
        QTRY_VERIFY(inCorner());
        QCOMPARE(model()->rowCount(), 1);
    }

    // While shown, the same conversation replaces its row (JID in any case), goes to the
    // top and restarts the timer, without sliding again.
    void sameConversationReplaces()
    {
        QVERIFY(showInCorner(notification(jid(1), QStringLiteral("first"))));
        const Notification second = notification(jid(2), QStringLiteral("second"));
        QVERIFY(showInCorner(second));
        // Created once both rows are in place, so the first slide isn't counted and any change
        // seen here comes from the replacement.
        QSignalSpy slides(animation("slideAnimation"), &QAbstractAnimation::stateChanged);
        Notification again = notification(jid(1).toUpper(), QStringLiteral("third"));
        // In the same millisecond as the one before: the later arrival is still on top.
        again.time = second.time;
        m_widget->addNotification(again);
        QCOMPARE(slides.count(), 0);
        QCOMPARE(model()->rowCount(), 2);
        QCOMPARE(model()->index(0, 0).data(NotificationsView::TextRole).toString(), QStringLiteral("third"));
        QVERIFY(autoHideTimer()->isActive());
        // Of the 500 ms interval, up to 350 may have passed by now, which leaves room for a slow
        // machine.
        QVERIFY(autoHideTimer()->remainingTime() > 150);
        QVERIFY(inCorner());
    }

    // One arriving while the window fades stops the fade where the window is.
    void arrivalDuringFade()
    {
        QVERIFY(showInCorner(notification(jid(1))));
        QPropertyAnimation* fade = animation("fadeAnimation");
        bool added = false;
        // The arrival is triggered by the fade itself rather than by a guessed delay. It comes 10
        // ms into a fade of 100, and from a timer, so the widget isn't called back from inside its
        // own state change. The flag keeps a later fade from adding another row.
        connect(fade, &QAbstractAnimation::stateChanged, m_widget.get(), [&](QAbstractAnimation::State state) {
            if (state == QAbstractAnimation::Running && !added) {
                added = true;
                QTimer::singleShot(10, m_widget.get(), [&] { m_widget->addNotification(notification(jid(2))); });
            }
        });
        QTRY_VERIFY(added);
        // Two rows prove that the fade didn't run to its end, since that would have emptied the
        // list first.
        QTRY_COMPARE(model()->rowCount(), 2);
        QCOMPARE(fade->state(), QAbstractAnimation::Stopped);
        QCOMPARE(m_widget->windowOpacity(), 1.0);
        QVERIFY(inCorner());
        QVERIFY(autoHideTimer()->isActive());
        QCOMPARE(animation("slideAnimation")->state(), QAbstractAnimation::Stopped);
    }

    // Five rows at most, the oldest going; "View all messages" only at five.
    void fiveRows()
    {
        // Fixed, rising times make the order certain: user1 is the oldest at 9:00:01 and user6 the
        // newest at 9:00:06. With five rows kept, user6 is at the top, user2 at the bottom and
        // user1 is gone.
        QDateTime time = QDateTime(QDate(2026, 12, 1), QTime(9, 0), Qt::UTC);
        for (int i = 1; i <= 6; ++i) {
            Notification n = notification(jid(i));
            n.time = time.addSecs(i);
            m_widget->addNotification(n);
            QTest::qWait(1);
            // isVisibleTo() asks whether the button would show if the window did, so the answer
            // doesn't depend on the state of the window.
            QCOMPARE(viewAllButton()->isVisibleTo(m_widget.get()), i >= 5);
        }
        QCOMPARE(model()->rowCount(), 5);
        QCOMPARE(model()->index(0, 0).data(NotificationsView::ConversationJidRole).toString(), jid(6));
        QCOMPARE(model()->index(4, 0).data(NotificationsView::ConversationJidRole).toString(), jid(2));
        QTRY_VERIFY(inCorner());
        NuvvTest::saveScreenshot(m_widget.get(), QStringLiteral("notifications-five-rows"));
    }

    // Type 7 differs from the helper's default of 3, so the signal must carry the type of the
    // clicked row. The click goes to the viewport, because visualRect() uses its coordinates.
    void rowClick()
    {
        QVERIFY(showInCorner(notification(jid(1), QStringLiteral("hi"), 7)));
        QSignalSpy clicked(m_widget.get(), &NotificationsWidget::notificationClicked);
        const QRect row = m_widget->view()->visualRect(model()->index(0, 0));
        QTest::mouseClick(m_widget->view()->viewport(), Qt::LeftButton, {}, row.center());
        QCOMPARE(clicked.count(), 1);
        QCOMPARE(clicked.first(), (QVariantList{jid(1), 7}));
        QVERIFY(!m_widget->isVisible());
        QCOMPARE(model()->rowCount(), 0);
    }

    // Five rows are needed for the button to show. The click is sent straight to the button, so
    // there is no need to wait for the slide.
    void viewAllClick()
    {
        for (int i = 1; i <= 5; ++i)
            m_widget->addNotification(notification(jid(i)));
        QSignalSpy clicked(m_widget.get(), &NotificationsWidget::notificationClicked);
        QTest::mouseClick(viewAllButton(), Qt::LeftButton);
        QCOMPARE(clicked.count(), 1);
        // The same signal as for a row, with a null JID because no single conversation was chosen.
        QCOMPARE(clicked.first(), (QVariantList{QString(), 15}));
        QVERIFY(!m_widget->isVisible());
    }

    // Removing one conversation leaves the others; the window closes once the list is empty.
    void removeOneConversation()
    {
        QVERIFY(showInCorner(notification(jid(1))));
        QVERIFY(showInCorner(notification(jid(2))));
        const int twoRows = m_widget->height();
        m_widget->removeNotifications(jid(1).toUpper());
        QCOMPARE(model()->rowCount(), 1);
        QVERIFY(m_widget->isVisible());
        QVERIFY(m_widget->height() < twoRows);
        // The window is anchored by its lower edge: when it goes from 160 to 100 high, y has to
        // grow by 60 to keep it in the corner.
        QVERIFY(inCorner());
        m_widget->removeNotifications(QStringLiteral("nobody@talk.zubbapp.example"));
        QCOMPARE(model()->rowCount(), 1);
        m_widget->removeNotifications(jid(2));
        QVERIFY(!m_widget->isVisible());
        QCOMPARE(model()->rowCount(), 0);
    }

    // The second arrival isn't waited for, so the removal follows directly. The hidden window must
    // also be back at the start position, from where the next slide begins.
    void removeAll()
    {
        QVERIFY(showInCorner(notification(jid(1))));
        m_widget->addNotification(notification(jid(2)));
        m_widget->removeNotifications();
        QCOMPARE(model()->rowCount(), 0);
        QVERIFY(!m_widget->isVisible());
        QCOMPARE(m_widget->y(), workArea().bottom());
    }

    void closeButton()
    {
        QVERIFY(showInCorner(notification(jid(1))));
        QTest::mouseClick(m_widget->findChild<Button*>(QStringLiteral("closeButton")), Qt::LeftButton);
        QVERIFY(!m_widget->isVisible());
        QCOMPARE(model()->rowCount(), 0);
        // A timer left running would later start a fade on a window that is hidden and empty.
        QVERIFY(!autoHideTimer()->isActive());
    }

    // Bad input: no id changes nothing; a very long text is cut at three lines.
    void badInput()
    {
        Notification withoutId = notification(jid(1));
        withoutId.id.clear();
        m_widget->addNotification(withoutId);
        QVERIFY(!m_widget->isVisible());
        QCOMPARE(model()->rowCount(), 0);

        // One word without a space, so the three lines can only be reached by breaking inside the
        // word.
        QVERIFY(showInCorner(notification(jid(2), QString(10000, QLatin1Char('w')))));
        NotificationItemDelegate::ItemParts parts;
        paintRow(&parts);
        const QFont font = parts.value(NotificationItemDelegate::TextPart).font;
        // Measured with the font the delegate reports, so the expected height follows the
        // platform's font: a line of 15 gives 45.
        const qreal line = QFontMetricsF(font).boundingRect(QStringLiteral("w")).height();
        QCOMPARE(parts.value(NotificationItemDelegate::TextPart).rect.height(), 3 * line);
        QVERIFY(m_widget->height() < workArea().height());
    }

    // 150 KB of one word with link and address marks: the row shows the start of it, laid
    // out once; later paints, size questions and mouse moves lay nothing out again.
    void longWordIsBoundedAndLaidOutOnce()
    {
        // Four characters repeated 38400 times, 153600 in all.
        const QString word = QStringLiteral("a:b@").repeated(150 * 1024 / 4);
        QVERIFY(showInCorner(notification(jid(1), word)));
        const QString shown = model()->index(0, 0).data(NotificationsView::TextRole).toString();
        // The limit includes the ellipsis: the last character is U+2026, and what comes before it
        // is the unchanged start of the word.
        QCOMPARE(shown.size(), Util::maxPeerPreviewLength);
        QVERIFY(shown.endsWith(QChar(0x2026)));
        QVERIFY(word.startsWith(shown.chopped(1)));
        // Paints once before counting begins, so the one permitted layout has already happened.
        m_widget->grab();

        const QList<QTextDocument*> documents = delegate()->findChildren<QTextDocument*>();
        QCOMPARE(documents.size(), 1);
        QCOMPARE(documents.first()->toPlainText(), shown);
        int layouts = 0;
        connect(documents.first()->documentLayout(), &QAbstractTextDocumentLayout::update, this, [&] { ++layouts; });
        const QRect row = m_widget->view()->visualRect(model()->index(0, 0));
        for (int i = 0; i < 3; ++i) {
            m_widget->view()->viewport()->repaint();
            // Makes the view ask for the row sizes again, the repaint above draws the row, and the
            // shifting mouse position makes each move a real one.
            m_widget->view()->doItemsLayout();
            QTest::mouseMove(m_widget->view()->viewport(), row.center() + QPoint(i, 0));
            m_widget->grab();
        }
        QCOMPARE(layouts, 0);
        // The count sees a layout: another width is one.
        documents.first()->setTextWidth(documents.first()->textWidth() + 1);
        QVERIFY(layouts > 0);
        NuvvTest::saveScreenshot(m_widget.get(), QStringLiteral("notifications-long-word"));
    }

    // The avatar at its logical size, left, and painted; right in a right-to-left layout.
    void avatar_data()
    {
        QTest::addColumn<bool>("rightToLeft");
        QTest::newRow("left to right") << false;
        QTest::newRow("right to left") << true;
    }
    void avatar()
    {
        QFETCH(bool, rightToLeft);
        // Set for the whole application, before the row is added and before paintRow() makes its
        // style option.
        QApplication::setLayoutDirection(rightToLeft ? Qt::RightToLeft : Qt::LeftToRight);
        m_widget->addNotification(notification(jid(1)));
        NotificationItemDelegate::ItemParts parts;
        const QImage image = paintRow(&parts);
        // Put back before the first check, because a failing one returns from the function and
        // would leave the following tests running right to left.
        QApplication::setLayoutDirection(Qt::LeftToRight);
        const QRectF avatar = parts.value(NotificationItemDelegate::AvatarPart).rect;
        QCOMPARE(avatar.size(), QSizeF(32, 32));
        if (rightToLeft)
            QCOMPARE(avatar.right(), 240.0 - 5);
        else
            QCOMPARE(avatar.left(), 5.0);
        QCOMPARE(NuvvTest::pixelAt(image, avatar.center()), QColor(0x20, 0x80, 0x20));
        // Together with the centre, a point just inside the corner shows that the picture fills
        // its rectangle, with no rounding or smaller scaling.
        QCOMPARE(NuvvTest::pixelAt(image, avatar.topLeft() + QPointF(1, 1)), QColor(0x20, 0x80, 0x20));
        const QRectF text = parts.value(NotificationItemDelegate::TextPart).rect;
        QVERIFY(rightToLeft ? text.right() < avatar.left() : text.left() > avatar.right());
        if (!rightToLeft)
            NuvvTest::saveScreenshot(m_widget->view(), QStringLiteral("notifications-row"));
    }

    // ":)" becomes a picture; plain words stay in the text colour.
    void emoticonDrawn()
    {
        for (const QString& text : {QStringLiteral("Fine :)"), QStringLiteral("Fine")}) {
            // paintRow() draws the first row, so the row of the previous text has to go first.
            m_widget->removeNotifications();
            Notification n = notification(jid(1), text);
            // Without an avatar picture, the emoticon is what can bring strong colour into the
            // row.
            n.pixmap = QPixmap();
            m_widget->addNotification(n);
            NotificationItemDelegate::ItemParts parts;
            const QImage image = paintRow(&parts);
            const QRectF part = parts.value(NotificationItemDelegate::TextPart).rect;
            int saturated = 0;
            // Half a logical pixel per step reaches every device pixel at ratio 2. At ratio 1
            // pixels are counted more than once, which the threshold of 10 allows for.
            for (qreal y = part.top(); y < part.bottom(); y += 0.5) {
                for (qreal x = part.left(); x < part.right(); x += 0.5)
                    saturated += isSaturated(NuvvTest::pixelAt(image, QPointF(x, y))) ? 1 : 0;
            }
            QCOMPARE(saturated > 10, text.contains(QLatin1String(":)")));
        }
    }

    // Without title and subtitle the text sits in the middle; a text over three lines ends
    // in the row's colour.
    void textPlacementAndFade()
    {
        Notification n = notification(jid(1), longText);
        n.title.clear();
        n.subtitle.clear();
        m_widget->addNotification(n);
        NotificationItemDelegate::ItemParts parts;
        const QImage image = paintRow(&parts);
        const QRectF text = parts.value(NotificationItemDelegate::TextPart).rect;
        // The row inside its margin of 5, to the right of the avatar. Dividing by the pixel ratio
        // brings the image height back to logical units: a row 60 high gives 5 to 55, so the text
        // must be centred on 30, give or take less than 1.
        const QRectF content(QPointF(5 + 32 + 5, 5), QPointF(239 - 5, image.height() / image.devicePixelRatio() - 5));
        QVERIFY(qAbs(text.center().y() - content.center().y()) < 1);
        const QFont font = parts.value(NotificationItemDelegate::TextPart).font;
        const qreal line = QFontMetricsF(font).boundingRect(longText).height();
        QCOMPARE(text.height(), 3 * line);
        // Text in the first line, the background colour at the bottom edge.
        int dark = 0;
        int notBackground = 0;
        for (qreal x = text.left(); x < text.right(); x += 0.5) {
            dark += NuvvTest::pixelAt(image, QPointF(x, text.top() + line / 2)).value() < 120 ? 1 : 0;
            const QColor bottom = NuvvTest::pixelAt(image, QPointF(x, text.bottom() - 0.5));
            // Red may lie between 225 and 249. The white that paintRow() fills in first has 255,
            // which is 18 away, so an unpainted row would fail as well.
            notBackground += qAbs(bottom.red() - 0xED) > 12 ? 1 : 0;
        }
        QVERIFY(dark > 5);
        QCOMPARE(notBackground, 0);
        NuvvTest::saveScreenshot(m_widget->view(), QStringLiteral("notifications-faded-text"));
    }

    // On a real X server: the window with five rows in the screen's corner, as the screen shows it.
    void screenCorner()
    {
        if (QGuiApplication::platformName() != QLatin1String("xcb"))
            QSKIP("Only on an X server");
        for (int i = 1; i <= 5; ++i)
            m_widget->addNotification(notification(jid(i), i == 3 ? longText : QStringLiteral("Hello :)")));
        QTRY_VERIFY(inCorner());
        // Gives the X server time to show the last frame, while staying well below the 500 ms for
        // which the window is shown.
        QTest::qWait(100);
        const QRect area = workArea();
        // Takes in some desktop around the window: 80 pixels to the left of its 240 and 40 above
        // it, so its edge can be seen in the picture.
        const QPixmap corner = QGuiApplication::primaryScreen()->grabWindow(
            0, area.right() - 320, area.bottom() - m_widget->height() - 40, 320, m_widget->height() + 40);
        QVERIFY(!corner.isNull());
        QVERIFY(corner.save(NuvvTest::screenshotFolder() + QStringLiteral("/notifications-corner-x11.png")));
    }

    // The suite's X server runs no compositing manager, as a plain desktop does: the corners
    // show the window's own colour, not the black of see-through parts nothing blends.
    void cornersShowTheWindowColourOnAPlainXServer()
    {
        if (QGuiApplication::platformName() != QLatin1String("xcb"))
            QSKIP("Only on an X server");
        QVERIFY(showInCorner(notification(jid(1))));
        // It stays in the corner while its pixels are read.
        autoHideTimer()->stop();
        const QColor window = m_widget->palette().color(m_widget->backgroundRole());
        // With a black window colour the check below couldn't tell a painted corner from an
        // unblended one.
        QVERIFY(window != QColor(Qt::black));
        QStringList corners;
        QVERIFY2(GrabHelpers::waitForCornersOnScreen(m_widget.get(), window, &corners),
                 qPrintable(QStringLiteral("corners %1, window %2").arg(corners.join(QLatin1Char(' ')), window.name())));
    }
};

// The class is declared in a source file, so the .moc file has to be included here, after it, for
// its test slots to be found.
NUVV_TEST_MAIN(TestNotificationsWidget)
#include "tst_notificationswidget.moc"
