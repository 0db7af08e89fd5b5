/*
 * Ties a country box, a number edit and several pop-up windows into one field and keeps country
 * and number in step. An edit is parsed by NumberLineEdit, whose phoneNumberChanged moves the
 * country box and refreshes the add button; a country picked in the box goes the other way and
 * replaces the number with its dial prefix. Typed text also starts a phone-book search, whose
 * answer arrives by signal and opens or hides the suggestions. The search model, its view and its
 * pop-up exist only while the search is enabled, and their pointers are null otherwise.
 */
#include "phoneentry/phonelineedit.h"

#include "accountscontroller.h"
#include "activity_v2/addtophonebookdialog.h"
#include "activity_v2/savetophonebookdialog.h"
#include "factory.h"
#include "models/countryinfolistmodel.h"
#include "models/phonebooksearchlistmodel.h"
#include "phoneentry/countrycombobox.h"
#include "phoneentry/countryinfodelegate.h"
#include "phoneentry/numberlineedit.h"
#include "phoneentry/searchresultdelegate.h"
#include "phoneentry/searchresultview.h"
#include "util/fonts.h"
#include "widgets/button.h"
#include "widgets/popupwindow.h"
#include "widgets/widgetutils.h"

#include <QHBoxLayout>
#include <QListView>
#include <QScreen>
#include <QSignalBlocker>
#include <QVBoxLayout>

#include <algorithm>
#include <cmath>

namespace {

const QColor popupBackground(0x31, 0x35, 0x3F);
const int minimumPopupWidth = 450;
// Below this room above the field not even one suggestion fits.
const int minimumRoomAbove = 60;

// The window flag keeps the keyboard with the number while a pop-up is open. Negative margins mean
// that the pop-up keeps its own.
PopupWindow* makePopup(QWidget* parent, const QString& name, int margins)
{
    auto* popup = new PopupWindow(parent);
    popup->setObjectName(name);
    popup->setWindowFlags(popup->windowFlags() | Qt::WindowDoesNotAcceptFocus);
    popup->titleBar()->hide();
    if (margins >= 0)
        popup->setContentsMargins(margins, margins, margins, margins);
    return popup;
}

void setBaseColor(QWidget* widget, const QColor& color)
{
    QPalette palette = widget->palette();
    palette.setColor(QPalette::All, QPalette::Base, color);
    widget->setPalette(palette);
}

} // namespace

