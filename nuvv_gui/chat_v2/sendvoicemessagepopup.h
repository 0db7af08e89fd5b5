#pragma once

#include "chat_v2/pcmsource.h"
#include "widgets/popupwindow.h"

#include <QBuffer>
#include <QByteArray>
#include <QPointer>

#include <memory>

class AACAudioEncoder;
class Button;
class QLabel;
class QStackedLayout;

// Records a voice message of at most two minutes into memory and, at Send, writes it as AAC into
// an ".m4a" file of the voice-message folder and reports that file. A recording that was not
// written completely is removed when the pop-up goes.
class SendVoiceMessagePopup : public PopupWindow
{
    Q_OBJECT

public:
    explicit SendVoiceMessagePopup(QWidget* parent);
    ~SendVoiceMessagePopup() override;

    // Replaces the microphone; the pop-up takes the source over. Without a source nothing
    // can be recorded.
    void setPcmSource(PcmSource* source);
    PcmSource* pcmSource() const { return m_source; }

    // Milliseconds recorded, as the last time update (or Send) read them.
    qint64 duration() const { return m_duration; }
    QString filePath() const { return m_filePath; }
    QLabel* timeLabel() const { return m_timeLabel; }
    QLabel* hintLabel() const { return m_hintLabel; }
    Button* recordButton() const { return m_recordButton; }
    Button* sendButton() const { return m_sendButton; }

signals:
    void recordStarted();
    void sendVoiceMessage(QString filePath);

private slots:
    void recordingDurationChanged();
    void startRecord();
    void stopRecord();
    void sendRecord();

private:
    void showError(const QString& text);
    void readDuration();

    QStackedLayout* m_buttons;
    Button* m_recordButton;
    Button* m_sendButton;
    QLabel* m_timeLabel;
    QLabel* m_hintLabel;
    QPointer<PcmSource> m_source;
    QByteArray m_pcm;
    QBuffer m_buffer;
    std::unique_ptr<AACAudioEncoder> m_encoder;
    QString m_filePath;
    qint64 m_duration = 0;
    bool m_encoded = false;
};
