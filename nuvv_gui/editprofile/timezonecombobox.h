#pragma once

#include <QComboBox>

// The fixed list of time-zone texts a profile stores; the current text is the value.
class TimezoneComboBox : public QComboBox
{
    Q_OBJECT

public:
    explicit TimezoneComboBox(QWidget* parent = nullptr);

    static const QStringList& timeZones();
};