PhoneLineEdit::PhoneLineEdit(AccountsController* rates, QWidget* parent)
    : QFrame(parent)
    , m_rates(rates)
    , m_countryBox(new CountryComboBox(this))
    , m_numberEdit(new NumberLineEdit(this))
    , m_countryList(new QListView)
    , m_countryPopup(makePopup(this, QStringLiteral("CountryPopup"), 6))
    , m_addButton(new Button(QIcon(QStringLiteral(":/nuvv_gui/mainwindow/resources/plus.svg")), Button::Grey, this))
{
    // Registers the resources explicitly, which Qt needs when they are linked in from a static
    // library.
    Q_INIT_RESOURCE(phoneentry);
    setObjectName(QStringLiteral("PhoneLineEdit"));
    setFocusPolicy(Qt::StrongFocus);
    setFrameShape(QFrame::Box);
    setFrameShadow(QFrame::Plain);
    setProperty("nuvv_plain", true);
    WidgetUtils::setForegroundColor(this, QColor(0xE9, 0xE9, 0xE9));
    WidgetUtils::setBackgroundColor(this, QColor(0xF1, 0xF1, 0xF1));
    setBaseColor(this, QColor(0xF6, 0xF6, 0xF6));

    m_countryBox->setItemDelegate(new CountryInfoDelegate(m_countryBox));
    m_countryBox->setDialPrefixVisible(true);
    m_countryBox->setCurrentTextVisible(false);
    m_countryBox->setProperty("nuvv_flat", true);
    m_countryBox->setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    m_countryBox->setFixedWidth(65);
    // A reset makes the old row number meaningless, so the box goes back to the account's country.
    // If that changes the row, selectCountry runs as it does for a pick by the user.
    connect(m_countryBox, &CountryComboBox::modelReset, this, [this] {
        if (m_rates)
            m_countryBox->setCurrentIsoCode(m_rates->currentCountryInfo().code());
    });
    connect(m_countryBox, QOverload<int>::of(&QComboBox::currentIndexChanged), this, &PhoneLineEdit::selectCountry);

    m_countryList->setModel(m_countryBox->model());
    m_countryList->setItemDelegate(new CountryInfoDelegate(m_countryList));
    m_countryList->setMinimumHeight(256);
    m_countryList->setMouseTracking(true);
    m_countryList->setFrameShape(QFrame::Box);
    m_countryList->setFrameShadow(QFrame::Plain);
    m_countryList->setEditTriggers(QAbstractItemView::NoEditTriggers);
    m_countryList->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    m_countryList->setFont(Fonts::normal10());
    m_countryList->viewport()->setAutoFillBackground(true);
    WidgetUtils::setBackgroundColor(m_countryList->viewport(), popupBackground);
    WidgetUtils::setTextColor(m_countryList, Qt::white);
    // The pick only sets the box; when the row changes, currentIndexChanged leads to
    // selectCountry, which rewrites the number.
    connect(m_countryList, &QListView::clicked, this, [this](const QModelIndex& index) {
        const QString code = index.data(CountryInfoListModel::CodeRole).toString();
        m_countryBox->hidePopup();
        m_countryBox->setCurrentIsoCode(code);
    });
    // The box may change its model (the rates filter); the list follows when it opens.
    m_countryPopup->installEventFilter(this);
    m_countryPopup->setCentralWidget(m_countryList);
    WidgetUtils::setBackgroundColor(m_countryPopup, popupBackground);
    m_countryBox->setPopupWidget(m_countryPopup);

    m_numberEdit->setTextMargins(8, 0, 8, 0);
    m_numberEdit->setProperty("nuvv_frame_color", QColor(Qt::transparent));
    m_numberEdit->setProperty("nuvv_flat", true);
    QPalette palette = m_numberEdit->palette();
    palette.setColor(QPalette::All, QPalette::Base, QColor(0xF6, 0xF6, 0xF6));
    palette.setColor(QPalette::All, QPalette::Text, Qt::black);
    palette.setColor(QPalette::Disabled, QPalette::Text, QColor(0x80, 0x80, 0x80));
    m_numberEdit->setPalette(palette);
    m_numberEdit->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Preferred);
    m_numberEdit->setMaxLength(30);
    // NumberLineEdit connected its parser to textChanged in its own constructor, so the text has
    // been parsed by the time onTextChanged runs. textEdited comes from the user's edits only, so
    // a number set by the program starts no search.
    connect(m_numberEdit, &QLineEdit::textChanged, this, &PhoneLineEdit::onTextChanged);
    connect(m_numberEdit, &QLineEdit::textEdited, this, &PhoneLineEdit::onTextEdited);
    connect(m_numberEdit, &NumberLineEdit::phoneNumberChanged, this, &PhoneLineEdit::onNumberChanged);
    setFocusProxy(m_numberEdit);

    m_addButton->setIconSize(QSize(24, 24));
    m_addButton->setFixedSize(44, 24);
    m_addButton->setFlat(true);
    m_addButton->setHandCursorEnabled(true);
    m_addButton->setToolTip(tr("Add to phone book"));
    m_addButton->hide();
    connect(m_addButton, &Button::clicked, this, &PhoneLineEdit::showAddToContactsMenu);

    auto* layout = new QHBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    layout->addWidget(m_countryBox);
    layout->addWidget(WidgetUtils::createVerticalLine(QColor(0xE9, 0xE9, 0xE9), this, 2));
    layout->addWidget(m_numberEdit);
    layout->addWidget(m_addButton);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
}

PhoneLineEdit::~PhoneLineEdit() = default;

QRect PhoneLineEdit::globalRect() const
{
    return QRect(mapToGlobal(QPoint(0, 0)), size());
}

