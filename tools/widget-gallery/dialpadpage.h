#pragma once

#include <QWidget>

// The paid-call pieces: the number field, the rates of a country and the dial pad.
class DialPadPage : public QWidget
{
    Q_OBJECT

public:
    explicit DialPadPage(QWidget* parent = nullptr);
};
