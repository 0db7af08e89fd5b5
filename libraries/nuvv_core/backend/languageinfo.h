#pragma once

#include "talk/shareddata.h"

#include <QMetaType>
#include <QString>

namespace Backend {

// A language of the service's language list.
class LanguageInfo : public talk::SharedData
{
public:
    explicit LanguageInfo(const QString& code = QString());

    QString code() const;
    void setCode(const QString& code);
    QString name() const;
    void setName(const QString& name);
};

} // namespace Backend

Q_DECLARE_METATYPE(Backend::LanguageInfo)
