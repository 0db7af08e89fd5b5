#pragma once

#include <QPixmap>
#include <QWidget>

class QLabel;

// The onboarding page that shows the chosen profile picture and offers to pick one from
// a file or to take one with the camera. The picture is framed on the wizard's next page.
class OnboardingProfilePicturePage : public QWidget
{
    Q_OBJECT

public:
    explicit OnboardingProfilePicturePage(QWidget* parent = nullptr);

signals:
    void imageSelected(const QPixmap& image);
    void takePhotoClicked();

public slots:
    // A null picture shows the placeholder.
    void setPicture(const QPixmap& picture);

private slots:
    void browseForPictureClicked();
    void fileSelected(const QString& fileName);

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QLabel* m_pictureLabel;
    QWidget* m_pictureArea;
};
