/*
 * Checks the input fields of a profile form: the privacy, time zone and country boxes, the
 * painting of country rows, and the phone row that combines several of them. One signed-in factory
 * is made at the start and serves the tests that need the shared country list or the accounts
 * controller. Simple boxes are built on the spot, country rows are painted into an image whose
 * pixels are examined, and phone rows are shown as real windows so that keys and focus reach them.
 * The shared country list keeps its prefix flag between tests, so it is cleared after each one.
 */
#include "support/gui/phoneworld.h"
#include "testmain.h"

#include "editprofile/privacycombobox.h"
#include "editprofile/profilephonewidget.h"
#include "editprofile/timezonecombobox.h"
#include "models/countryinfolistmodel.h"
#include "phoneentry/countrycombobox.h"
#include "phoneentry/countrycomboboxitemdelegate.h"
#include "phoneentry/numberlineedit.h"
#include "phoneentry/phonelineedit.h"
#include "widgets/button.h"

#include <QComboBox>
#include <QImage>
#include <QLabel>
#include <QPainter>
#include <QSignalSpy>
#include <QStandardItemModel>

using Privacy = Backend::OwnAccount;

namespace {

const QString me = QStringLiteral("fields@talk.zubbapp.example");
const QColor flagColour(200, 0, 0);

// Paints one row of the model with the delegate on white; the row is `width` wide.
QImage paintRow(const QModelIndex& index, int width, QStyle::State state = QStyle::State_Enabled)
{
    // The delegate is called directly, without a view, so the option carries all it learns about
    // the row: the state and a rectangle of 32 pixels' height. With the default state the row
    // counts as unselected.
    CountryComboBoxItemDelegate delegate;
    QStyleOptionViewItem option;
    option.state = state;
    option.rect = QRect(0, 0, width, 32);
    QImage image(width, 32, QImage::Format_RGB32);
    image.fill(Qt::white);
    QPainter painter(&image);
    delegate.paint(&painter, option, index);
    // Painting has to be finished before the image is handed out.
    painter.end();
    return image;
}

// Whether any pixel of the columns [left, right) differs from white.
bool inked(const QImage& image, int left, int right)
{
    // Stops at the first pixel that is not exactly white, so even a faint antialiased edge counts
    // as ink.
    for (int x = left; x < right; ++x) {
        for (int y = 0; y < image.height(); ++y) {
            if (image.pixel(x, y) != qRgb(255, 255, 255))
                return true;
        }
    }
    return false;
}

Backend::Account::Phone storedPhone(const QString& number, int type, bool validated)
{
    Backend::Account::Phone phone;
    phone.number = number;
    // The cast lets a test store numbers that stand for no known type, such as -1 or 9.
    phone.type = static_cast<Backend::Account::PhoneType>(type);
    phone.validated = validated;
    return phone;
}

} // namespace

class TestProfileFields : public QObject
{
    Q_OBJECT

private:
    std::unique_ptr<Factory> m_factory;

    CountryInfoListModel* countries() const { return m_factory->countryInfoListModel(); }

    // Gives a shown and activated row, or null if its window never appears, so callers check the
    // result before using it. The row works with a controller from m_factory and therefore has to
    // be gone before cleanupTestCase() resets the factory; the tests keep it in a local variable.
    std::unique_ptr<EditProfilePhoneWidget> phoneRow(const Backend::Account::Phone& phone)
    {
        auto row = std::make_unique<EditProfilePhoneWidget>(phone, m_factory->accountsController());
        row->resize(560, 36);
        row->show();
        if (!QTest::qWaitForWindowExposed(row.get()))
            return nullptr;
        QApplication::setActiveWindow(row.get());
        return row;
    }

    // Finds the box for the phone type by elimination: the first combo box in the row that is
    // neither the privacy nor the country box. Null if there is none.
    static QComboBox* typeBox(QWidget* row)
    {
        for (QComboBox* box : row->findChildren<QComboBox*>()) {
            if (!qobject_cast<PrivacyComboBox*>(box) && !qobject_cast<CountryComboBox*>(box))
                return box;
        }
        return nullptr;
    }

private slots:
    void initTestCase()
    {
        // The order matters: the simulated world is emptied before signing in, and the phone data
        // is received through the factory that signing in returns.
        nuvv::sim::resetWorld();
        m_factory = NuvvTest::signedInFactory(me);
        QVERIFY(m_factory);
        QVERIFY(NuvvTest::receivePhoneWorld(*m_factory));
    }

