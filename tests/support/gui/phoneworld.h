#pragma once

// Countries, call rates and phone-book entries handed to a signed-in client as the
// service and the engine would, for the telephone-number suites.

#include "signedin.h"

#include "accountscontroller.h"
#include "backend/callrateinfo.h"
#include "backend/countryinfo.h"
#include "models/countryinfolistmodel.h"
#include "talk/contactinfo.h"
#include "talk/field.h"
#include "widgets/elidedlabel.h"

#include <QSignalSpy>

namespace NuvvTest {

struct Zone
{
    QString name;
    double value;
};

inline Backend::CountryInfo country(const QString& code, const QString& name, const QString& prefix)
{
    Backend::CountryInfo info(code);
    info.setName(name);
    info.setDisplayName(name);
    info.setParentPrefix(prefix);
    info.setPrefixes({prefix});
    return info;
}

// Germany (three zones), the United States (one) and Austria with rates; Great Britain
// without any; the own account's country is Germany. False when the country list did
// not rebuild.
inline bool receivePhoneWorld(Factory& factory)
{
    AccountsController* accounts = factory.accountsController();
    QHash<QString, Backend::CallRateInfo> rates;
    auto addRates = [&rates](const QString& code, const QList<Zone>& zones) {
        Backend::CallRateInfo info(code);
        QList<Backend::CallRateInfo::Rate> list;
        for (const Zone& zone : zones) {
            Backend::CallRateInfo::Rate rate;
            rate.rateZoneName = zone.name;
            rate.value = zone.value;
            list << rate;
        }
        info.setRates(list);
        rates.insert(code, info);
    };
    addRates(QStringLiteral("DE"), {{QStringLiteral("Germany Proper"), 0.02},
                                    {QStringLiteral("Mobile"), 0.12},
                                    {QStringLiteral("Berlin proper"), 0.015}});
    addRates(QStringLiteral("US"), {{QString(), 0.01}});
    addRates(QStringLiteral("AT"), {{QString(), 0.0}});
    accounts->onRequestedCallRatesInfoReceived(rates, "phone-rates");

    QSignalSpy rebuilt(factory.countryInfoListModel(), &QAbstractItemModel::modelReset);
    accounts->onRequestedCountriesInfoReceived(
        {{QStringLiteral("DE"), country(QStringLiteral("DE"), QStringLiteral("Germany"), QStringLiteral("49"))},
         {QStringLiteral("US"), country(QStringLiteral("US"), QStringLiteral("United States"), QStringLiteral("1"))},
         {QStringLiteral("AT"), country(QStringLiteral("AT"), QStringLiteral("Austria"), QStringLiteral("43"))},
         {QStringLiteral("GB"), country(QStringLiteral("GB"), QStringLiteral("United Kingdom"), QStringLiteral("44"))}},
        "phone-countries");
    return rebuilt.wait(10000) || factory.countryInfoListModel()->rowCount() == 4;
}

// One address-book entry with a name and mobile numbers.
inline talk::ContactInfo addressBookEntry(const QString& id, const QString& name, const QStringList& numbers)
{
    talk::ContactInfo contact(id);
    talk::Field display(talk::Field::DisplayNameCode);
    display.setValue(name);
    contact.addField(display);
    for (const QString& number : numbers) {
        talk::Field phone(talk::Field::MobilePhoneCode);
        phone.setValue(number);
        contact.addField(phone);
    }
    return contact;
}

// What a rate line paints: its whole text where the label has room for it, else the
// text elided as the label elides it.
inline QString shownText(const ElidedLabel& line)
{
    return line.fontMetrics().elidedText(line.text(), line.elideMode(), line.contentsRect().width());
}

} // namespace NuvvTest
