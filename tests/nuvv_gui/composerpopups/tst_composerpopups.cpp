#include "testmain.h"

#include "screenshots.h"
#include "signedin.h"
#include "toplevelwidgets.h"

#include "chat_v2/chatbottomwidget.h"
#include "chat_v2/emoticonitemwidget.h"
#include "chat_v2/emoticonview.h"
#include "chat_v2/emoticonwidget.h"
#include "chat_v2/lazyemoticonmodel.h"
#include "chat_v2/stickersitemwidget.h"
#include "chat_v2/stickersview.h"
#include "chat_v2/stickerswidget.h"
#include "mainwindow/pages/conversationpageconentwidget.h"

#include "emoticoncontroller.h"
#include "factory.h"
#include "settings/settings.h"
#include "stickerscontroller.h"
#include "widgets/button.h"
#include "widgets/popupwindow.h"
#include "widgets/textedit.h"

#include <QButtonGroup>
#include <QTest>
#include <QTextCursor>

#include <memory>

using EmoticonV2::Category;

namespace {

const QString me = QStringLiteral("olga@talk.zubbapp.example");
const QString anna = QStringLiteral("anna@talk.zubbapp.example");
const QString smile = QStringLiteral(":)");
const QString evil = QStringLiteral("(evil)");

QRect globalRect(const QWidget* widget)
{
    return QRect(widget->mapToGlobal(QPoint(0, 0)), widget->size());
}

} // namespace

class TestComposerPopups : public QObject
{
    Q_OBJECT

    ConversationPageConentWidget* page() const { return m_page.get(); }
    EmoticonController* emoticons() const { return m_factory->emoticonController(); }

    Button* inputBarButton(const char* name) const
    {
        return page()->inputBar()->findChild<Button*>(QString::fromLatin1(name));
    }

    // The picker pop-up the input bar's button opened, with its central widget of type T.
    template<typename T>
    T* openPicker(const char* button)
    {
        QTest::mouseClick(inputBarButton(button), Qt::LeftButton);
        const QList<PopupWindow*> popups = NuvvTest::visibleTopLevels<PopupWindow>();
        for (PopupWindow* popup : popups) {
            if (auto* central = qobject_cast<T*>(popup->centralWidget()))
                return central;
        }
        return nullptr;
    }

    static PopupWindow* popupOf(QWidget* central)
    {
        return central ? qobject_cast<PopupWindow*>(central->window()) : nullptr;
    }

    // Clicks the cell of `key` in the picker's shown category.
    static bool clickEmoticon(EmoticonWidget* picker, const QString& key)
    {
        QAbstractItemModel* model = picker->view()->model();
        for (int row = 0; row < model->rowCount(); ++row) {
            const QModelIndex index = model->index(row, 0);
            if (index.data(LazyEmoticonModel::KeyRole).toString() != key)
                continue;
            QWidget* cell = picker->view()->indexWidget(index);
            QTest::mouseClick(cell, Qt::LeftButton, {}, cell->rect().center());
            return true;
        }
        return false;
    }

private slots:
    void initTestCase()
    {
        m_factory = NuvvTest::signedInFactory(me);
        QVERIFY(m_factory);
    }

    void init()
    {
        m_page = std::make_unique<ConversationPageConentWidget>(m_factory->talk(), nullptr);
        m_page->setAccountsController(m_factory->accountsController());
        m_page->setStatusController(m_factory->statusController());
        m_page->setSessionManager(m_factory->sessionManager());
        m_page->resize(800, 600);
        m_page->move(0, 0);
        m_page->show();
        QVERIFY(QTest::qWaitForWindowExposed(m_page.get()));
        m_page->setCurrentConversation(anna);
    }

    void cleanup()
    {
        NuvvTest::closeVisibleDialogs();
        m_page.reset();
    }

    void cleanupTestCase()
    {
        m_factory.reset();
    }