    // The flag sits in the country list that all tests share, so a test that turns it on would
    // otherwise change how later rows are painted.
    void cleanup() { countries()->setPrefixVisible(false); }
    void cleanupTestCase() { m_factory.reset(); }

    void privacyBoxStartsPrivateAndAnnouncesChanges()
    {
        PrivacyComboBox box;
        QSignalSpy changed(&box, &PrivacyComboBox::currentPrivacyChanged);
        QCOMPARE(box.count(), 3);
        QCOMPARE(box.currentPrivacy(), Privacy::PRIVATE);
        QCOMPARE(box.currentText(), QString("Private"));

        // Neither call may emit: no row holds 0, and PRIVATE is already the current choice.
        box.setCurrentPrivacy(static_cast<Privacy::PrivacyType>(0));
        box.setCurrentPrivacy(Privacy::PRIVATE);
        QCOMPARE(box.currentPrivacy(), Privacy::PRIVATE);
        QCOMPARE(changed.size(), 0);

        box.setCurrentPrivacy(Privacy::PUBLIC);
        QCOMPARE(box.currentIndex(), 2);
        QCOMPARE(changed.size(), 1);
        QCOMPARE(changed.first().first().value<Privacy::PrivacyType>(), Privacy::PUBLIC);
    }

    // Values the service may store that no row holds keep the last valid choice.
    void privacyBoxKeepsChoiceForUnknownValues_data()
    {
        QTest::addColumn<int>("stored");
        QTest::newRow("0") << 0;
        QTest::newRow("3") << 3;
        QTest::newRow("-1") << -1;
    }

    void privacyBoxKeepsChoiceForUnknownValues()
    {
        QFETCH(int, stored);
        PrivacyComboBox box;
        // A choice other than the initial PRIVATE, so that falling back to the default would be
        // noticed.
        box.setCurrentPrivacy(Privacy::FRIENDS);
        QSignalSpy changed(&box, &PrivacyComboBox::currentPrivacyChanged);
        box.setCurrentPrivacy(static_cast<Privacy::PrivacyType>(stored));
        QCOMPARE(box.currentPrivacy(), Privacy::FRIENDS);
        QCOMPARE(changed.size(), 0);
    }

    void hiddenOptionComesBackWithReset()
    {
        PrivacyComboBox box;
        // The remaining rows close up, so "Public" moves from row 2 to row 1 and still has to be
        // found by its value. Asking for the hidden option changes nothing.
        box.hideOption(Privacy::FRIENDS);
        QCOMPARE(box.count(), 2);
        QCOMPARE(box.itemText(0), QString("Private"));
        QCOMPARE(box.itemText(1), QString("Public"));
        box.setCurrentPrivacy(Privacy::FRIENDS);
        QCOMPARE(box.currentPrivacy(), Privacy::PRIVATE);
        box.setCurrentPrivacy(Privacy::PUBLIC);
        QCOMPARE(box.currentPrivacy(), Privacy::PUBLIC);

        // Brings the hidden row back in its old place between the other two, and it can be chosen
        // again.
        box.reset();
        QCOMPARE(box.count(), 3);
        QCOMPARE(box.itemText(1), QString("Friends"));
        box.setCurrentPrivacy(Privacy::FRIENDS);
        QCOMPARE(box.currentPrivacy(), Privacy::FRIENDS);
    }

    void timezoneBoxSelectsByText()
    {
        TimezoneComboBox box;
        QCOMPARE(box.count(), 40);
        QCOMPARE(box.currentText(), QString("GMT -12"));
        box.setCurrentText(QStringLiteral("GMT +5:45"));
        QCOMPARE(box.currentIndex(), 24);
        // A text that matches no entry, and then an empty one, leave the selection at row 24.
        box.setCurrentText(QStringLiteral("GMT +5:46"));
        box.setCurrentText(QString());
        QCOMPARE(box.currentIndex(), 24);
        QCOMPARE(box.itemText(box.count() - 1), QString("GMT +14"));
    }

