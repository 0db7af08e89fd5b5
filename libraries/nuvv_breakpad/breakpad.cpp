#include "breakpad.h"

#include <QMutexLocker>

namespace {

Breakpad* breakpadInstance = nullptr;

} // namespace

Breakpad::Breakpad(QObject* parent)
    : QObject(parent)
{
    breakpadInstance = this;
}

Breakpad::~Breakpad()
{
    if (breakpadInstance == this)
        breakpadInstance = nullptr;
}

Breakpad* Breakpad::instance()
{
    return breakpadInstance;
}

QString Breakpad::webBaseUrl() const
{
    QMutexLocker locker(&m_mutex);
    return m_webBaseUrl;
}

void Breakpad::setWebBaseUrl(const QString& url)
{
    QMutexLocker locker(&m_mutex);
    m_webBaseUrl = url;
}
