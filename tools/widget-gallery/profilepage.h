#pragma once

#include <QWidget>

// A contact's profile as its dialog shows it, beside the picture cropper with a photo framed.
class ProfilePage : public QWidget
{
    Q_OBJECT

public:
    explicit ProfilePage(QWidget* parent = nullptr);
};