    void countryRowsAreThirtyTwoHigh()
    {
        CountryComboBox box;
        // The box is the delegate's parent and so frees it.
        box.setItemDelegate(new CountryComboBoxItemDelegate(&box));
        // With an empty box the loop below would pass without checking anything.
        QVERIFY(box.count() > 0);
        QStyleOptionViewItem option;
        for (int row = 0; row < box.count(); ++row)
            QCOMPARE(box.itemDelegate()->sizeHint(option, box.model()->index(row, 0)).height(), 32);
    }

    // The last 50 pixels hold the prefix only while the shared list shows prefixes;
    // a long name stops 55 pixels before the edge then, 5 pixels otherwise.
    void prefixColumnFollowsTheListsFlag()
    {
        // match() searches from the first row and returns a list. Calling first() on it needs a
        // hit, so the country list must already be filled and contain DE.
        const QModelIndex germany = countries()->index(
            countries()->match(countries()->index(0, 0), CountryInfoListModel::CodeRole, "DE").first().row(), 0);
        const int width = 320;
        QImage plain = paintRow(germany, width);
        QVERIFY(inked(plain, 0, 40));
        QVERIFY(!inked(plain, width - 50, width));

        // paintRow() makes a new delegate each time, so the flag in the shared list is the only
        // thing that differs between the two images.
        countries()->setPrefixVisible(true);
        QImage withPrefix = paintRow(germany, width);
        QVERIFY(inked(withPrefix, width - 50, width - 2));
        // Columns 263 to 267 of the 320 form the gap between name and prefix and have to stay
        // white.
        QVERIFY(!inked(withPrefix, width - 57, width - 52));
        // Grey unless the row is selected.
        bool grey = false;
        for (int x = width - 50; x < width; ++x) {
            for (int y = 0; y < 32; ++y) {
                const QColor c = withPrefix.pixelColor(x, y);
                // Grey here means red equal to green and between 61 and 199, which leaves out
                // plain black and the white background.
                grey = grey || (c.red() == c.green() && c.red() > 60 && c.red() < 200);
            }
        }
        QVERIFY(grey);
    }

    void doubleSizeFlagIsDrawnAtHalfItsPixels()
    {
        QPixmap flag(80, 60);
        flag.fill(flagColour);
        flag.setDevicePixelRatio(2.0);
        QStandardItemModel model(1, 1);
        model.setData(model.index(0, 0), flag, CountryInfoListModel::LargeFlagRole);
        const QImage row = paintRow(model.index(0, 0), 200);
        QCOMPARE(row.pixelColor(0, 16), flagColour);
        QCOMPARE(row.pixelColor(39, 16), flagColour);
        QVERIFY(row.pixelColor(41, 16) != flagColour);
        QCOMPARE(row.pixelColor(20, 1), flagColour);
        QVERIFY(row.pixelColor(20, 0) != flagColour);
    }

    void rowWithoutFlagStillDrawsItsName()
    {
        QStandardItemModel model(1, 1);
        model.setData(model.index(0, 0), QStringLiteral("Nowhere"), Qt::DisplayRole);
        // A text where a picture is expected: the delegate has to do without the flag and still
        // paint the name.
        model.setData(model.index(0, 0), QStringLiteral("not a picture"), CountryInfoListModel::LargeFlagRole);
        const QImage row = paintRow(model.index(0, 0), 200);
        QVERIFY(inked(row, 5, 60));
    }

    void validatedMobileRowShowsItsPrivacy()
    {
        // Type 1 is the mobile type, as the read-back below confirms.
        auto row = phoneRow(storedPhone(QStringLiteral("+491701234567"), 1, true));
        QVERIFY(row);
        auto* caption = row->findChild<QLabel*>();
        auto* privacy = row->findChild<PrivacyComboBox*>();
        QCOMPARE(typeBox(row.get())->currentText(), QString("Mobile"));
        QVERIFY(!privacy->isVisible());
        // Showing the privacy box also changes the caption, and hiding it further down changes the
        // caption back.
        row->setPrivacyVisible(true);
        QCOMPARE(caption->text(), QString("Mobile Phone"));
        QVERIFY(privacy->isVisible());
        QSignalSpy changed(row.get(), &EditProfilePhoneWidget::privacyChanged);
        row->setPrivacyType(Privacy::PUBLIC);
        QCOMPARE(changed.size(), 1);

        row->setPrivacyVisible(false);
        QCOMPARE(caption->text(), QString("Phone"));
        QVERIFY(!privacy->isVisible());
        // Hiding the box does not lose the choice made in it.
        QCOMPARE(row->privacyType(), Privacy::PUBLIC);
        const Backend::Account::Phone read = row->phone();
        QVERIFY(read.validated);
        QCOMPARE(read.type, Backend::Account::PhoneType::MOBILE);
        // Compared as phone numbers, so the test does not insist on the exact text that is read
        // back.
        QCOMPARE(PhoneNumber(read.number), PhoneNumber(QStringLiteral("+491701234567")));
    }