bool PhoneLineEdit::eventFilter(QObject* watched, QEvent* event)
{
    // The filter runs before the pop-up handles its Show event, so the list has the right model
    // and row when it appears. Neither branch consumes the event.
    if (watched == m_countryPopup && event->type() == QEvent::Show)
        showCurrentCountry();
    // Suggestions that hold no mouse grab go when the number loses the keyboard.
    if (watched == m_numberEdit && event->type() == QEvent::FocusOut && m_searchPopupAbove && m_searchPopup)
        m_searchPopup->hide();
    return QFrame::eventFilter(watched, event);
}

void PhoneLineEdit::showCurrentCountry()
{
    // Setting a model gives the view a new selection, so the current row has to be set afterwards.
    // A box without a current row has an invalid index, and the list is then left as it stands.
    if (m_countryList->model() != m_countryBox->model())
        m_countryList->setModel(m_countryBox->model());
    const QModelIndex index = m_countryBox->model()->index(m_countryBox->currentIndex(), m_countryBox->modelColumn());
    if (index.isValid()) {
        m_countryList->scrollTo(index, QAbstractItemView::PositionAtCenter);
        m_countryList->setCurrentIndex(index);
    }
}

// Runs for each change of the box's row, including those onNumberChanged causes. In that case the
// number already has the region just selected, and the test below returns; without it a typed
// number would be replaced by the bare prefix.
void PhoneLineEdit::selectCountry(int)
{
    showCurrentCountry();
    const QString code = m_countryBox->currentIsoCode();
    // No row (an unknown region) leaves the typed number alone.
    if (!m_rates || code.isEmpty() || m_numberEdit->phoneNumber().regionCode() == code)
        return;
    const QString prefix = m_rates->countryInfo(code).parentPrefix();
    // A parent prefix of "49" gives "+49"; a country without one empties the field.
    const QString dialled = prefix.isEmpty() ? QString() : QStringLiteral("+") + prefix;
    m_numberEdit->setPhoneNumber(dialled);
    m_numberEdit->setFocus();
    // setPhoneNumber blocks the edit's text signals, so onTextEdited does not run and the search
    // has to be renewed here. Nothing is searched if no search was made before.
    if (!m_lastSearch.isEmpty() && m_lastSearch != dialled) {
        m_lastSearch = dialled;
        if (m_searchModel)
            m_searchModel->startSearch(dialled);
    }
}

void PhoneLineEdit::onTextChanged(const QString& text)
{
    if (!text.trimmed().isEmpty())
        return;
    if (m_searchPopup)
        m_searchPopup->hide();
    // clear() may emit textChanged again and call this method a second time; that call has an
    // empty text and stops here.
    if (!text.isEmpty())
        m_numberEdit->clear();
}

void PhoneLineEdit::onTextEdited(const QString& text)
{
    const QString normalized = PhoneNumber::normalized(text);
    // Service codes ("*", "#" first) are no phone-book search; normalizing drops those
    // characters, so the typed text decides.
    const QString typed = text.trimmed();
    if (normalized.isEmpty() || typed.isEmpty()
        || (!typed.at(0).isLetterOrNumber() && typed.at(0) != QLatin1Char('+')))
        return;
    // An edit that changes only spaces or grouping leaves the normalized text as it was and needs
    // no new search.
    if (normalized == m_lastSearch)
        return;
    m_lastSearch = normalized;
    // Names are searched as typed; numbers by their digits, whatever their grouping.
    const bool byName = std::any_of(typed.begin(), typed.end(), [](QChar c) { return c.isLetter(); });
    if (m_searchModel)
        m_searchModel->startSearch(byName ? typed : normalized);
}

void PhoneLineEdit::onNumberChanged(const PhoneNumber& number)
{
    // A national number too short to tell its region keeps the country it is dialled in.
    QString prefix;
    // Here `prefix` receives the international prefix found in the text; left empty, it marks the
    // number as national.
    const bool national = !m_numberEdit->regionCode().isEmpty()
        && !PhoneNumber::normalized(m_numberEdit->text(), &prefix).isEmpty() && prefix.isEmpty();
    // NumberLineEdit stores the number before it emits, so selectCountry, if this line triggers
    // it, compares against the new region and leaves the text alone.
    if (!national || !number.regionCode().isEmpty())
        m_countryBox->setCurrentIsoCode(number.regionCode());
    updateAddToContactsButton();
    emit numberChanged(number);
}

