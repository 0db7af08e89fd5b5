#pragma once

#include <QWidget>

class QCheckBox;

// The choice to follow the operating system's volume. This system never offers it: the
// box and its warning stay hidden and the widget shows nothing.
class UseOSVolumeSettingsWidget : public QWidget
{
    Q_OBJECT

public:
    explicit UseOSVolumeSettingsWidget(QWidget* parent = nullptr);

signals:
    void useOSAudioToggled(bool toggled);

public slots:
    void setUseOSAudioEnabled(bool enabled);

private:
    QCheckBox* m_useOSAudioBox;
};
