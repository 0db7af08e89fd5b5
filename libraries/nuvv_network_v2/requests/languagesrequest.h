#pragma once

#include "backend/languageinfo.h"
#include "requests/abstracthttprequest.h"

#include <QHash>

// The languages the service offers, keyed by language code.
// The owner sends the entity tag of the data it holds; an equal "ETag" in the reply
// means that nothing changed.
class LanguagesRequest : public AbstractHttpRequest
{
    Q_OBJECT

public:
    explicit LanguagesRequest(SessionManager* session);

    QHash<QString, Backend::LanguageInfo> languages() const;

public slots:
    void sendRequest() override;

protected:
    void asynchronousParse(const QByteArray& data) override;

private:
    QHash<QString, Backend::LanguageInfo> m_languages;
};
