#include "testmain.h"
#include "peakmemory.h"
#include "signedin.h"

#include "activity_v2/conversationitemdelegate.h"
#include "activity_v2/conversationview.h"
#include "activity_v2/notificationsview.h"
#include "activity_v2/notificationswidget.h"
#include "models/conversationmodel.h"
#include "models/rosteritemmodel.h"
#include "statuscontroller.h"

#include <QElapsedTimer>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QScrollBar>
#include <QTemporaryDir>

#include <algorithm>

namespace {

const int conversationCount = 1000;
const int contactCount = 5000;
const QString domain = QStringLiteral("@talk.zubbapp.example");
const QString me = QStringLiteral("bench") + domain;

// One account with `contactCount` contacts and a chat with each of the first
// `conversationCount` of them, every tenth unread.
QByteArray largeWorld()
{
    QJsonArray accounts;
    QJsonArray contacts;
    QJsonArray chats;
    for (int i = 1; i <= contactCount; ++i) {
        const QString jid = QStringLiteral("contact%1").arg(i) + domain;
        contacts.append(jid);
        accounts.append(QJsonObject{{QStringLiteral("jid"), jid}, {QStringLiteral("password"), QStringLiteral("x")}});
        if (i <= conversationCount) {
            const QJsonObject message{{QStringLiteral("from"), jid},
                                      {QStringLiteral("text"), QStringLiteral("Hello from contact %1").arg(i)},
                                      {QStringLiteral("minutesAgo"), i},
                                      {QStringLiteral("unread"), i % 10 == 0}};
            chats.append(QJsonObject{{QStringLiteral("with"), jid}, {QStringLiteral("messages"), QJsonArray{message}}});
        }
    }
    accounts.prepend(QJsonObject{{QStringLiteral("jid"), me},
                                 {QStringLiteral("password"), QStringLiteral("secret")},
                                 {QStringLiteral("contacts"), contacts},
                                 {QStringLiteral("chats"), chats}});
    return QJsonDocument(QJsonObject{{QStringLiteral("accounts"), accounts}}).toJson(QJsonDocument::Compact);
}

qint64 residentKib()
{
    QFile status(QStringLiteral("/proc/self/status"));
    if (!status.open(QIODevice::ReadOnly))
        return -1;
    for (const QByteArray& line : status.readAll().split('\n')) {
        if (line.startsWith("VmRSS:"))
            return line.mid(6).trimmed().split(' ').value(0).toLongLong();
    }
    return -1;
}

int rowsOf(const QAbstractItemModel* model)
{
    int rows = 0;
    for (int section = 0; section < model->rowCount(); ++section)
        rows += model->rowCount(model->index(section, 0));
    return rows;
}

// Notes when the viewport first begins to paint rows of the model.
class FirstRowPaint : public QObject
{
public:
    FirstRowPaint(QWidget* viewport, const QAbstractItemModel* model)
        : m_model(model)
    {
        viewport->installEventFilter(this);
        m_clock.start();
    }
    // Milliseconds from the start; -1 before.
    qint64 elapsed = -1;

protected:
    bool eventFilter(QObject*, QEvent* event) override
    {
        if (event->type() == QEvent::Paint && elapsed < 0 && rowsOf(m_model) > 0)
            elapsed = m_clock.elapsed();
        return false;
    }

private:
    const QAbstractItemModel* m_model;
    QElapsedTimer m_clock;
};

} // namespace

// What a user feels of the two big lists of a large account: how long until the first rows
// show, how smooth a scroll from the top to the last row is (every page loaded on the
// way), and the memory the lists take. Prints the figures; fails only when rows never come.
class TestListBenchmark : public QObject
{
    Q_OBJECT

private:
    std::unique_ptr<Factory> m_factory;
    // Made before the sign-in, as the client's own are: they take in the lists of the login.
    std::unique_ptr<ConversationModel> m_conversations;
    std::unique_ptr<RosterItemModel> m_contacts;
    QTemporaryDir m_folder;

