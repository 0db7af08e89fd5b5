#pragma once

#include "alertsound.h"

#include <QWidget>

class Button;
class QCheckBox;
class QListView;
class SoundsSettingsModel;

// The Sounds page of the settings dialog: which alert sounds play, a switch that mutes
// them all, the standard choice back, and a button that plays the selected sound.
// Nothing is stored before the dialog's Save.
class SoundsSettingsWidget : public QWidget
{
    Q_OBJECT

public:
    explicit SoundsSettingsWidget(QWidget* parent = nullptr);

    QList<AlertSound> alerts() const;
    bool muteAll() const;
    // Off while a call runs.
    void setTestAlertSoundEnabled(bool enabled);

public slots:
    void setAlerts(QList<AlertSound> alerts);
    void setMuteAll(bool mute);
    void resetToDefaultsClicked();
    void testAlertSoundClicked();

private:
    SoundsSettingsModel* m_model;
    QListView* m_view;
    QCheckBox* m_muteAllBox;
    Button* m_testButton;
};
