#pragma once

#include "backend/ownaccount.h"

#include <QDate>
#include <QPointer>
#include <QWidget>

class QButtonGroup;
class QComboBox;
class QLabel;
class QLineEdit;
class QRegularExpressionValidator;
class SessionManager;

// The onboarding page on which a new user enters first and last name, birthday and
// gender. It sends nothing: the wizard validates it, takes the account and sends it.
class OnboardingProfile : public QWidget
{
    Q_OBJECT

public:
    explicit OnboardingProfile(SessionManager* sessionManager, QWidget* parent = nullptr);

    // Checks the session, the names, the age and the gender, showing the first failure.
    bool validate();
    // The stored account with the form's values; validates nothing.
    Backend::Account account() const;

public slots:
    // Fills the form, unless the account is the one already stored: typed values stay.
    void setAccount(const Backend::OwnAccount& account);
    void setError(const QString& error);
    void clear();

private slots:
    void setBirthday(const QDate& value);
    QDate birthday() const;
    void setGender(int gender);
    int gender() const;
    void setDay(int value);
    int day() const;
    void setMonth(int value);
    int month() const;
    void setYear(int value);
    int year() const;
    void updateDaysList();
    void hideError();

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    QComboBox* createDateBox(const QString& placeholder, const QSize& size);
    bool validateName(QLineEdit* edit);
    void uncheckGender();

    QPointer<SessionManager> m_sessionManager;
    QLineEdit* m_firstNameEdit = nullptr;
    QLineEdit* m_lastNameEdit = nullptr;
    QComboBox* m_dayBox = nullptr;
    QComboBox* m_monthBox = nullptr;
    QComboBox* m_yearBox = nullptr;
    QButtonGroup* m_genderGroup = nullptr;
    QLabel* m_errorLabel = nullptr;
    QRegularExpressionValidator* m_nameValidator = nullptr;
    Backend::OwnAccount m_account;
};
