/*
 * Drives a ContactInfoHeaderWidget through its public setters and simulated input, then checks
 * which parts show, what its signals carry and how the participant chips are laid out. Tests build
 * a fresh header on the stack, mostly through ShownHeader, so no header state passes from one to
 * the next. What they share is the application style, a factory signed in once before the first
 * test, and a second account with its group, made on first use. The group tests have that second
 * account act through its own session, then wait until the factory's session sees the result.
 */
#include "testmain.h"
#include "util/textsanitizing.h"

#include "grabhelpers.h"
#include "hostiletexts.h"
#include "screenshots.h"
#include "signedin.h"
#include "support/talk/engineaccount.h"

#include "chat_v2/chatsearchmessageswidget.h"
#include "chat_v2/contactinfoheaderwidget.h"
#include "chat_v2/participantsview.h"
#include "chat_v2/participantsviewitemdelegate.h"

#include "accountscontroller.h"
#include "backend/feather.h"
#include "models/participantsmodel.h"
#include "statuscontroller.h"
#include "widgets/applicationstyle.h"
#include "widgets/button.h"
#include "widgets/editablelabel.h"
#include "widgets/elidedlabel.h"
#include "widgets/searchlineedit.h"

#include <QLabel>
#include <QSignalSpy>

#include <algorithm>
#include <memory>

namespace {

// The account the shared factory is signed in as; the other one makes the groups, so the user is a
// plain member in them.
const QString me = QStringLiteral("olga@talk.zubbapp.example");
const QString owner = QStringLiteral("kim@talk.zubbapp.example");

// Null unless the application style is an ApplicationStyle, so initTestCase() has to install one
// before init() or a test sets a scheme through it.
ApplicationStyle* appStyle()
{
    return qobject_cast<ApplicationStyle*>(QApplication::style());
}

QPixmap avatarPicture(int side)
{
    QPixmap picture(side, side);
    picture.fill(QColor("#3A7BD5"));
    return picture;
}

// Searches all descendants by object name. An unknown name gives null, and the callers use the
// result unchecked, so renaming a button in the widget means renaming it here.
Button* button(ContactInfoHeaderWidget* header, const char* name)
{
    return header->findChild<Button*>(QLatin1String(name));
}

// Lists the names in the fixed order of the array below, not in layout order. The expected lists
// in masks_data() must keep the same order, as they are compared as whole lists.
QStringList shownButtons(ContactInfoHeaderWidget* header)
{
    QStringList shown;
    for (const char* name : {"videoButton", "audioButton", "addPeopleButton", "goPrivateButton", "followupButton",
                             "favoriteButton", "joinCallButton", "menuButton", "expandButton"}) {
        // isVisibleTo() asks whether the button would show if the header did, so it does not
        // depend on the window being on screen. A hidden parent in between, such as the action
        // bar, still makes it false.
        if (button(header, name)->isVisibleTo(header))
            shown << QLatin1String(name);
    }
    return shown;
}

// Found as the parent of the audio button, which works while the bar is hidden too. It depends on
// the audio button staying a direct child of the bar.
QWidget* actionBar(ContactInfoHeaderWidget* header)
{
    return button(header, "audioButton")->parentWidget();
}

// A header shown in an active window of its own.
struct ShownHeader
{
    ContactInfoHeaderWidget header;
    ShownHeader()
    {
        // The width is also the limit badInputDoesNoHarm() holds the header to after it sets very
        // long texts.
        header.resize(600, 120);
        header.setAvatar(avatarPicture(40));
        header.setTitle(QStringLiteral("Anna Berg"));
        header.setSubtitle(QStringLiteral("+44 20 7946 0000"));
        // The window system may show and activate the window later than this constructor returns.
        // Tests that need real focus or global positions wait with qWaitForWindowActive() or
        // qWaitForWindowExposed() themselves.
        header.show();
        QApplication::setActiveWindow(&header);
    }
};

} // namespace

