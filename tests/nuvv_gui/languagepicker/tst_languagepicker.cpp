/*
 * Drives a LanguagePicker the way a user does, with keys sent to its line edit, keys sent to the
 * completer's popup and a click on a chip. Each case starts from a new picker that has no
 * languages, so it must call setLanguages before it sets codes or types a name. The outcome is
 * mostly read twice: value() gives language codes, chips() the names on show, so "el" in one
 * stands for "Greek" in the other. Signal spies are made after the setup, so that they count only
 * the user's own step.
 */
#include "testmain.h"
#include "screenshots.h"

#include "editprofile/languageboxitem.h"
#include "editprofile/languageedit.h"
#include "editprofile/languagepicker.h"
#include "widgets/button.h"
#include "widgets/tooltip.h"

#include <QAbstractItemView>
#include <QCompleter>
#include <QSignalSpy>

namespace {

// The hash is keyed by the same code each info holds. English and Estonian share a first letter,
// as do German and Greek, so a prefix can match more than one name. The code "xx" must stay out of
// this list: fiveCodesShowThree uses it as an unknown one.
QHash<QString, Backend::LanguageInfo> knownLanguages()
{
    QHash<QString, Backend::LanguageInfo> languages;
    const QList<QPair<QString, QString>> list{{"en", "English"}, {"de", "German"},   {"el", "Greek"},
                                              {"fr", "French"},  {"es", "Spanish"},  {"et", "Estonian"},
                                              {"ga", "Irish"}};
    for (const auto& entry : list) {
        Backend::LanguageInfo info(entry.first);
        info.setName(entry.second);
        languages.insert(entry.first, info);
    }
    return languages;
}

} // namespace

class TestLanguagePicker : public QObject
{
    Q_OBJECT

private:
    // Lives from init() to cleanup(); the helpers below dereference it unchecked and work only in
    // between.
    std::unique_ptr<LanguagePicker> m_picker;

    LanguageEdit* edit() const { return m_picker->languageEdit(); }
    QAbstractItemView* popup() const { return edit()->completer()->popup(); }
    // Names in the order findChildren gives the chips, which the cases compare with the order of
    // choosing. Explicitly hidden chips are left out.
    QStringList chips() const
    {
        QStringList names;
        for (LanguageBoxItem* chip : m_picker->findChildren<LanguageBoxItem*>()) {
            if (!chip->isHidden())
                names << chip->languageText();
        }
        return names;
    }
    // Reads the completion model, which holds only the matches for the current prefix. The names
    // are sorted, so expected lists must be alphabetical whatever the model's own order.
    QStringList offered() const
    {
        QStringList names;
        QAbstractItemModel* model = edit()->completer()->completionModel();
        for (int row = 0; row < model->rowCount(); ++row)
            names << model->index(row, 0).data().toString();
        names.sort();
        return names;
    }

private slots:
    // QtTest runs this before each case and each data row. The window is activated and the field
    // focused because later checks depend on the keyboard focus.
    void init()
    {
        m_picker = std::make_unique<LanguagePicker>();
        m_picker->resize(420, 36);
        m_picker->show();
        QVERIFY(QTest::qWaitForWindowExposed(m_picker.get()));
        QApplication::setActiveWindow(m_picker.get());
        edit()->setFocus();
    }

    void cleanup()
    {
        // The balloon is reached through a shared instance, not through the picker, so one left by
        // a case could still show in the next.
        ToolTip::hideText(0);
        m_picker.reset();
    }

    void withoutLanguagesEveryCharacterIsRemoved()
    {
        QTest::keyClicks(edit(), QStringLiteral("Eng"));
        QCOMPARE(edit()->text(), QString());
        m_picker->setValue({QStringLiteral("en")});
        QVERIFY(m_picker->value().isEmpty());
        // The codes are not kept for a list that arrives later.
        m_picker->setLanguages(knownLanguages());
        QVERIFY(m_picker->value().isEmpty());
        QVERIFY(chips().isEmpty());
    }

