/*
 * Checks the dialogs that act on a contact and the pop-up that asks for a friendship by driving
 * them with mouse and keyboard as a user would. The four dialogs share a base class, so one
 * factory function builds them from a number in the test table and one helper reads their optional
 * check box; the test bodies then need no branch for each dialog. Spies are set up before a window
 * opens, and results are read after it has closed, which is when a caller reads them. The pop-up
 * is tested on its own through its request signal. Some tests also save a picture of the window.
 */
#include "testmain.h"
#include "screenshots.h"

#include "activity_v2/blockcontactdialog.h"
#include "activity_v2/declinefriendrequestdialog.h"
#include "activity_v2/markasspamcontactdialog.h"
#include "activity_v2/removecontactdialog.h"
#include "activity_v2/sendfriendrequestpopup.h"
#include "widgets/button.h"
#include "widgets/textedit.h"

#include <QCheckBox>
#include <QLabel>
#include <QSignalSpy>

#include <functional>
#include <memory>

namespace {

const QString anna = QStringLiteral("anna@talk.zubbapp.example");
const QString group = QStringLiteral("crew@conference.talk.zubbapp.example");

// Unscoped on purpose: the values convert to int by themselves, so they fit the int column "kind"
// and the switch in makeDialog().
enum Kind { Decline, Block, Spam, Remove };

// The caller owns the dialog, which has no parent. The name reaches the Remove dialog alone, so
// the tests can pass one for every kind without changing the others.
std::unique_ptr<ContactActionDialog> makeDialog(int kind, const QString& jid, const QString& name = QString())
{
    // Any number outside the first three cases falls to the Remove dialog, so a new kind needs its
    // own case here or it is tested as Remove without notice.
    switch (kind) {
    case Decline:
        return std::make_unique<DeclineFriendRequestDialog>(jid);
    case Block:
        return std::make_unique<BlockContactDialog>(jid);
    case Spam:
        return std::make_unique<MarkAsSpamContactDialog>(jid);
    default:
        return std::make_unique<RemoveContactDialog>(jid, name);
    }
}

// The option the dialog offers, read as its caller reads it; false without one.
bool optionChecked(ContactActionDialog* dialog)
{
    // qobject_cast gives null for a dialog of another class, so the chain tries one type after the
    // other.
    if (auto* decline = qobject_cast<DeclineFriendRequestDialog*>(dialog))
        return decline->isBlockContactChecked();
    if (auto* block = qobject_cast<BlockContactDialog*>(dialog))
        return block->isMarkAsSpamChecked();
    // Spam and Remove end here, which is why their rows in answers_data() must expect an unticked
    // option.
    return false;
}

// Collects the texts in the order findChildren() returns the labels. texts() compares the whole
// list, so a label added, dropped or moved in a dialog makes that test fail.
QStringList labelTexts(QWidget* widget)
{
    QStringList texts;
    for (QLabel* label : widget->findChildren<QLabel*>()) {
        // Labels without text, such as one that holds a picture, would put empty strings into the
        // list.
        if (!label->text().isEmpty())
            texts << label->text();
    }
    return texts;
}

} // namespace

