/*
 * Shows the dial pad widget twice, side by side: once as the full page with a number typed in, and
 * once in its in-call form. Both share the factory's accounts controller, which is first fed
 * sample countries and call rates through the same handlers that take received data. The
 * controller belongs to the factory, so the sample data stays in it after the page is gone.
 */
#include "dialpadpage.h"

#include "accountscontroller.h"
#include "backend/callrateinfo.h"
#include "backend/countryinfo.h"
#include "factory.h"
#include "paidcalls/dialpad.h"
#include "paidcalls/dialpadwidget.h"
#include "phoneentry/numberlineedit.h"
#include "phoneentry/phonelineedit.h"
#include "util/fonts.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QVBoxLayout>

namespace {

// The gallery is not signed in: two countries and their rates as the service would send them.
void feedDemoRates(AccountsController* accounts)
{
    // Turns pairs of zone name and price into the rate list of one country, so the table below
    // stays short.
    auto rates = [](const QString& code, const QList<std::pair<QString, double>>& zones) {
        Backend::CallRateInfo info(code);
        QList<Backend::CallRateInfo::Rate> list;
        for (const auto& zone : zones) {
            Backend::CallRateInfo::Rate rate;
            rate.rateZoneName = zone.first;
            rate.value = zone.second;
            list << rate;
        }
        info.setRates(list);
        return info;
    };
    // The map is keyed by country code, and each entry repeats that code inside its info object;
    // the two have to agree. The same codes, DE and AT, key the countries below.
    accounts->onRequestedCallRatesInfoReceived(
        {{QStringLiteral("DE"), rates(QStringLiteral("DE"), {{QStringLiteral("Germany Proper"), 0.019},
                                                             {QStringLiteral("Germany mobile"), 0.12},
                                                             {QStringLiteral("Berlin proper"), 0.015}})},
         {QStringLiteral("AT"), rates(QStringLiteral("AT"), {{QStringLiteral("Austria mobile"), 0.049}})}},
        "gallery-rates");
    // The prefix is given as bare digits, "49" and not "+49".
    auto country = [](const QString& code, const QString& name, const QString& prefix) {
        Backend::CountryInfo info(code);
        info.setName(name);
        info.setDisplayName(name);
        info.setPrefixes({prefix});
        return info;
    };
    accounts->onRequestedCountriesInfoReceived(
        {{QStringLiteral("DE"), country(QStringLiteral("DE"), QStringLiteral("Germany"), QStringLiteral("49"))},
         {QStringLiteral("AT"), country(QStringLiteral("AT"), QStringLiteral("Austria"), QStringLiteral("43"))}},
        "gallery-countries");
}

} // namespace

DialPadPage::DialPadPage(QWidget* parent)
    : QWidget(parent)
{
    AccountsController* accounts = Factory::instance()->accountsController();
    // The data goes in before either widget is created, so it is there from their first use of the
    // controller.
    feedDemoRates(accounts);

    auto* layout = new QHBoxLayout(this);
    layout->setContentsMargins(24, 16, 24, 16);
    layout->setSpacing(24);

    auto* page = new DialpadWidget(accounts, this);
    page->setCallAvailable(true);
    // The number starts with +49, the prefix of one of the two sample countries, which also has
    // sample rates.
    page->phoneLineEdit()->numberLineEdit()->setText(QStringLiteral("+49 30 1234567"));
    layout->addWidget(page, 1);

    auto* side = new QVBoxLayout;
    auto* caption = new QLabel(tr("During a call: keys only"), this);
    caption->setFont(Fonts::bold11());
    side->addWidget(caption);
    auto* inCall = new DialpadWidget(accounts, this);
    // The widget's mode and the state of the pad inside it are separate settings, and both are set
    // for the in-call form.
    inCall->setMode(DialpadWidget::InCallMode);
    inCall->dialPad()->setDialPadState(DialPad::InCall);
    side->addWidget(inCall, 1);
    layout->addLayout(side, 1);
}