    void measure(const char* name, AbstractConversationModel* model, int expectedRows)
    {
        const qint64 before = residentKib();
        NuvvTest::PeakMemory peak;
        ConversationView view;
        auto* delegate = new ConversationItemDelegate;
        delegate->partMask = 1775;
        view.setItemDelegate(delegate);
        view.resize(340, 640);
        FirstRowPaint first(view.viewport(), model);
        view.setModel(model);
        view.show();
        QVERIFY(QTest::qWaitForWindowExposed(&view));
        QTRY_VERIFY_WITH_TIMEOUT(first.elapsed >= 0, 60000);
        const qint64 firstPaint = first.elapsed;

        // Page by page to the last row, as a user drags down: each frame laid out and painted.
        QList<double> frames;
        QScrollBar* bar = view.verticalScrollBar();
        QElapsedTimer scroll;
        scroll.start();
        QElapsedTimer frame;
        while (rowsOf(model) < expectedRows || bar->value() < bar->maximum()) {
            if (scroll.elapsed() > 240000)
                break;
            if (bar->value() == bar->maximum()) {
                // At the end: the next page comes in the background and the range grows.
                if (!QTest::qWaitFor([&] { return bar->value() < bar->maximum(); }, 10000))
                    break;
                continue;
            }
            frame.start();
            bar->setValue(std::min(bar->maximum(), bar->value() + view.viewport()->height() / 4));
            view.viewport()->repaint();
            frames.append(frame.nsecsElapsed() / 1e6);
            QCoreApplication::processEvents();
        }
        const qint64 scrollMs = scroll.elapsed();
        QCOMPARE(rowsOf(model), expectedRows);
        std::sort(frames.begin(), frames.end());
        QVERIFY(!frames.isEmpty());
        const auto at = [&frames](double share) { return frames.at(std::min(int(frames.size() * share), int(frames.size()) - 1)); };
        qInfo("%s: %d rows; first rows painted %lld ms after the model was set; full scroll %lld ms over %d frames, "
              "frame median %.2f ms, 95th percentile %.2f ms, slowest %.2f ms; resident memory %lld KiB "
              "(%+lld KiB over the list, peak rise %lld KiB)",
              name, expectedRows, firstPaint, scrollMs, int(frames.size()), at(0.5), at(0.95), frames.last(),
              residentKib(), residentKib() - before, peak.rise() / 1024);
    }

private slots:
    void initTestCase()
    {
        QVERIFY(m_folder.isValid());
        const QString worldFile = m_folder.filePath(QStringLiteral("world.json"));
        QFile file(worldFile);
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write(largeWorld());
        file.close();
        QVERIFY(nuvv::sim::loadWorld(worldFile));
        QElapsedTimer signIn;
        signIn.start();
        m_factory = NuvvTest::signedInFactory(me, [this](Factory& factory) {
            m_conversations = std::make_unique<ConversationModel>(factory.talk(), factory.accountsController(),
                                                                  factory.statusController(),
                                                                  factory.birthdayController());
            m_contacts = std::make_unique<RosterItemModel>(factory.talk(), factory.accountsController(),
                                                           factory.statusController());
        });
        QVERIFY(m_factory);
        qInfo("signed in with %d conversations and %d contacts in %lld ms, resident memory %lld KiB",
              conversationCount, contactCount, signIn.elapsed(), residentKib());
    }
    void cleanupTestCase()
    {
        m_conversations.reset();
        m_contacts.reset();
        m_factory.reset();
    }

    void conversationList() { measure("conversation list", m_conversations.get(), conversationCount); }
    void contactList() { measure("contact list", m_contacts.get(), contactCount); }

    // A peer's 150 KB of one word in the notification pop-up: how long the GUI thread is
    // held from its arrival until the row is painted and the size questions are answered.
    void notificationOfALongWord()
    {
        NotificationsWidget popup;
        popup.setFixedWidth(240);
        popup.setIconSize(32);
        NotificationsWidget::Notification notification;
        notification.id = QStringLiteral("long-word");
        notification.conversationJid = QStringLiteral("contact1") + domain;
        notification.title = QStringLiteral("Contact 1");
        notification.text = QStringLiteral("a:b@").repeated(150 * 1024 / 4);
        QElapsedTimer held;
        held.start();
        popup.addNotification(notification);
        popup.view()->viewport()->repaint();
        QCoreApplication::processEvents();
        const qint64 shown = held.elapsed();
        QElapsedTimer repaint;
        repaint.start();
        for (int i = 0; i < 10; ++i)
            popup.view()->viewport()->repaint();
        qInfo("notification of a 150 KB word: shown after %lld ms; ten more paints %lld ms", shown,
              repaint.elapsed());
        QVERIFY(popup.isVisible());
    }
};

NUVV_TEST_MAIN(TestListBenchmark)
#include "tst_listbenchmark.moc"