    void typeReadsBack_data()
    {
        QTest::addColumn<int>("stored");
        QTest::addColumn<QString>("shown");
        QTest::addColumn<int>("read");
        QTest::newRow("home") << 0 << "Home" << 0;
        QTest::newRow("work, called office elsewhere") << 2 << "Office" << 2;
        QTest::newRow("virtual") << 3 << "Other" << 3;
        // A type without an entry leaves the box blank and reads back as 0, the same as home. So
        // -1 and 9 do not survive a round trip.
        QTest::newRow("unknown") << -1 << "" << 0;
        QTest::newRow("out of range") << 9 << "" << 0;
    }

    void typeReadsBack()
    {
        QFETCH(int, stored);
        QFETCH(QString, shown);
        QFETCH(int, read);
        auto row = phoneRow(storedPhone(QStringLiteral("+4930123456"), stored, false));
        QVERIFY(row);
        QCOMPARE(typeBox(row.get())->currentText(), shown);
        QCOMPARE(int(row->phone().type), read);
    }

    // An edited number has to be validated again; a cleared one reads back empty.
    void editedNumberIsNoLongerValidated()
    {
        auto row = phoneRow(storedPhone(QStringLiteral("+491701234567"), 1, true));
        QVERIFY(row);
        NumberLineEdit* number = row->phoneLineEdit()->numberLineEdit();
        number->setFocus();
        // Puts the cursor at the end without selecting, so the 8 is appended and one Backspace
        // removes exactly that digit.
        number->end(false);
        QTest::keyClick(number, Qt::Key_8);
        QVERIFY(!row->phone().validated);
        QTest::keyClick(number, Qt::Key_Backspace);
        // The mark depends on the number and not on the editing: with the original digits
        // restored, it counts as validated again.
        QVERIFY(row->phone().validated);

        while (!number->text().isEmpty())
            QTest::keyClick(number, Qt::Key_Backspace);
        QVERIFY(row->phone().number.isEmpty());
        auto* remove = row->findChild<Button*>(QStringLiteral("removePhoneBtn"));
        // The remove button still carries the validated state although the field is now empty.
        QCOMPARE(remove->property("isValidated").toBool(), true);
        QSignalSpy removal(row.get(), &EditProfilePhoneWidget::phoneRemoveRequested);
        QTest::mouseClick(remove, Qt::LeftButton);
        QCOMPARE(removal.size(), 1);
    }

    void wheelOverAnUnfocusedBoxChangesNothing()
    {
        auto row = phoneRow(storedPhone(QStringLiteral("+4930123456"), 0, true));
        QVERIFY(row);
        row->setPrivacyVisible(true);
        // Focus goes to the number field so that none of the three boxes has it.
        row->phoneLineEdit()->numberLineEdit()->setFocus();
        // The casts give the braced list a single element type, which the loop needs.
        for (QComboBox* box : {typeBox(row.get()), static_cast<QComboBox*>(row->findChild<PrivacyComboBox*>()),
                               static_cast<QComboBox*>(row->phoneLineEdit()->countryComboBox())}) {
            const int before = box->currentIndex();
            const QPoint centre = box->rect().center();
            // An angle of -120 is one notch downwards, enough to move an ordinary combo box on by
            // a row.
            QWheelEvent wheel(centre, box->mapToGlobal(centre), QPoint(), QPoint(0, -120), Qt::NoButton,
                              Qt::NoModifier, Qt::NoScrollPhase, false);
            // sendEvent() delivers at once, so the index can be compared right afterwards.
            QCoreApplication::sendEvent(box, &wheel);
            QCOMPARE(box->currentIndex(), before);
        }
    }
};

NUVV_TEST_MAIN(TestProfileFields)
#include "tst_profilefields.moc"