    // English and French are already chosen when these are typed. "e" matches English and
    // Estonian, which leaves Estonian; "fr" matches French alone, which leaves nothing.
    void prefixInAnyCaseOffersUnchosenLanguages_data()
    {
        QTest::addColumn<QString>("typed");
        QTest::addColumn<QStringList>("expected");
        QTest::newRow("lower") << "e" << QStringList{"Estonian"};
        QTest::newRow("upper") << "E" << QStringList{"Estonian"};
        QTest::newRow("two letters") << "GR" << QStringList{"Greek"};
        QTest::newRow("chosen only") << "fr" << QStringList();
    }

    void prefixInAnyCaseOffersUnchosenLanguages()
    {
        QFETCH(QString, typed);
        QFETCH(QStringList, expected);
        m_picker->setLanguages(knownLanguages());
        m_picker->setValue({QStringLiteral("en"), QStringLiteral("fr")});
        QTest::keyClicks(edit(), typed);
        if (expected.isEmpty()) {
            // Nothing to offer: the typed letters are taken back.
            QCOMPARE(edit()->text(), QString());
            return;
        }
        QCOMPARE(edit()->text(), typed);
        QTRY_VERIFY(popup()->isVisible());
        QCOMPARE(offered(), expected);
    }

    void keysWithTheCompleterOpenGoToIt()
    {
        m_picker->setLanguages(knownLanguages());
        QTest::keyClicks(edit(), QStringLiteral("g"));
        QTRY_VERIFY(popup()->isVisible());
        QCOMPARE(offered(), QStringList({"German", "Greek"}));
        // While the popup is open the keys are sent to it, not to the field. Escape closes it,
        // keeps the typed text and chooses nothing.
        QTest::keyClick(popup(), Qt::Key_Escape);
        QVERIFY(!popup()->isVisible());
        QCOMPARE(edit()->text(), QString("g"));
        QVERIFY(chips().isEmpty());

        // The "g" is still in the field, so this makes "gr" and narrows the offer from German and
        // Greek to Greek.
        QTest::keyClicks(edit(), QStringLiteral("r"));
        QTRY_VERIFY(popup()->isVisible());
        QSignalSpy changed(m_picker.get(), &LanguagePicker::languagesChanged);
        QTest::keyClick(popup(), Qt::Key_Down);
        QTest::keyClick(popup(), Qt::Key_Return);
        QCOMPARE(chips(), QStringList{"Greek"});
        QCOMPARE(m_picker->value(), QStringList{"el"});
        QCOMPARE(edit()->text(), QString());
        QCOMPARE(changed.size(), 1);

        // Tab, which would otherwise move the focus, picks the current language too.
        QTest::keyClicks(edit(), QStringLiteral("Ge"));
        QTRY_VERIFY(popup()->isVisible());
        QCOMPARE(edit()->text(), QString("Ge"));
        QTest::keyClick(popup(), Qt::Key_Down);
        QTest::keyClick(popup(), Qt::Key_Tab);
        QCOMPARE(chips(), QStringList({"Greek", "German"}));
        QVERIFY(edit()->hasFocus());
    }

    void leavingTheFieldWithAFullNameMakesAChip()
    {
        m_picker->setLanguages(knownLanguages());
        QTest::keyClicks(edit(), QStringLiteral("irish"));
        QTRY_VERIFY(popup()->isVisible());
        // With the popup closed, the chip can only come from the text: "irish" matches "Irish" in
        // spite of its case and gives "ga". The signal is emitted directly, so the focus need not
        // move.
        QTest::keyClick(popup(), Qt::Key_Escape);
        emit edit()->editingFinished();
        QCOMPARE(m_picker->value(), QStringList{"ga"});
        QCOMPARE(chips(), QStringList{"Irish"});
    }