// Puts a dial-pad character at the cursor or in place of the selection, then does by hand what a
// keystroke would have set off.
void PhoneLineEdit::digitButtonClicked(QChar digit)
{
    QString text = m_numberEdit->text();
    const bool selected = m_numberEdit->hasSelectedText();
    const int at = selected ? m_numberEdit->selectionStart() : m_numberEdit->cursorPosition();
    const int length = selected ? m_numberEdit->selectedText().size() : 0;
    // A plus sign stands only at the very start and only once; anywhere else the key gives "0".
    // With "49" and the cursor in front the result is "+49"; with the cursor behind it is "490".
    // If all of "+49" is selected, nothing remains and "+" replaces it.
    if (digit == QLatin1Char('+')) {
        const QString rest = QString(text).remove(at, length).trimmed();
        if (rest.startsWith(QLatin1Char('+')) || at != 0)
            digit = QLatin1Char('0');
    }
    text.replace(at, length, digit);
    // setText would cut an overlong text at its end and lose a digit there, so the key is ignored
    // instead.
    if (text.size() > m_numberEdit->maxLength())
        return;
    {
        // The cursor stands after the new character when the text is parsed.
        const QSignalBlocker blocker(m_numberEdit);
        m_numberEdit->setText(text);
        m_numberEdit->setCursorPosition(at + 1);
    }
    // The distance of the cursor from the end is what setPhoneNumber preserves. For "1234" with
    // the cursor after the 1, a 9 gives "19234" with the cursor at 2, three from the end.
    m_numberEdit->setPhoneNumber(text);
    // Text set by the program emits no textEdited, so the search is started directly.
    onTextEdited(m_numberEdit->text());
}

void PhoneLineEdit::updateAddToContactsButton()
{
    const PhoneNumber number = m_numberEdit->phoneNumber();
    // The button shows only for a valid number that no phone-book entry has and whose region has a
    // first rate other than zero. The rate is a floating-point value, hence the small tolerance.
    bool visible = m_addToContacts && m_rates && number.isValid();
    if (visible) {
        Factory* factory = Factory::instance();
        visible = factory && factory->phoneInfoForNumber(number.digits()).isEmpty()
                  && std::abs(m_rates->callRateInfo(number.regionCode()).firstRate().value) > 1e-12;
    }
    m_addButton->setVisible(visible);
}

void PhoneLineEdit::setAddToContactsEnabled(bool enabled)
{
    m_addToContacts = enabled;
    updateAddToContactsButton();
}

// Each click builds a new menu, which deletes itself when closed. The number is copied into the
// handlers now, so later edits do not change what gets stored.
void PhoneLineEdit::showAddToContactsMenu()
{
    PopupWindow* menu = makePopup(this, QStringLiteral("AddToAdressbookViewPopup"), -1);
    menu->setAttribute(Qt::WA_DeleteOnClose);
    auto* central = new QWidget(menu);
    auto* layout = new QVBoxLayout(central);
    layout->setContentsMargins(3, 3, 3, 3);
    layout->setSpacing(0);
    const QString formatted = m_numberEdit->phoneNumber().formatted();
    auto addChoice = [menu, central, layout](const QString& text, const QString& name) {
        auto* button = new Button(text, Button::Grey, central);
        button->setObjectName(name);
        button->setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Preferred);
        button->setBackgroundColor(Qt::transparent);
        button->setBackgroundColor(Button::Hover, Qt::lightGray);
        button->setBorderColor(Qt::transparent);
        layout->addWidget(button);
        // Connected before the choice's own action, so the menu closes first and the dialog opens
        // after it. Delete-on-close is deferred, which keeps the button alive while its signal is
        // still being delivered.
        connect(button, &Button::clicked, menu, &QWidget::close);
        return button;
    };
    Button* existing = addChoice(tr("Add To Existing Contact"), QStringLiteral("addToExistingButton"));
    layout->addWidget(WidgetUtils::createHorizontalLine(QColor(0xEE, 0xEE, 0xEE), central, 2));
    Button* save = addChoice(tr("Save To Phone Book"), QStringLiteral("saveToPhoneBookButton"));
    connect(existing, &Button::clicked, this, [this, formatted] { addToContact(formatted); });
    connect(save, &Button::clicked, this, [this, formatted] { saveToPhoneBook(formatted); });
    menu->setCentralWidget(central);
    menu->showAt(QRect(m_addButton->mapToGlobal(QPoint(0, 0)), m_addButton->size()), -1);
}