// Qt Test runs each private slot as a test, once per row where a slot of the same name with _data
// exists. The helpers at the end are plain private methods and so are not run as tests.
class TestChatHeader : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase()
    {
        // The application takes ownership of the style, so it is not deleted here.
        QApplication::setStyle(new ApplicationStyle(QStringLiteral("Fusion")));
        m_factory = NuvvTest::signedInFactory(me);
        // A failure here makes Qt Test skip the test functions, so they can use the factory
        // without checking it.
        QVERIFY(m_factory);
    }

    // Runs before every test function and every data row. It undoes the scheme an earlier test
    // left on the shared style, such as Misty after followupAndFavoriteSetWithoutSignal().
    void init()
    {
        appStyle()->setColorScheme(ApplicationStyle::Onyx);
    }

    // Ends the sessions while the test run is still going on, the second account first, which is
    // also the order the member destructors would take.
    void cleanupTestCase()
    {
        m_owner.reset();
        m_factory.reset();
    }

    // Each row pairs a bit mask with the buttons it should show, whether the action bar shows and
    // how wide the audio button is. A width of -1 leaves the width unchecked.
    void masks_data()
    {
        QTest::addColumn<int>("mask");
        QTest::addColumn<QStringList>("shown");
        QTest::addColumn<bool>("actionBarShown");
        QTest::addColumn<int>("audioWidth");
        QTest::newRow("nothing") << 0 << QStringList() << false << -1;
        // The follow-up button shows while the action bar stays hidden, so it sits outside that
        // bar. The width is checked although the audio button is hidden: it must fall back from
        // the 56 that the full mask gave it.
        QTest::newRow("follow-up alone") << 0x010 << QStringList{"followupButton"} << false << 42;
        QTest::newRow("audio") << 0x002 << QStringList{"audioButton"} << true << 42;
        // 0x082 is 0x002 for the audio button plus 0x080 for its menu part, which widens it from
        // 42 to 56.
        QTest::newRow("audio with its menu") << 0x082 << QStringList{"audioButton"} << true << 56;
        // 0x081 is 0x080 plus 0x001 for video. The menu bit alone neither shows the audio button
        // nor widens it.
        QTest::newRow("menu part without audio") << 0x081 << QStringList{"videoButton"} << true << 42;
        // 0x13B is 0x100 + 0x020 + 0x010 + 0x008 + 0x002 + 0x001, six bits for the six buttons
        // listed. Without 0x080 the audio button keeps its narrow width.
        QTest::newRow("one-to-one")
            << 0x13B
            << QStringList{"videoButton", "audioButton", "goPrivateButton", "followupButton", "favoriteButton",
                           "menuButton"}
            << true << 42;
        // Bits above 0x200 have no element in these tests and must change nothing; the bits below
        // them show all nine buttons.
        QTest::newRow("unknown bits")
            << 0xFFFF
            << QStringList{"videoButton", "audioButton",    "addPeopleButton", "goPrivateButton", "followupButton",
                           "favoriteButton", "joinCallButton", "menuButton",      "expandButton"}
            << true << 56;
    }

    void masks()
    {
        QFETCH(int, mask);
        QFETCH(QStringList, shown);
        QFETCH(bool, actionBarShown);
        QFETCH(int, audioWidth);
        ShownHeader shownHeader;
        ContactInfoHeaderWidget* header = &shownHeader.header;
        QVERIFY(QTest::qWaitForWindowActive(header));
        // Starting from everything shown means the row's mask has to hide parts as well as show
        // them. On a fresh header a mask that merely adds parts would pass.
        header->setVisibleElements(0xFFFF);

        header->setVisibleElements(mask);

        QCOMPARE(shownButtons(header), shown);
        QCOMPARE(actionBar(header)->isVisibleTo(header), actionBarShown);
        if (audioWidth > 0)
            QCOMPARE(button(header, "audioButton")->width(), audioWidth);
        // Of the rows, only 0xFFFF contains 0x200, so the list must be hidden again in all the
        // others.
        QCOMPARE(header->participantsView()->isVisibleTo(header), bool(mask & 0x200));

        // Closing a search leaves the mask's action bar as it was.
        QTest::keyClick(header, Qt::Key_F, Qt::ControlModifier);
        // Ctrl+F opens the search whatever the mask is, even 0, and the search takes the place of
        // the action bar.
        QVERIFY(header->searchWidget()->isVisible());
        QVERIFY(!actionBar(header)->isVisibleTo(header));
        header->setSearchVisible(false);
        QCOMPARE(actionBar(header)->isVisibleTo(header), actionBarShown);
        QCOMPARE(shownButtons(header), shown);
    }

    void audioButtonReportsItsRectangleBelow()
    {
        ShownHeader shownHeader;
        ContactInfoHeaderWidget* header = &shownHeader.header;
        header->setVisibleElements(0x182);
        QVERIFY(QTest::qWaitForWindowExposed(header));
        Button* audio = button(header, "audioButton");
        // Both signals carry the button's rectangle in global coordinates, moved down by 4 pixels
        // with its size kept. It is computed after the window is exposed, because mapToGlobal()
        // depends on where the window ended up.
        const QRect expected(audio->mapToGlobal(QPoint(0, 4)), audio->size());
        QSignalSpy callSpy(header, &ContactInfoHeaderWidget::audioCallClicked);
        QSignalSpy menuSpy(header, &ContactInfoHeaderWidget::audioCallMenuClicked);

        // The first click lands near the left edge, in the call part, the second in the middle of
        // the menu zone. One signal each after both clicks shows that neither part triggers the
        // other's signal.
        QTest::mouseClick(audio, Qt::LeftButton, {}, QPoint(8, audio->height() / 2));
        QTest::mouseClick(audio, Qt::LeftButton, {}, audio->menuZone().center().toPoint());

        QCOMPARE(callSpy.count(), 1);
        QCOMPARE(callSpy.first().first().toRect(), expected);
        QCOMPARE(menuSpy.count(), 1);
        QCOMPARE(menuSpy.first().first().toRect(), expected);

        QSignalSpy optionsSpy(header, &ContactInfoHeaderWidget::menuClicked);
        Button* options = button(header, "menuButton");
        QTest::mouseClick(options, Qt::LeftButton, {}, QPoint(4, options->height() / 2));
        QCOMPARE(optionsSpy.count(), 1);
        // The options button reports its rectangle by the same rule as the audio button, 4 pixels
        // down.
        QCOMPARE(optionsSpy.first().first().toRect(), QRect(options->mapToGlobal(QPoint(0, 4)), options->size()));
    }

    // The header is never shown here: isEnabled() does not depend on visibility.
    void elementsEnabledPerBit()
    {
        ContactInfoHeaderWidget header;
        header.setVisibleElements(0x3FF);
        // 0x0A2 is 0x080 + 0x020 + 0x002: the audio menu part, favourite and audio. Buttons whose
        // bits are not in the mask must keep their state rather than be set to the opposite.
        header.setElementsEnabled(0x0A2, false);
        QVERIFY(!button(&header, "audioButton")->isEnabled());
        QVERIFY(button(&header, "goPrivateButton")->isEnabled());
        QVERIFY(!button(&header, "favoriteButton")->isEnabled());
        QVERIFY(button(&header, "videoButton")->isEnabled());
        QVERIFY(button(&header, "menuButton")->isEnabled());
        header.setElementsEnabled(0xFFFF, true);
        QVERIFY(button(&header, "audioButton")->isEnabled());
        QVERIFY(button(&header, "favoriteButton")->isEnabled());
    }

    void expandButtonFoldsTheParticipants()
    {
        ShownHeader shownHeader;
        ContactInfoHeaderWidget* header = &shownHeader.header;
        // 0x200 brings the participants' list, which starts unfolded.
        header->setVisibleElements(0x200 | 0x002);
        QVERIFY(header->participantsView()->isVisible());
        QTest::mouseClick(button(header, "expandButton"), Qt::LeftButton);
        QVERIFY(!header->participantsView()->isVisible());
        QTest::mouseClick(button(header, "expandButton"), Qt::LeftButton);
        QVERIFY(header->participantsView()->isVisible());

        header->setVisibleElements(0x002);
        QVERIFY(!header->participantsView()->isVisible());

        // A mask set before the header is first shown unfolds the list all the same.
        ContactInfoHeaderWidget hidden;
        hidden.setVisibleElements(0x200);
        hidden.show();
        QVERIFY(hidden.participantsView()->isVisible());
    }

    void followupAndFavoriteSetWithoutSignal()
    {
        ShownHeader shownHeader;
        ContactInfoHeaderWidget* header = &shownHeader.header;
        header->setVisibleElements(0x030);
        // The spies are connected before the setters run, so a signal sent by a setter would be
        // counted. A setter reflects a state that came from elsewhere; a signal would read as a
        // click by the user.
        QSignalSpy followSpy(header, &ContactInfoHeaderWidget::followupToggled);
        QSignalSpy favoriteSpy(header, &ContactInfoHeaderWidget::favoriteToggled);

        header->setFollowup(true);
        header->setFavorite(true);
        QCOMPARE(header->palette().color(header->backgroundRole()), QColor("#FD8224"));
        QVERIFY(button(header, "favoriteButton")->isChecked());
        QCOMPARE(followSpy.count(), 0);
        QCOMPARE(favoriteSpy.count(), 0);

        // A scheme change keeps the follow-up colour.
        appStyle()->setColorScheme(ApplicationStyle::Misty);
        QCOMPARE(header->palette().color(header->backgroundRole()), QColor("#FD8224"));

        // The flag was set to true above, so the click turns it off and the signal carries false.
        // The background then has to be the one of the current scheme, Misty, not of the Onyx the
        // header was created under.
        QTest::mouseClick(button(header, "followupButton"), Qt::LeftButton);
        QCOMPARE(followSpy.count(), 1);
        QCOMPARE(followSpy.first().first().toBool(), false);
        QCOMPARE(header->palette().color(header->backgroundRole()),
                 ApplicationStyle::colorSchemeColor(ApplicationStyle::Misty, header->backgroundRole()));
        QTest::mouseClick(button(header, "favoriteButton"), Qt::LeftButton);
        QCOMPARE(favoriteSpy.count(), 1);
        QCOMPARE(favoriteSpy.first().first().toBool(), false);
    }

    void ctrlFOpensTheSearchWithTheFocus()
    {
        ShownHeader shownHeader;
        ContactInfoHeaderWidget* header = &shownHeader.header;
        QVERIFY(QTest::qWaitForWindowActive(header));
        // 0x010 shows no action bar, so closing the search below must not bring one up.
        header->setVisibleElements(0x010);
        SearchLineEdit* field = header->searchWidget()->lineEdit();
        QCOMPARE(field->maxLength(), 100);

        QTest::keyClick(header, Qt::Key_F, Qt::ControlModifier);
        QVERIFY(header->searchWidget()->isVisible());
        QVERIFY(field->hasFocus());
        QTest::keyClicks(field, QStringLiteral("invoice"));

        // Closing the search by Escape makes the field emit returnPressed once and leaves it
        // empty. Typing the text above sends no Return, so the count comes from the closing alone.
        QSignalSpy returnSpy(field, &QLineEdit::returnPressed);
        QTest::keyClick(field, Qt::Key_Escape);
        QVERIFY(!header->searchWidget()->isVisible());
        QCOMPARE(returnSpy.count(), 1);
        QVERIFY(field->text().isEmpty());
        QVERIFY(!actionBar(header)->isVisible());

        // Now the mask has action bar buttons, video and audio, so closing must bring the bar
        // back.
        header->setVisibleElements(0x003);
        header->setSearchVisible(true);
        QVERIFY(field->hasFocus());
        QTest::keyClicks(field, QStringLiteral("x"));
        QTest::mouseClick(header->searchWidget()->findChild<Button*>(QStringLiteral("closeButton")), Qt::LeftButton);
        // The spy keeps counting from the Escape case, so 2 means that the close button emitted
        // one more.
        QCOMPARE(returnSpy.count(), 2);
        QVERIFY(field->text().isEmpty());
        QVERIFY(actionBar(header)->isVisible());
    }

    // One line of chips: the list is as high as that line, the toolkit's four lines of
    // text for a wrapping list left an empty band under it.
    void oneLineOfChipsLeavesNoBand()
    {
        // Declared before the header so that it is destroyed after the view that uses it. The
        // chips are children of one top-level section, as the view shows the rows under a section
        // and not the top level.
        QStandardItemModel model;
        auto* section = new QStandardItem;
        model.appendRow(section);
        ShownHeader shownHeader;
        shownHeader.header.setVisibleElements(0x206);
        ParticipantsView* view = shownHeader.header.participantsView();
        view->setModel(&model);
        for (const QString& name : {QStringLiteral("Ann"), QStringLiteral("Ben")}) {
            auto* item = new QStandardItem(name);
            item->setData(avatarPicture(32), ParticipantsModel::AvatarRole);
            item->setData(32.0, ParticipantsModel::AvatarWidthRole);
            item->setData(name, ParticipantsModel::NameRole);
            section->appendRow(item);
        }
        // The test sets no root index: the view picks the section itself, possibly only after the
        // event loop has run, hence the retry.
        QTRY_VERIFY(view->rootIndex().isValid());
        const QRect first = view->visualRect(model.index(0, 0, view->rootIndex()));
        const QRect last = view->visualRect(model.index(1, 0, view->rootIndex()));
        // Equal tops prove that both chips share one line, which the height check below relies on.
        QCOMPARE(last.top(), first.top());
        // The 4 pixels leave room around the avatar, so a chip with a 32 pixel avatar must be at
        // least 36 high.
        QVERIFY(first.height() - 4 >= 32);
        // QRect::bottom() is the last row inside the rectangle, so 1 is added to reach the edge.
        // The gap above the first chip is then repeated below: with a top of 4 and a height of 36,
        // bottom is 39 and the hint should be 39 + 1 + 4 = 44.
        QTRY_COMPARE(view->sizeHint().height(), last.bottom() + 1 + first.top());
    }

    void participantChips_data()
    {
        QTest::addColumn<int>("scheme");
        QTest::newRow("onyx") << int(ApplicationStyle::Onyx);
        QTest::newRow("misty") << int(ApplicationStyle::Misty);
    }

    // The chips of a group another member made, from the real model: sizes, lines, the
    // owner's outline.
    void participantChips()
    {
        QFETCH(int, scheme);
        appStyle()->setColorScheme(ApplicationStyle::ColorScheme(scheme));
        const QString schemeName = ApplicationStyle::colorSchemeName(ApplicationStyle::ColorScheme(scheme)).toLower();
        // The first row creates the group and the second reuses it, so both schemes show the same
        // members.
        const QString group = ownedGroup();
        QVERIFY(!group.isEmpty());

        // Lives longer than the header declared after it, so the view does not outlast its model.
        ParticipantsModel model(m_factory->talk(), m_factory->accountsController(), m_factory->statusController());
        ShownHeader shownHeader;
        ContactInfoHeaderWidget* header = &shownHeader.header;
        header->setVisibleElements(0x206);
        header->participantsView()->setModel(&model);
        // Set after the view has the model, so the view must follow rows that arrive later, as in
        // the running program.
        model.setConversationJid(group);
        ParticipantsView* view = header->participantsView();
        QTRY_VERIFY(view->rootIndex().isValid());
        QTRY_COMPARE(model.rowCount(view->rootIndex()), m_groupSize);

        QModelIndex ownerIndex;
        for (int row = 0; row < m_groupSize; ++row) {
            const QModelIndex index = model.index(row, 0, view->rootIndex());
            const int avatar = qRound(index.data(ParticipantsModel::AvatarWidthRole).toDouble());
            // A chip may take 150 for its text, the avatar's width and 22 for the rest. With a 32
            // pixel avatar that is 204, however long the member's name is.
            QVERIFY2(view->visualRect(index).width() <= 150 + avatar + 22, qPrintable(QString::number(row)));
            if (index.data(ParticipantsModel::OwnerRole).toBool()) {
                // Fails on a second owner; the check after the loop fails when there is none.
                QVERIFY(!ownerIndex.isValid());
                ownerIndex = index;
            }
        }
        QVERIFY(ownerIndex.isValid());
        const QRect first = view->visualRect(model.index(0, 0, view->rootIndex()));
        // However many lines the members fill, the list may not insist on more than two lines of
        // height.
        QVERIFY(view->minimumSizeHint().height() <= 2 * first.height());
        // Whole avatars inside the chips' outlines, and no empty band under the last line.
        for (int row = 0; row < m_groupSize; ++row) {
            const QModelIndex index = model.index(row, 0, view->rootIndex());
            const QPixmap avatar = index.data(ParticipantsModel::AvatarRole).value<QPixmap>();
            // The pixmap's height is in device pixels and the chip's in logical ones, so it is
            // divided by the ratio: 64 pixels at a ratio of 2 need 32.
            QVERIFY(view->visualRect(index).height() - 4 >= avatar.height() / avatar.devicePixelRatio());
        }
        const QModelIndex lastIndex = model.index(m_groupSize - 1, 0, view->rootIndex());
        // The space under the last line may exceed the gap above the first by at most one pixel. A
        // scrolled view gives the first chip a negative top, which counts as no gap. Retried
        // because the header's layout may settle later.
        QTRY_VERIFY2(view->height() - (view->visualRect(lastIndex).bottom() + 1) <= qMax(first.top(), 0) + 1,
                     qPrintable(QStringLiteral("%1 %2").arg(view->height()).arg(view->visualRect(lastIndex).bottom())));

        // The outline is drawn antialiased: its pixels keep the hue, not the exact colour.
        const QImage chips = GrabHelpers::grab(view->viewport());
        // Counts the pixels of a chip that look like the owner's outline. #FFC44C has hue 40, so
        // hues 34 to 46 pass if saturation and value are at least 120. Greys report hue -1 and
        // fall out.
        const auto outlinePixels = [&chips](const QRect& logicalChip) {
            const QColor outline("#FFC44C");
            const qreal ratio = chips.devicePixelRatio();
            // visualRect() is in logical pixels and the grabbed image in device pixels, so the
            // chip is scaled first. Cutting it to the image keeps pixelColor() within bounds; a
            // chip wholly outside gives an empty rectangle and a count of 0.
            const QRect chip = QRect(logicalChip.topLeft() * ratio, logicalChip.size() * ratio) & chips.rect();
            int count = 0;
            for (int y = chip.top(); y <= chip.bottom(); ++y) {
                for (int x = chip.left(); x <= chip.right(); ++x) {
                    const QColor color = chips.pixelColor(x, y);
                    if (qAbs(color.hsvHue() - outline.hsvHue()) <= 6 && color.hsvSaturation() >= 120
                        && color.value() >= 120)
                        ++count;
                }
            }
            return count;
        };
        QVERIFY(view->visualRect(ownerIndex).isValid());
        const int ownerOutline = outlinePixels(view->visualRect(ownerIndex));
        // On Misty's light chips the blended outline keeps its hue on fewer pixels.
        QVERIFY2(ownerOutline >= 10, qPrintable(QString::number(ownerOutline)));
        // Without this the owner's count could come from something each chip has, such as its
        // avatar or text.
        for (int row = 0; row < m_groupSize; ++row) {
            const QModelIndex index = model.index(row, 0, view->rootIndex());
            if (index != ownerIndex)
                QCOMPARE(outlinePixels(view->visualRect(index)), 0);
        }

        header->setSearchVisible(true);
        QTest::keyClicks(header->searchWidget()->lineEdit(), QStringLiteral("invoice"));
        QVERIFY(!NuvvTest::saveScreenshot(header, QStringLiteral("chat-header-group-") + schemeName).isEmpty());
    }

    void badInputDoesNoHarm()
    {
        ShownHeader shownHeader;
        ContactInfoHeaderWidget* header = &shownHeader.header;
        // Found by object name. A known feather shows the badge and an unknown one must hide it
        // again, rather than leave the earlier picture.
        auto* badge = header->findChild<QLabel*>(QStringLiteral("featherLabel"));
        header->setFeather(Backend::Feather(QStringLiteral("LEVEL03")));
        QVERIFY(badge->isVisible());
        header->setFeather(Backend::Feather(QStringLiteral("UNKNOWN")));
        QVERIFY(!badge->isVisible());
        header->setAvatar(QPixmap());
        const QString huge(10000, QLatin1Char('w'));
        header->setTitle(huge);
        header->setSubtitle(huge);
        header->setVisibleElements(0xFFFF);
        // A view without a model has no root index and no rows; showing it and asking for its size
        // must still work.
        ParticipantsView noModel;
        noModel.show();
        noModel.minimumSizeHint();
        // Texts of 10000 characters have to be elided, not widen the window past the 600 set in
        // ShownHeader.
        QVERIFY(header->width() <= 600);
    }

    void hostileTextsShowAsTyped_data()
    {
        // Also has to add the text column, as the row below and QFETCH() use it.
        NuvvTest::addHostileTextRows();
        QTest::newRow("tags and ampersand") << QStringLiteral("<b>Bob</b> & <i>Co</i>");
    }

    // A group's name as its maker chose it is the title, a status text the subtitle: both
    // show as typed.
    void hostileTextsShowAsTyped()
    {
        QFETCH(QString, text);
        QVERIFY(signInOwner());
        // Each row makes a group of its own, named with the text by the second account, so the
        // name reaches the user's session the way a real one does.
        const QString group = m_owner->createGroup({me}, text);
        QVERIFY(!group.isEmpty());
        // The name arrives through the other session, so it is waited for. It has to match
        // exactly, before the widget has any part in it.
        QTRY_COMPARE(m_factory->conversationDisplayName(group), text);
        ShownHeader shownHeader;
        ContactInfoHeaderWidget* header = &shownHeader.header;
        header->setTitle(m_factory->conversationDisplayName(group));
        header->setSubtitle(text);
        auto* title = header->findChild<EditableLabel*>();
        // The title is a name others chose: shown isolated, edited as written.
        QCOMPARE(NuvvTest::labelShowsText(title->findChild<ElidedLabel*>(), Util::isolatedName(text)), QString());
        // simplified() trims the ends and turns each run of whitespace into one space, so a line
        // break in a name becomes a space. The isolation added for display must not get into the
        // editable text.
        QCOMPARE(title->text(), text.simplified());
        const QList<ElidedLabel*> labels = header->findChildren<ElidedLabel*>();
        // The title holds an elided label of its own, so the subtitle is the first one that is not
        // inside the title.
        const auto subtitle = std::find_if(labels.cbegin(), labels.cend(),
                                           [title](ElidedLabel* label) { return !title->isAncestorOf(label); });
        QVERIFY(subtitle != labels.cend());
        QCOMPARE(NuvvTest::labelShowsText(*subtitle, text), QString());
        if (QTest::currentDataTag() == QLatin1String("tags and ampersand"))
            QVERIFY(!NuvvTest::saveScreenshot(header, QStringLiteral("chat-header-named-markup")).isEmpty());
    }

    void screenshots_data()
    {
        QTest::addColumn<int>("scheme");
        QTest::newRow("onyx") << int(ApplicationStyle::Onyx);
        QTest::newRow("misty") << int(ApplicationStyle::Misty);
    }

    void screenshots()
    {
        QFETCH(int, scheme);
        appStyle()->setColorScheme(ApplicationStyle::ColorScheme(scheme));
        const QString schemeName = ApplicationStyle::colorSchemeName(ApplicationStyle::ColorScheme(scheme)).toLower();
        ShownHeader shownHeader;
        ContactInfoHeaderWidget* header = &shownHeader.header;
        header->setFeather(Backend::Feather(QStringLiteral("LEVEL03")));
        // 0x1BF has each bit below 0x200 except 0x040, so the participants' list stays out of the
        // picture.
        header->setVisibleElements(0x1BF);
        QVERIFY(QTest::qWaitForWindowExposed(header));
        QVERIFY(!NuvvTest::saveScreenshot(header, QStringLiteral("chat-header-one-to-one-") + schemeName).isEmpty());
        header->setSearchVisible(true);
        QTest::keyClicks(header->searchWidget()->lineEdit(), QStringLiteral("invoice"));
        QVERIFY(!NuvvTest::saveScreenshot(header, QStringLiteral("chat-header-search-") + schemeName).isEmpty());
    }

