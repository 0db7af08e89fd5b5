#pragma once

#include <QDialog>
#include <QPixmap>

class AttachmentWidget;
class Button;
class QLabel;
class QLineEdit;
class QScrollArea;
class ScreenshotView;
class SendReportController;
class Spinner;
class TextEdit;

// The "Report a problem" window: the problem's name and description, attachments and
// screenshots, and Send. It allows sending only while connected with both texts given
// and the last archive within the limit, shows the waiting state and the size error,
// and closes itself (accept) once the service has taken the report. Message boxes are
// the owner's.
class SendReportDialog : public QDialog
{
    Q_OBJECT

public:
    // The largest report archive the service takes.
    static constexpr qint64 maxArchiveSize = 10485760;

    explicit SendReportDialog(QWidget* parent = nullptr);
    ~SendReportDialog() override;

    // True only for the session state Connected.
    void setConnected(bool connected);
    void updateState();

    AttachmentWidget* attachmentWidget() const;
    SendReportController* controller() const;
    ScreenshotView* screenshotView() const;

signals:
    void reportFailed();

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
    void showEvent(QShowEvent* event) override;

private slots:
    void screenshotFinished(const QPixmap& pix);

private:
    void send();
    void makeScreenShot(bool fullscreen);
    static QString caption(const QString& text, const QString& note);

    AttachmentWidget* m_attachmentWidget;
    ScreenshotView* m_screenshotView;
    SendReportController* m_controller;
    Spinner* m_spinner;
    Button* m_sendButton;
    QLabel* m_statusLabel;
    QScrollArea* m_scrollArea;
    QLineEdit* m_nameEdit;
    TextEdit* m_descriptionEdit;
    bool m_connected = false;
};
