#pragma once

#include <QDialog>

// The product's word mark, slogan and icon with the application's name, version and a
// few words about the service. Fixed size.
class AboutDialog : public QDialog
{
    Q_OBJECT

public:
    explicit AboutDialog(QWidget* parent = nullptr);
    ~AboutDialog() override;
};
