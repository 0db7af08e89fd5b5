#pragma once

#include <QWidget>

class ElidedLabel;
class QLabel;

// One phone-book match: avatar, name, flag, number and rate in a row.
class SearchResultItemWidget : public QWidget
{
    Q_OBJECT

public:
    explicit SearchResultItemWidget(QWidget* parent = nullptr);

public slots:
    void setAvatar(const QPixmap& avatar);
    void setName(const QString& name);
    void setFlag(const QPixmap& flag);
    void setPhone(const QString& phone);
    void setRate(const QString& rate);

protected:
    bool event(QEvent* event) override;

private:
    QLabel* m_avatar;
    ElidedLabel* m_name;
    QLabel* m_flag;
    ElidedLabel* m_phone;
    ElidedLabel* m_rate;
};