// At most one dialog of each kind exists: the QPointer turns null once a closed dialog has been
// deleted, and the next call makes a new one. A dialog that still exists is shown again with the
// number it was created with. The template is defined here, so it can be instantiated only in this
// source file.
template<class Dialog>
void PhoneLineEdit::showPhoneBookDialog(QPointer<Dialog>& dialog, const QString& phoneNumber)
{
    if (!dialog) {
        dialog = new Dialog(phoneNumber, window());
        dialog->setAttribute(Qt::WA_DeleteOnClose);
        dialog->setWindowFlags(dialog->windowFlags() | Qt::WindowDoesNotAcceptFocus);
    }
    dialog->showAt(globalRect(), -1);
}

void PhoneLineEdit::addToContact(const QString& phoneNumber)
{
    showPhoneBookDialog(m_addDialog, phoneNumber);
}

void PhoneLineEdit::saveToPhoneBook(const QString& phoneNumber)
{
    showPhoneBookDialog(m_saveDialog, phoneNumber);
}

void PhoneLineEdit::closePopups()
{
    m_countryPopup->close();
    if (m_searchPopup)
        m_searchPopup->close();
    if (m_addDialog)
        m_addDialog->close();
    if (m_saveDialog)
        m_saveDialog->close();
}

// May be called repeatedly with the same value: existing objects are kept when enabling, and null
// pointers are skipped when disabling.
void PhoneLineEdit::setPhoneBookSearchEnabled(bool enabled)
{
    Factory* factory = Factory::instance();
    if (!enabled) {
        if (m_searchModel)
            m_searchModel->deleteLater();
        // Deletion waits for the event loop, but the pointers are cleared at once, so other
        // methods already treat the search as off.
        m_searchModel = nullptr;
        if (m_searchPopup) {
            m_searchPopup->close();
            m_searchPopup->deleteLater();
        }
        m_searchPopup = nullptr;
        m_searchView = nullptr;
        if (factory)
            disconnect(factory, &Factory::phoneBookChanged, this, &PhoneLineEdit::updateAddToContactsButton);
        return;
    }
    if (!m_searchModel) {
        m_searchModel = new PhoneBookSearchListModel(m_rates, this);
        if (factory) {
            // The model starts with the present phone book and then follows its changes; that
            // connection ends when the model is destroyed.
            m_searchModel->setPhoneBookNumbers(factory->phoneBookNumbers());
            connect(factory, &Factory::phoneBookChanged, m_searchModel,
                    &PhoneBookSearchListModel::setPhoneBookNumbers);
        }
        connect(m_searchModel, &PhoneBookSearchListModel::searchResultReceived, this,
                &PhoneLineEdit::onSearchResults);
    }
    if (!m_searchPopup) {
        m_searchView = new SearchResultView;
        m_searchView->setItemDelegate(new SearchResultDelegate(this));
        m_searchView->setModel(m_searchModel);
        connect(m_searchView, &QListView::clicked, this, &PhoneLineEdit::takeSearchResult);
        m_searchPopup = makePopup(this, QStringLiteral("SearchResultViewPopup"), 3);
        m_searchPopup->setCentralWidget(m_searchView);
        m_searchPopup->setFocusWidget(m_numberEdit);
        WidgetUtils::setBackgroundColor(m_searchPopup, popupBackground);
        m_searchPopup->setFixedWidth(qMax(width(), minimumPopupWidth));
        applySearchPopupKind();
    }
    // This line is reached on every enabling call; the unique connection keeps the button from
    // being updated several times per change.
    if (factory)
        connect(factory, &Factory::phoneBookChanged, this, &PhoneLineEdit::updateAddToContactsButton,
                Qt::UniqueConnection);
}