class TestContactDialogs : public QObject
{
    Q_OBJECT

private slots:
    // Yes accepts, Cancel and Escape reject; the caller reads the option once finished.
    void answers_data()
    {
        QTest::addColumn<int>("kind");
        QTest::addColumn<bool>("tick");
        QTest::addColumn<QString>("answer");
        QTest::addColumn<int>("result");
        // The pairs hold int rather than Kind, so kind.first already has the type of the column
        // when it is streamed into a row.
        const QList<QPair<int, QString>> kinds = {
            {Decline, "decline"}, {Block, "block"}, {Spam, "spam"}, {Remove, "remove"}};
        // Decline and Block give four rows and Spam and Remove three, as these have nothing to
        // tick: 14 rows in all.
        for (const auto& kind : kinds) {
            const bool option = kind.first == Decline || kind.first == Block;
            QTest::addRow("%s yes", qPrintable(kind.second)) << kind.first << false << "yes" << 1;
            if (option)
                QTest::addRow("%s ticked yes", qPrintable(kind.second)) << kind.first << true << "yes" << 1;
            // Where there is a check box the cancel row ticks it first, so it also shows that the
            // tick can still be read after a rejection.
            QTest::addRow("%s cancel", qPrintable(kind.second)) << kind.first << option << "cancel" << 0;
            QTest::addRow("%s escape", qPrintable(kind.second)) << kind.first << false << "escape" << 0;
        }
    }
    void answers()
    {
        QFETCH(int, kind);
        QFETCH(bool, tick);
        QFETCH(QString, answer);
        QFETCH(int, result);
        auto dialog = makeDialog(kind, anna, QStringLiteral("Anna"));
        // Has to exist before the dialog is answered, since a spy records only what is emitted
        // after its creation.
        QSignalSpy finished(dialog.get(), &QDialog::finished);
        dialog->open();
        QVERIFY(QTest::qWaitForWindowExposed(dialog.get()));
        auto* checkBox = dialog->findChild<QCheckBox*>();
        // Ties the presence of the check box to the kind in both directions. It also guards the
        // click below, which uses the pointer without a test of its own.
        QCOMPARE(checkBox != nullptr, kind == Decline || kind == Block);
        if (checkBox)
            QVERIFY(!checkBox->isChecked());
        // Clicks 8 pixels from the left edge instead of in the middle, the default of
        // mouseClick(): a check box reacts on its indicator and label, and the widget may be wider
        // than both.
        if (tick)
            QTest::mouseClick(checkBox, Qt::LeftButton, {}, QPoint(8, checkBox->height() / 2));
        if (answer == QLatin1String("yes"))
            QTest::mouseClick(dialog->findChild<Button*>(QStringLiteral("YesButton")), Qt::LeftButton);
        else if (answer == QLatin1String("cancel"))
            QTest::mouseClick(dialog->findChild<Button*>(QStringLiteral("CancelButton")), Qt::LeftButton);
        else
            QTest::keyClick(dialog.get(), Qt::Key_Escape);
        // Read without waiting, so the dialog has to finish within the click or key press, and
        // exactly once.
        QCOMPARE(finished.count(), 1);
        // finished() carries the dialog's result code: 1 is QDialog::Accepted and 0 is
        // QDialog::Rejected.
        QCOMPARE(finished.first().first().toInt(), result);
        QVERIFY(!dialog->isVisible());
        // The closed dialog must still exist and keep its data, because callers ask for the JID
        // and the option after finished().
        QCOMPARE(dialog->jid(), anna);
        QCOMPARE(optionChecked(dialog.get()), tick);
    }

    // What each dialog says, and its picture for looking at.
    void texts_data()
    {
        QTest::addColumn<int>("kind");
        QTest::addColumn<QString>("jid");
        QTest::addColumn<QStringList>("texts");
        QTest::addColumn<QString>("screenshot");
        // Shared by the Block and Spam rows, which must show the same hint word for word.
        const QString unblock =
            QStringLiteral("To unblock someone, go to your privacy settings under: Tools - Settings - "
                           "Blocked contacts");
        // The cast to int is needed here: QTestLib checks the type of each streamed value against
        // its column, and Kind is a type of its own.
        QTest::newRow("decline") << int(Decline) << anna
                                 << QStringList{"Decline friend request",
                                                "Are you sure you want to decline this friend request?",
                                                "You can also block this user"}
                                 << "decline-friend-request-dialog";
        QTest::newRow("block") << int(Block) << anna
                               << QStringList{"Block contact", "Are you sure you want to block this contact?",
                                              "You can also mark this user as a spammer", unblock}
                               << "block-contact-dialog";
        QTest::newRow("spam") << int(Spam) << anna
                              << QStringList{"Mark as Spam",
                                             "This chat will be marked as spam and removed.\nThe user will also be "
                                             "blocked.",
                                             unblock}
                              << "mark-as-spam-dialog";
        // A name with markup shows as typed, isolated.
        QTest::newRow("remove contact")
            << int(Remove) << anna
            << QStringList{"Remove from Contacts", "Are you sure you want to remove this contact?",
                           "You will not be able to send messages or call '\u2068<b>Anna</b> & co\u2069' until you "
                           "add her/him back."}
            << "remove-contact-dialog";
        // With a group JID the sentence about messages and calls is left out, although texts()
        // passes a name here too: two labels instead of three.
        QTest::newRow("remove group") << int(Remove) << group
                                      << QStringList{"Remove from Contacts",
                                                     "Are you sure you want to remove this contact?"}
                                      << "remove-group-dialog";
    }
    void texts()
    {
        QFETCH(int, kind);
        QFETCH(QString, jid);
        QFETCH(QStringList, texts);
        QFETCH(QString, screenshot);
        // The name contains a tag and an ampersand, so a label that treated it as rich text would
        // show something else than was typed.
        auto dialog = makeDialog(kind, jid, QStringLiteral("<b>Anna</b> & co"));
        dialog->show();
        QVERIFY(QTest::qWaitForWindowExposed(dialog.get()));
        QCOMPARE(labelTexts(dialog.get()), texts);
        for (QLabel* label : dialog->findChildren<QLabel*>()) {
            // With the default Qt::AutoText a label guesses from its content whether it is rich
            // text, so a name with tags could be rendered as markup.
            if (!label->text().isEmpty())
                QCOMPARE(label->textFormat(), Qt::PlainText);
        }
        QVERIFY(!(dialog->windowFlags() & Qt::WindowContextHelpButtonHint));
        // Equal minimum and maximum sizes mean that the user cannot resize the dialog.
        QCOMPARE(dialog->minimumSize(), dialog->maximumSize());
        NuvvTest::saveScreenshot(dialog.get(), screenshot);
    }

