#pragma once

#include <QWidget>

// The own-profile editor filled with a demo account, beside the field boxes it is made of.
class EditProfilePage : public QWidget
{
    Q_OBJECT

public:
    explicit EditProfilePage(QWidget* parent = nullptr);
};