    void backspaceInTheEmptyFieldRemovesTheLastChip()
    {
        m_picker->setLanguages(knownLanguages());
        m_picker->setValue({QStringLiteral("de"), QStringLiteral("fr")});
        QSignalSpy changed(m_picker.get(), &LanguagePicker::languagesChanged);
        QTest::keyClick(edit(), Qt::Key_Backspace);
        QCOMPARE(m_picker->value(), QStringList{"de"});
        QCOMPARE(chips(), QStringList{"German"});
        QCOMPARE(changed.size(), 1);
        // A removed language is offered again.
        QTest::keyClicks(edit(), QStringLiteral("fr"));
        QTRY_VERIFY(popup()->isVisible());
        QCOMPARE(offered(), QStringList{"French"});
    }

    void closeButtonAndBackspaceRemoveAlike()
    {
        m_picker->setLanguages(knownLanguages());
        m_picker->setValue({QStringLiteral("de"), QStringLiteral("fr")});
        QSignalSpy changed(m_picker.get(), &LanguagePicker::languagesChanged);
        // The chip is found by an object name that ends in its language code, and its button by
        // "closeButton"; renaming either breaks this lookup.
        auto* close = m_picker->findChild<LanguageBoxItem*>(QStringLiteral("LanguageBoxItem_fr"))
                          ->findChild<Button*>(QStringLiteral("closeButton"));
        QTest::mouseClick(close, Qt::LeftButton);
        QCOMPARE(m_picker->value(), QStringList{"de"});
        QCOMPARE(chips(), QStringList{"German"});
        QCOMPARE(changed.size(), 1);
    }

    void fiveCodesShowThree()
    {
        m_picker->setLanguages(knownLanguages());
        m_picker->setValue({"de", "xx", "fr", "es", "en"});
        // The unknown code takes a place of the three and makes no chip.
        QCOMPARE(m_picker->value(), QStringList({"de", "fr"}));
        // Each setValue replaces the earlier choice instead of adding to it, and the first three
        // codes are kept in the order given.
        m_picker->setValue({"de", "fr", "es", "en", "el"});
        QCOMPARE(m_picker->value(), QStringList({"de", "fr", "es"}));
        QCOMPARE(chips(), QStringList({"German", "French", "Spanish"}));
        // A repeated code counts once.
        m_picker->setValue({"de", "de"});
        QCOMPARE(m_picker->value(), QStringList{"de"});
    }

    void fullPickerRefusesKeysWithTheLimitBalloon()
    {
        m_picker->setLanguages(knownLanguages());
        m_picker->setValue({"de", "fr", "es"});
        // English and Estonian are both unchosen and would match, so the key is refused for the
        // limit of three and not for want of a match.
        QTest::keyClick(edit(), Qt::Key_E);
        QCOMPARE(edit()->text(), QString());
        QVERIFY(ToolTip::instance());
        QTRY_VERIFY(ToolTip::instance()->isVisible());
        QCOMPARE(ToolTip::instance()->text(), QString("You can insert at most 3 languages"));
        NuvvTest::saveScreenshot(m_picker.get(), QStringLiteral("languagepicker-full"));

        // Backspace removes the last chip without the click that would hide the balloon at once.
        QTest::keyClick(edit(), Qt::Key_Backspace);
        QCOMPARE(m_picker->value(), QStringList({"de", "fr"}));
        QVERIFY(edit()->hasFocus());
        QVERIFY(ToolTip::instance()->isVisible());
        // The balloon must outlast the removal by at least this wait and then go by itself within
        // the next second. The instance may be gone by then, so it is tested for null before each
        // use, and a null one counts as hidden.
        QTest::qWait(150);
        QVERIFY(ToolTip::instance() && ToolTip::instance()->isVisible());
        QTRY_VERIFY_WITH_TIMEOUT(!ToolTip::instance() || !ToolTip::instance()->isVisible(), 1000);

        // With two chips left there is room again, so the letters stay.
        QTest::keyClicks(edit(), QStringLiteral("en"));
        QCOMPARE(edit()->text(), QString("en"));
    }
};

NUVV_TEST_MAIN(TestLanguagePicker)
#include "tst_languagepicker.moc"
