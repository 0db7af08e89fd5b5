#pragma once

#include <QFont>
#include <QWidget>

class Button;
class QCheckBox;

// The Chat page of the settings dialog: low-data calls, automatic downloads and the
// chat font. The dialog fills and reads it; a click on the low-data box reaches the
// engine at once through toggleLowDataUsage.
class ChatSettingsWidget : public QWidget
{
    Q_OBJECT

public:
    explicit ChatSettingsWidget(QWidget* parent = nullptr);

    QFont defaultFont() const { return m_chatFont; }
    bool autoDownloadFiles() const;
    bool autoDownloadVoiceMessages() const;
    bool lowDataUsage() const;
    // Checked when asked or when the engine has no HD quality; usable only with it.
    void setLowDataUsage(bool lowData, bool hdAvailable);

signals:
    void toggleLowDataUsage(bool disabledHDQuality);

public slots:
    void setDefaultFont(QFont font);
    void setAutoDownloadFiles(bool autoDownload);
    void setAutoDownloadVoiceMessages(bool autoDownload);
    void changeFont();
    void resetToDefaultFont();

private:
    QFont m_chatFont;
    Button* m_changeFontButton;
    Button* m_resetFontButton;
    QCheckBox* m_lowDataBox;
    QCheckBox* m_filesBox;
    QCheckBox* m_voiceMessagesBox;
};
