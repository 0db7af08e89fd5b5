#pragma once

#include <QWidget>

class QButtonGroup;

// The own-profile editor's tabs: "Edit profile" and the profile as friends and as the
// public see it.
class EditProfileTabBar : public QWidget
{
    Q_OBJECT

public:
    enum ViewType { Friend = 0, Public = 1, Settings = 2 };
    Q_ENUM(ViewType)

    explicit EditProfileTabBar(QWidget* parent = nullptr);

    int currentIndex() const;

signals:
    // Also for the index already current, so that its page is shown afresh.
    void currentIndexChanged(int index);

public slots:
    void setCurrentIndex(int index);

private:
    QButtonGroup* m_group;
};