    void emoticonGoesInAtTheCursorAndFirstIntoRecents()
    {
        emoticons()->replaceCategoryEmoticons(Category::Recent, {evil, smile});
        page()->inputBar()->setText(QStringLiteral("ab"));
        QTextCursor cursor = page()->inputBar()->textEdit()->textCursor();
        cursor.setPosition(1);
        page()->inputBar()->textEdit()->setTextCursor(cursor);

        auto* picker = openPicker<EmoticonWidget>("emojisButton");
        QVERIFY(picker);
        QTest::mouseClick(picker->categoryButtons()->button(int(Category::Emoticons)), Qt::LeftButton);
        QVERIFY(clickEmoticon(picker, smile));
        QCOMPARE(page()->inputBar()->text(), QStringLiteral("a:)b"));
        const QStringList recents{smile, evil};
        QCOMPARE(emoticons()->emoticonsOfCategory(Category::Recent), recents);
        QCOMPARE(m_factory->settings()->emoticonsRecents(), recents);
        // The picker stays open for the next one.
        QVERIFY(popupOf(picker)->isVisible());
        QVERIFY(clickEmoticon(picker, evil));
        QCOMPARE(emoticons()->emoticonsOfCategory(Category::Recent), QStringList({evil, smile}));
    }

    void emoticonPopupStaysWithinTheBarPointingAtItsButton()
    {
        emoticons()->replaceCategoryEmoticons(Category::Recent, {smile, evil});
        Button* button = inputBarButton("emojisButton");
        auto* picker = openPicker<EmoticonWidget>("emojisButton");
        PopupWindow* popup = popupOf(picker);
        QVERIFY(popup);
        const QRect bar = globalRect(page()->inputBar());
        const QRect anchor = globalRect(button);
        QVERIFY2(popup->geometry().left() >= bar.left(), qPrintable(QString::number(popup->geometry().left())));
        QVERIFY(popup->geometry().right() <= bar.right());
        QCOMPARE(popup->arrowPosition(), PopupWindow::ArrowBottom);
        QCOMPARE(popup->geometry().left() + popup->arrowOffset(), anchor.left() + anchor.width() / 2);
        QVERIFY(popup->geometry().bottom() <= anchor.top());
        QVERIFY(!NuvvTest::saveScreenshot(popup, QStringLiteral("composer-emoticon-popup")).isEmpty());
    }

    void unknownEmoticonsAndHiddenChatsInsertNothing()
    {
        emoticons()->replaceCategoryEmoticons(Category::Recent, {smile});
        auto* picker = openPicker<EmoticonWidget>("emojisButton");
        QVERIFY(picker);
        for (const QString& key : {QStringLiteral("(nosuchthing)"), QString(), QString(1000, QLatin1Char('x'))})
            emit picker->emoticonSelected(key);
        QVERIFY(page()->inputBar()->isEmpty());
        QCOMPARE(emoticons()->emoticonsOfCategory(Category::Recent), QStringList({smile}));

        page()->closeCurrentConversation();
        emit picker->emoticonSelected(evil);
        QCOMPARE(emoticons()->emoticonsOfCategory(Category::Recent), QStringList({smile}));
    }

    void closingTheChatClosesThePicker()
    {
        QPointer<EmoticonWidget> picker = openPicker<EmoticonWidget>("emojisButton");
        QVERIFY(picker);
        QPointer<PopupWindow> popup = popupOf(picker);
        page()->closeCurrentConversation();
        QTRY_VERIFY(!popup);
    }

    void aChosenStickerClosesThePickerAndBecomesRecent()
    {
        StickersController* stickers = m_factory->stickersController();
        auto* picker = openPicker<StickersWidget>("stickersButton");
        QVERIFY(picker);
        QPointer<PopupWindow> popup = popupOf(picker);
        QVERIFY(!NuvvTest::saveScreenshot(popup, QStringLiteral("composer-sticker-popup")).isEmpty());
        const Sticker cat = stickers->sticker(int(StickersCategory::Category::Cats), 4);
        QVERIFY(cat.stickerId == 4);

        // A sticker no catalogue knows is dropped, the picker stays.
        emit picker->stickerSelected(Sticker());
        QVERIFY(popup && popup->isVisible());
        QVERIFY(!stickers->recentStickerIds().contains(QStringLiteral("-1_-1")));

        emit picker->stickerSelected(cat);
        QTRY_VERIFY(!popup);
        QCOMPARE(stickers->recentStickerIds().value(0), QStringLiteral("1_4"));
        QCOMPARE(m_factory->settings()->stickersRecents(), stickers->recentStickerIds());
    }

private:
    std::unique_ptr<Factory> m_factory;
    std::unique_ptr<ConversationPageConentWidget> m_page;
};

NUVV_TEST_MAIN(TestComposerPopups)
#include "tst_composerpopups.moc"
