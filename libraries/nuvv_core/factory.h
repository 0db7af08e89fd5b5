#pragma once

#include <QLocale>
#include <QObject>

// The client's service locator: one instance, reached through instance(), that owns
// the non-visual objects of the client.
class Factory : public QObject
{
    Q_OBJECT

public:
    explicit Factory(QObject* parent = nullptr);
    ~Factory() override;

    // The one instance; null before construction and after destruction.
    static Factory* instance();

    // The locale of the user-interface language; dates and names of months and days
    // are written in it.
    QLocale locale() const;
    void setLocale(const QLocale& locale);

private:
    QLocale m_locale;
};
