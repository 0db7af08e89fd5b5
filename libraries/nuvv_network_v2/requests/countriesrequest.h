#pragma once

#include "backend/countryinfo.h"
#include "requests/abstracthttprequest.h"

#include <QHash>

// The countries with their telephone prefixes, keyed by country code.
// The owner sends the entity tag of the data it holds; an equal "ETag" in the reply
// means that nothing changed.
class CountriesRequest : public AbstractHttpRequest
{
    Q_OBJECT

public:
    explicit CountriesRequest(SessionManager* session);

    QHash<QString, Backend::CountryInfo> countries() const;

public slots:
    void sendRequest() override;

protected:
    void asynchronousParse(const QByteArray& data) override;

private:
    QHash<QString, Backend::CountryInfo> m_countries;
};
