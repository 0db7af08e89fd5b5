#pragma once

#include "win/systemdetails.h"

#include "talk/calldata.h"

#include <QByteArray>
#include <QDialog>
#include <QList>
#include <QMap>

class Button;
class QCheckBox;
class QLabel;
class QStackedWidget;
class QTextEdit;
class Spinner;

// Asks after a finished call how good it was. Page 0 offers three ratings: the first two
// are sent at once; the third opens page 1, whose issue boxes and comment are sent with
// the system details and the rotated log archives. Non-modal; deletes itself when closed,
// and closes when the user signs out.
class CallQualityFeedbackDialog : public QDialog
{
    Q_OBJECT

public:
    // The comment's longest length in characters.
    static constexpr int maxCommentLength = 4096;

    CallQualityFeedbackDialog(const CallData& callData, QWidget* parent);

    // Takes the session state (SessionManager::SessionState): LoggedOut closes the dialog,
    // only Connected allows Submit.
    void setCallState(int state);

protected:
    bool eventFilter(QObject* object, QEvent* event) override;

private slots:
    void currentPageChanged(int currentPage);
    void sendCallFeedback();
    void prepareFeedbackData();
    void updateSubmitButtonState();
    void handleOtherIssuesTextChanged();
    void ratingDone(int rating);

private:
    QWidget* createBanner();
    QWidget* createRatingPage();
    QWidget* createIssuesPage();
    void addIssueHeader(class QHBoxLayout* header, const QString& title, const QString& picture);
    QCheckBox* addIssueCheckBox(const QString& text, const QString& reportText);
    void showSpinner();
    void feedbackSent();
    void feedbackFailed(const QString& error);

    Spinner* m_spinner;
    QWidget* m_banner = nullptr;
    QStackedWidget* m_pages;
    QLabel* m_titleLabel;
    QLabel* m_subtitleLabel;
    QLabel* m_iconLabel;
    QTextEdit* m_otherIssuesEdit;
    Button* m_submitButton;
    QList<QCheckBox*> m_issueCheckBoxes;
    QMap<SystemDetails::DetailType, QString> m_systemDetails;
    int m_sessionState = 0;
    QString m_accountId;
    QByteArray m_attachment;
    CallData m_callData;
    int m_rating = 0;
};