void PhoneLineEdit::onSearchResults()
{
    if (!m_searchPopup)
        return;
    // An answer that comes once the field is hidden (its page left, its window hidden at a
    // sign-out) opens nothing: the pop-up is a window of its own and would float alone.
    if (m_searchModel->rowCount() == 0 || !isVisible()) {
        m_searchPopup->hide();
        return;
    }
    // The list may still be scrolled to where the user left the previous matches.
    m_searchView->scrollToTop();
    showSearchPopup();
}

void PhoneLineEdit::setSearchPopupAbove(bool above)
{
    if (above == m_searchPopupAbove)
        return;
    m_searchPopupAbove = above;
    if (above)
        m_numberEdit->installEventFilter(this);
    else
        m_numberEdit->removeEventFilter(this);
    // Without a pop-up the choice is only remembered, and setPhoneBookSearchEnabled applies it on
    // creation, so the two setters can be called in either order.
    if (m_searchPopup)
        applySearchPopupKind();
}

void PhoneLineEdit::applySearchPopupKind()
{
    // A pop-up window takes the mouse: the click that closes it is lost to its aim, a key of
    // the dial pad. Above the field the suggestions are a plain window that lets clicks through.
    const Qt::WindowFlags kind = m_searchPopupAbove ? Qt::Tool : Qt::Popup;
    // Changing window flags hides a visible window, so suggestions that were open stay closed
    // until showSearchPopup runs again.
    m_searchPopup->setWindowFlags(kind | Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint
                                  | Qt::NoDropShadowWindowHint | Qt::WindowDoesNotAcceptFocus);
    m_searchPopup->setAttribute(Qt::WA_ShowWithoutActivating, m_searchPopupAbove);
}

void PhoneLineEdit::showSearchPopup()
{
    if (m_searchPopupAbove) {
        const QScreen* shown = screen();
        // A field whose top is at 300 on a screen with free space from 25 has 275 pixels of room,
        // which becomes the greatest height. Without a screen the room counts as 0.
        const int room = shown ? globalRect().top() - shown->availableGeometry().top() : 0;
        // Without the room the suggestions stay closed; typing goes on unhindered.
        if (room < minimumRoomAbove) {
            m_searchPopup->hide();
            return;
        }
        m_searchPopup->setMaximumHeight(room);
        m_searchPopup->setArrowPosition(PopupWindow::ArrowBottom);
    }
    m_searchPopup->showAt(globalRect(), -1);
}

void PhoneLineEdit::takeSearchResult(const QModelIndex& index)
{
    // The text signals are blocked during this call, so taking a match does not start another
    // search.
    m_numberEdit->setPhoneNumber(index.data(PhoneBookSearchListModel::FormattedNumberRole).toString());
    m_searchPopup->hide();
}

void PhoneLineEdit::hideEvent(QHideEvent* event)
{
    QFrame::hideEvent(event);
    if (m_searchPopup)
        m_searchPopup->hide();
}

void PhoneLineEdit::moveEvent(QMoveEvent* event)
{
    QFrame::moveEvent(event);
    // Showing it again places the open pop-up at the field's new position and checks the room
    // above anew.
    if (m_searchPopup && m_searchPopup->isVisible())
        showSearchPopup();
}

void PhoneLineEdit::resizeEvent(QResizeEvent* event)
{
    QFrame::resizeEvent(event);
    // A field 380 wide still gets pop-ups of 450, one 600 wide gets 600.
    const int popupWidth = qMax(width(), minimumPopupWidth);
    m_countryPopup->setFixedWidth(popupWidth);
    if (m_searchPopup)
        m_searchPopup->setFixedWidth(popupWidth);
}
