#pragma once

#include <QWidget>

class ApplicationColorSchemePicker;
class QCheckBox;
class QSpinBox;

// The General page of the settings dialog: start with the computer, the main window's
// close button, the quit question, automatic sign-in, the colour scheme, away when
// idle and the system's proxy settings. The dialog fills and reads it; only a picked
// colour scheme is announced at once.
class GeneralSettingsWidget : public QWidget
{
    Q_OBJECT

public:
    explicit GeneralSettingsWidget(QWidget* parent = nullptr);

    bool signMeInWhenNuvvStarts() const;
    bool loginAutostart() const;
    bool minimizeToTaskbarOnClose() const;
    bool showQuitConfirmationDialog() const;
    bool autoAwayEnabled() const;
    int autoAwayMinutes() const;
    int colorScheme() const;

    // Why the proxy cannot be set from here: the desktop's network settings did not open.
    static QString networkSettingsFailure();

signals:
    void colorSchemeChanged(int scheme);

public slots:
    void setSignMeInWhenNuvvStarts(bool on);
    void setLoginAutostart(bool on);
    void setMinimizeToTaskbarOnClose(bool on);
    void setShowQuitConfirmationDialog(bool on);
    void setAutoAwayEnabled(bool on);
    void setAutoAwayMinutes(int minutes);
    void setColorScheme(int scheme);

private:
    QCheckBox* m_awayBox;
    QSpinBox* m_awayMinutes;
    QCheckBox* m_minimizeBox;
    QCheckBox* m_quitConfirmationBox;
    QCheckBox* m_autostartBox;
    QCheckBox* m_signInBox;
    ApplicationColorSchemePicker* m_colorSchemePicker;
};
