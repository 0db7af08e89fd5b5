#pragma once

#include "sessionmanager.h"

#include <QWidget>

class ElidedLabel;

// The coloured banner at the bottom of the main window's column that says the program is
// offline or still connecting; hidden once connected and in every later state.
class ConnectivityWidget : public QWidget
{
    Q_OBJECT

public:
    explicit ConnectivityWidget(QWidget* parent = nullptr);

    ElidedLabel* label() const { return m_label; }

public slots:
    void setConnectivityState(SessionManager::SessionState state);

private:
    ElidedLabel* m_label;
};
