#pragma once

#include "backend/ownaccount.h"

#include <QComboBox>

class QStandardItemModel;

// Who may see one profile field: Private, Friends or Public, each row holding its
// privacy value beside the text.
class PrivacyComboBox : public QComboBox
{
    Q_OBJECT

public:
    explicit PrivacyComboBox(QWidget* parent = nullptr);

    // 0 when no row is current.
    Backend::OwnAccount::PrivacyType currentPrivacy() const;

signals:
    void currentPrivacyChanged(Backend::OwnAccount::PrivacyType type);

public slots:
    // A value no row holds (0 for a setting the account lacks) keeps the choice.
    void setCurrentPrivacy(Backend::OwnAccount::PrivacyType type);
    void hideOption(Backend::OwnAccount::PrivacyType type);
    // Brings back all three rows and selects Private.
    void reset();

private:
    int rowOf(Backend::OwnAccount::PrivacyType type) const;

    QStandardItemModel* m_model;
};