    // An empty editor sends the standard request; after sending the editor is empty, so
    // the pop-up starts over with the placeholder.
    void friendRequestMessage_data()
    {
        QTest::addColumn<QString>("typed");
        QTest::addColumn<QString>("sent");
        QTest::newRow("nothing typed") << QString() << QStringLiteral("Hi! Please add me to your contact list!");
        const QString message = QStringLiteral("It's Anna from the choir");
        QTest::newRow("typed") << message << message;
        // 130 characters are typed and 100 arrive, so the limit shortens the text and does not
        // block the request.
        QTest::newRow("cut at 100") << QString(130, QLatin1Char('x')) << QString(100, QLatin1Char('x'));
    }
    void friendRequestMessage()
    {
        QFETCH(QString, typed);
        QFETCH(QString, sent);
        SendFriendRequestPopup popup;
        QSignalSpy requested(&popup, &SendFriendRequestPopup::sendRequest);
        // The rectangle stands for the button the pop-up opens at, in a spot that leaves room
        // around it.
        popup.showAt(QRect(300, 300, 20, 20));
        QVERIFY(QTest::qWaitForWindowExposed(&popup));
        auto* editor = popup.findChild<TextEdit*>();
        QVERIFY(editor);
        if (!typed.isEmpty())
            QTest::keyClicks(editor, typed);
        // The picture is taken for the empty row alone, where the placeholder is visible. Both
        // rows with text would overwrite it under the same name.
        if (typed.isEmpty())
            NuvvTest::saveScreenshot(&popup, QStringLiteral("send-friend-request-popup"));
        QTest::mouseClick(popup.findChild<Button*>(QStringLiteral("sendFriendRequestButton")), Qt::LeftButton);
        QCOMPARE(requested.count(), 1);
        QCOMPARE(requested.first().first().toString(), sent);
        QVERIFY(!popup.isVisible());
        // The editor found before sending is still the one in use, so the pop-up clears it and
        // does not build a new one.
        QVERIFY(editor->toPlainText().isEmpty());
        // message() on an empty editor gives the standard request, the same text that the row
        // "nothing typed" expects to be sent.
        QCOMPARE(popup.message(), QStringLiteral("Hi! Please add me to your contact list!"));
    }

    // Disabled while the session is not connected: a click sends nothing.
    void friendRequestDisabled()
    {
        SendFriendRequestPopup popup;
        QSignalSpy requested(&popup, &SendFriendRequestPopup::sendRequest);
        // Set before the pop-up shows, so showing it must not enable the button again.
        popup.setSendButtonEnabled(false);
        popup.showAt(QRect(300, 300, 20, 20));
        QVERIFY(QTest::qWaitForWindowExposed(&popup));
        QTest::mouseClick(popup.findChild<Button*>(QStringLiteral("sendFriendRequestButton")), Qt::LeftButton);
        // No wait is needed for this zero: in friendRequestMessage() the signal is there as soon
        // as the click returns.
        QCOMPARE(requested.count(), 0);
        // The click must not close the pop-up either, so a text being written is not lost.
        QVERIFY(popup.isVisible());
    }
};

NUVV_TEST_MAIN(TestContactDialogs)
#include "tst_contactdialogs.moc"
