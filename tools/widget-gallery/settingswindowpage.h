#pragma once

#include <QWidget>

// The settings dialog embedded as a page, loaded from the gallery's settings; the page
// list switches its pages as in the client.
class SettingsWindowPage : public QWidget
{
    Q_OBJECT

public:
    explicit SettingsWindowPage(QWidget* parent = nullptr);
};