private:
    // The owner's session, signed in once; false when it cannot sign in.
    bool signInOwner()
    {
        if (m_owner)
            return true;
        nuvv::sim::addAccount(owner, QStringLiteral("kim-secret"));
        // Only a friend puts the user into a group.
        nuvv::sim::addContacts(owner, me);
        m_owner = std::make_unique<NuvvTest::EngineAccount>();
        if (m_owner->signIn(owner, QStringLiteral("kim-secret")) == nuvv::NUVV_TALK_ERROR_NONE)
            return true;
        // Dropping the failed session lets the next call try again.
        m_owner.reset();
        return false;
    }

    // A group of the signed-in user with long-named members, made once by another
    // account, which owns it; empty when it does not come.
    QString ownedGroup()
    {
        if (!m_group.isEmpty())
            return m_group;
        if (!signInOwner())
            return QString();
        QStringList members{me};
        for (int i = 0; i < 12; ++i) {
            members << QStringLiteral("member%1-with-a-rather-long-name-for-a-chip@talk.zubbapp.example").arg(i);
            nuvv::sim::addAccount(members.last(), QStringLiteral("secret"));
            nuvv::sim::addContacts(owner, members.last());
        }
        const QString group = m_owner->createGroup(members, QStringLiteral("Trip"));
        // 13 members, the user and the 12 made above, plus the owner make 14. It is set before the
        // wait because the condition compares with it.
        m_groupSize = members.size() + 1;
        if (group.isEmpty()
            || !QTest::qWaitFor(
                [&] { return m_factory->talk()->conversation(group).participantCount() == m_groupSize; }, 10000))
            return QString();
        // Stored after the user's session sees all participants, so a group that came late is not
        // reused and the next call makes a new one.
        m_group = group;
        return m_group;
    }

    std::unique_ptr<Factory> m_factory;
    // Null until signInOwner() succeeds; once set, it stays signed in until cleanupTestCase().
    std::unique_ptr<NuvvTest::EngineAccount> m_owner;
    QString m_group;
    // Meaningful once ownedGroup() has returned a group; counts the owner too.
    int m_groupSize = 0;
};

NUVV_TEST_MAIN(TestChatHeader)
#include "tst_chatheader.moc"
