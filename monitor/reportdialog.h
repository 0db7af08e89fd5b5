#pragma once

#include <QDialog>
#include <QString>

class Button;
class CircularProgressBar;
class QCheckBox;
class QLabel;
class QLineEdit;
class QNetworkAccessManager;
class QNetworkReply;
class QScrollArea;
class QTextEdit;
class QTimer;

// The monitor's one window: tells the user that the client crashed or froze, takes a
// description and a contact, and lets them restart, quit or (for a freeze) wait. A
// count-down restarts the client when nobody answers. Then it shows the upload's progress,
// a network error with Retry and Cancel, or the thank-you page. It also reads the build's
// update feed and links a version other than the running one.
class ReportDialog : public QDialog
{
    Q_OBJECT

public:
    // The count-down on the restart button.
    static constexpr int countdownSeconds = 300;

    explicit ReportDialog(QWidget* parent = nullptr);
    ~ReportDialog() override;

    // The language of the release notes of the next feed reading.
    void setLanguage(const QString& language);
    QString language() const { return m_language; }
    // The installer address of another version, empty when none is known.
    QString newVersionUrl() const { return m_newVersionUrl; }

signals:
    void userActionDone(QString description, QString contact, bool resetApplication, bool restartApplication);
    void retry();
    void wait();

public slots:
    void freeze(const QString& supportUrl);
    void crash(const QString& supportUrl);
    void progress(qlonglong bytesSent, qlonglong bytesTotal);
    void networkError();
    void reportSent();

protected:
    void keyPressEvent(QKeyEvent* event) override;
    void closeEvent(QCloseEvent* event) override;
    void changeEvent(QEvent* event) override;

private slots:
    void showDialog(const QString& supportUrl);
    void tick();
    void handleUserAction();
    void retranslate();
    void replyFinished(QNetworkReply* reply);
    void updateProgressBar(qlonglong bytesSent, qlonglong bytesTotal);
    void updateButtonText();
    void updateVersionLinkText();

private:
    enum Page { DecisionPage, ProgressPage, ThanksPage };

    QWidget* createHeader();
    QWidget* createDecisionContent();
    void showPage(Page page);
    void requestFeed();
    void fitDecisionContent();
    void decide(bool restartApplication);
    void sendAgain();

    QTimer* m_countdownTimer;
    QNetworkAccessManager* m_network;
    int m_secondsLeft = 0;
    QString m_newVersionUrl;
    QString m_supportUrl;
    QString m_language;
    QLabel* m_headlineLabel = nullptr;
    QLabel* m_infoLabel = nullptr;
    QLabel* m_resetInfoLabel = nullptr;
    QLabel* m_noteLabel = nullptr;
    QCheckBox* m_resetCheckBox = nullptr;
    QLabel* m_helpLabel = nullptr;
    QLabel* m_contactLabel = nullptr;
    QLabel* m_descriptionLabel = nullptr;
    QLineEdit* m_contactEdit = nullptr;
    QTextEdit* m_descriptionEdit = nullptr;
    QLabel* m_versionLinkLabel = nullptr;
    QScrollArea* m_scrollArea = nullptr;
    Button* m_restartButton = nullptr;
    Button* m_waitButton = nullptr;
    Button* m_quitButton = nullptr;
    Button* m_supportButton = nullptr;
    QWidget* m_buttonsWidget = nullptr;
    QLabel* m_thanksTitleLabel = nullptr;
    QLabel* m_thanksLabel = nullptr;
    Button* m_finishButton = nullptr;
    QWidget* m_thanksWidget = nullptr;
    QLabel* m_statusLabel = nullptr;
    QWidget* m_progressWidget = nullptr;
    CircularProgressBar* m_progressBar = nullptr;
    Button* m_retryButton = nullptr;
    Button* m_cancelButton = nullptr;
};
