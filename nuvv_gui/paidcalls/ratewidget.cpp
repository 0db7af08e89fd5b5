/*
 * Lays out what a call to a country costs, one grid row per rate zone, beside a flag and a button
 * that opens the rates page. The constructor builds the fixed parts and starts with the account's
 * own country. Each later change of country swaps the flag and rebuilds the rate labels, while the
 * other parts stay. The content sits in an inner container, which is hidden as a whole when there
 * is no country to show.
 */
#include "paidcalls/ratewidget.h"

#include "accountscontroller.h"
#include "factory.h"
#include "models/countryinfolistmodel.h"
#include "sessionmanager.h"
#include "settings/settings.h"
#include "util/fonts.h"
#include "util/formatting.h"
#include "widgets/button.h"
#include "widgets/elidedlabel.h"
#include "widgets/widgetutils.h"

#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <cmath>

RateWidget::RateWidget(AccountsController* rates, QWidget* parent)
    : QWidget(parent)
    , m_rates(rates)
    , m_container(new QWidget(this))
    , m_grid(new QGridLayout(m_container))
    , m_callLabel(new QLabel(tr("Call"), m_container))
    , m_flagLabel(new QLabel(m_container))
{
    setObjectName(QStringLiteral("RateWidget"));
    auto* outer = new QHBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    outer->setSpacing(0);
    outer->addWidget(m_container);

    m_callLabel->setAlignment(Qt::AlignLeft | Qt::AlignVCenter);
    m_callLabel->setFont(Fonts::normal10());

    auto* viewAll = new Button(tr("View All Rates"), Button::Grey, m_container);
    viewAll->setObjectName(QStringLiteral("viewAllRatesButton"));
    viewAll->setFlat(true);
    QFont underlined = viewAll->font();
    underlined.setUnderline(true);
    viewAll->setFont(underlined);
    viewAll->setHandCursorEnabled(true);
    // The factory is looked up at the moment of the click; without it or its session manager the
    // click does nothing.
    connect(viewAll, &Button::clicked, this, [] {
        Factory* factory = Factory::instance();
        if (factory && factory->sessionManager())
            factory->sessionManager()->openWebPage(SessionManager::CallingRates, factory->settings()->language());
    });

    m_grid->setContentsMargins(0, 0, 0, 0);
    m_grid->setVerticalSpacing(0);
    m_grid->addWidget(m_callLabel, 0, 0);
    m_grid->addWidget(m_flagLabel, 0, 1);
    m_grid->addWidget(viewAll, 0, 3);
    // Column 2 holds the rate lines and takes the spare width, which keeps the button at the far
    // edge.
    m_grid->setColumnStretch(2, 1);

    if (m_rates)
        setCurrentCountry(m_rates->ownAccount().account().countryCode());
}

// The controller is held by a guarded pointer, so its destruction leads to the same hidden state
// as an empty code. Labels of the previous country survive while hidden and are replaced on the
// next usable code.
void RateWidget::setCurrentCountry(const QString& isoCode)
{
    if (isoCode.isEmpty() || !m_rates) {
        m_container->hide();
        return;
    }
    const Backend::CountryInfo country = m_rates->countryInfo(isoCode);
    WidgetUtils::setLabelPixmap(m_flagLabel, CountryInfoListModel::flagPixmap(isoCode, 0));

    // Deleting a label also removes it from the grid, which frees its row. The list must be
    // cleared with it, or the next change would delete the same pointers again.
    qDeleteAll(m_rateLabels);
    m_rateLabels.clear();

    QList<Backend::CallRateInfo::Rate> rates = m_rates->callRateInfo(isoCode).rates();
    // A default rate stands in for an empty list, so the country still gets one line.
    if (rates.isEmpty())
        rates << Backend::CallRateInfo::Rate();
    for (int row = 0; row < rates.size(); ++row) {
        const Backend::CallRateInfo::Rate& rate = rates.at(row);
        auto* line = new ElidedLabel(m_container);
        line->setAlignment(Qt::AlignLeft | Qt::AlignVCenter);
        line->setFont(Fonts::normal10());
        line->setElideMode(Qt::ElideMiddle);
        // The service names a country's main zone "<country> Proper"; the country is already said.
        const QString zone =
            QString(rate.rateZoneName).remove(QStringLiteral("Proper"), Qt::CaseSensitive).simplified();
        const QString name = country.translatedName();
        // A value within 1e-12 of zero counts as no known price: 0.0 gives the dark red "unknown
        // rate" line, 0.02 gives a black one with the price.
        const bool unknown = std::abs(rate.value) <= 1e-12;
        const QString text = unknown ? tr("%0 %1 with %2").arg(name, zone, tr("unknown rate"))
                                     : tr("%0 %1 from %2").arg(name, zone, Util::formatCallRate(rate.value));
        // An empty zone leaves two spaces in a row, which simplified() folds into one.
        line->setText(text.simplified());
        WidgetUtils::setForegroundColor(line, unknown ? QColor(Qt::darkRed) : QColor(Qt::black));
        m_rateLabels << line;
        // The first zone shares row 0 with the label, the flag and the button; further zones go
        // below it.
        m_grid->addWidget(line, row, 2);
    }
    // Undoes the hiding by an earlier empty code. isHidden() reports an explicit hide, so the test
    // also holds while the parent is not on screen yet.
    if (m_container->isHidden())
        m_container->show();
    // The number of lines may have changed, so the parent's layout has to ask for the size again.
    updateGeometry();
}
