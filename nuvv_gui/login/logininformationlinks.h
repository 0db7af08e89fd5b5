#pragma once

#include "util/servicehosts.h"

#include <QDialog>
#include <QUrl>

// The dialog behind the login page's "Need help?": links to the help centre's articles
// on signing in, in the interface language when the help centre has it, else in English.
class LoginInformationLinks : public QDialog
{
    Q_OBJECT

public:
    explicit LoginInformationLinks(const QString& language, QWidget* parent = nullptr);

    // The article's address for an interface language such as "de" or "pt_PT".
    static QUrl articleUrl(ServiceHosts::HelpArticle article, const QString& language);
};
