#include "factory.h"

#include <QPointer>

namespace {

QPointer<QObject>& globalInstance()
{
    static QPointer<QObject> instance;
    return instance;
}

} // namespace

Factory::Factory(QObject* parent)
    : QObject(parent)
{
    globalInstance() = this;
}

Factory::~Factory()
{
    globalInstance() = nullptr;
}

Factory* Factory::instance()
{
    return qobject_cast<Factory*>(globalInstance().data());
}

QLocale Factory::locale() const
{
    return m_locale;
}

void Factory::setLocale(const QLocale& locale)
{
    m_locale = locale;
    QLocale::setDefault(locale);
}
