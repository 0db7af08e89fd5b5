#pragma once

#include <QObject>

// Watches the program's key events for the Print Screen key: its release (which reaches
// the program only while one of its windows has the focus) is reported once and goes no
// further. Desktops that take the key for themselves never send it.
class ScreenshotKeyFilter : public QObject
{
    Q_OBJECT

public:
    using QObject::QObject;

    bool eventFilter(QObject* watched, QEvent* event) override;

signals:
    void screenshotDetected();
};
