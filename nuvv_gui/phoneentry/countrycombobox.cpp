/*
 * Lets the user pick a country, read and set by its ISO code, from a list model shared through the
 * factory. The box shows either that list directly or a rates filter laid over it; each switch
 * moves the relay of resets to the model on show and restores the chosen code. The pop-up
 * functions are overridden so that a caller's widget can replace the list, and the painting so
 * that a globe appears when no row is current.
 */
#include "phoneentry/countrycombobox.h"

#include "factory.h"
#include "models/countryinfolistmodel.h"
#include "phoneentry/ratesfiltermodel.h"
#include "widgets/popupwindow.h"

#include <QPainter>
#include <QSignalBlocker>
#include <QStyle>

CountryComboBox::CountryComboBox(QWidget* parent)
    : QComboBox(parent)
{
    setObjectName(QStringLiteral("CountryComboBox"));
    setFocusPolicy(Qt::StrongFocus);
    setProperty("nuvv_plain", true);
    setProperty("_q_respect_max_visible_items", true);
    if (Factory* factory = Factory::instance())
        m_countries = factory->countryInfoListModel();
    if (m_countries) {
        setIconSize(CountryInfoListModel::largeFlagSize());
        setModel(m_countries);
        setModelColumn(0);
        relayModelReset(m_countries);
    }
}

// Listeners connect to the box's own signal and need not know which model is on show. The
// connection is unique because turning the filter off while it is already off connects the country
// list again.
void CountryComboBox::relayModelReset(QAbstractItemModel* model)
{
    connect(model, &QAbstractItemModel::modelReset, this, &CountryComboBox::modelReset, Qt::UniqueConnection);
}

QString CountryComboBox::currentIsoCode() const
{
    // A current index of -1 gives an invalid model index, hence the empty string.
    const QModelIndex current = model()->index(currentIndex(), modelColumn(), rootModelIndex());
    return current.isValid() ? current.data(CountryInfoListModel::CodeRole).toString() : QString();
}

// An empty or unknown code leaves no row current. The search ignores case, so "us" finds "US"; the
// early return compares exactly and merely saves the search.
void CountryComboBox::setCurrentIsoCode(const QString& code)
{
    if (!m_countries || (currentIndex() >= 0 && currentIsoCode() == code))
        return;
    // The country list answers a miss with its first row, so the hit is checked.
    const QModelIndexList hits = model()->match(model()->index(0, modelColumn(), rootModelIndex()),
                                                CountryInfoListModel::CodeRole, code, 1, Qt::MatchFixedString);
    // For an unlisted "xx" the first row may come back as a hit; its code differs, so the index
    // becomes -1.
    const bool found = !code.isEmpty() && !hits.isEmpty()
                       && hits.first().data(CountryInfoListModel::CodeRole).toString().compare(code, Qt::CaseInsensitive) == 0;
    setCurrentIndex(found ? hits.first().row() : -1);
}

void CountryComboBox::setRatesFilterEnabled(bool enabled)
{
    if (!m_countries)
        return;
    // Has to be read before the model changes, since the switch moves the current row.
    const QString code = currentIsoCode();
    if (m_ratesFilter) {
        // The old filter lives on until the event loop deletes it, so it is cut off first and
        // cannot relay a reset in the meantime.
        m_ratesFilter->disconnect(this);
        m_ratesFilter->deleteLater();
        m_ratesFilter = nullptr;
    }
    // A new model makes its first row current; only the kept country is announced.
    QSignalBlocker blocker(this);
    if (enabled) {
        // Only the model on show may relay; otherwise one reset of the country list could be
        // announced twice.
        disconnect(m_countries, &QAbstractItemModel::modelReset, this, &CountryComboBox::modelReset);
        m_ratesFilter = new RatesFilterModel(this);
        m_ratesFilter->setSourceModel(m_countries);
        setModel(m_ratesFilter);
        relayModelReset(m_ratesFilter);
    } else {
        setModel(m_countries);
        relayModelReset(m_countries);
    }
    setModelColumn(0);
    blocker.unblock();
    // Runs with signals on again, so listeners hear of a changed row. A country the filter leaves
    // out ends as no current row.
    setCurrentIsoCode(code);
}

void CountryComboBox::setDialPrefixVisible(bool visible)
{
    if (m_countries)
        m_countries->setPrefixVisible(visible);
}

void CountryComboBox::setCurrentTextVisible(bool visible)
{
    m_currentTextVisible = visible;
    update();
}

void CountryComboBox::setPopupWidget(QWidget* widget)
{
    if (widget == m_popupWidget)
        return;
    // The old pop-up must be closed before the pointer changes, because afterwards hidePopup()
    // would act on the new widget. Passing null brings back the box's own list.
    hidePopup();
    m_popupWidget = widget;
}

void CountryComboBox::showPopup()
{
    if (!m_popupWidget) {
        QComboBox::showPopup();
        return;
    }
    const QRect global(mapToGlobal(QPoint(0, 0)), size());
    // A PopupWindow is placed by the box's screen rectangle; another kind of widget is shown
    // wherever it already stands.
    if (auto* popup = qobject_cast<PopupWindow*>(m_popupWidget.data()))
        popup->showAt(global, width() / 2);
    else
        m_popupWidget->show();
    m_popupWidget->setFocus(Qt::OtherFocusReason);
}

void CountryComboBox::hidePopup()
{
    // The pointer becomes null if the caller destroys the widget, and the box then falls back to
    // its own list.
    if (m_popupWidget)
        m_popupWidget->hide();
    else
        QComboBox::hidePopup();
}

void CountryComboBox::paintEvent(QPaintEvent* event)
{
    QComboBox::paintEvent(event);
    if (currentIndex() >= 0)
        return;
    // Fetched at the first need and then shared by every box.
    static const QPixmap globe = CountryInfoListModel::flagPixmap(QString(), 1);
    const QRect contents = contentsRect().adjusted(4, 1, -4, -1);
    // alignedRect() mirrors the position, so in a right-to-left layout the globe sits on the
    // right.
    const QRect target = QStyle::alignedRect(layoutDirection(), Qt::AlignLeft | Qt::AlignVCenter,
                                             CountryInfoListModel::largeFlagSize(), contents);
    QPainter painter(this);
    painter.drawPixmap(target, globe);
}
