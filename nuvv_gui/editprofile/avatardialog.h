#pragma once

#include "sessionmanager.h"

#include <QDialog>
#include <QFutureWatcher>
#include <QImage>
#include <QPixmap>
#include <QPointer>

class AccountsController;
class AvatarUploadRequest;
class AvatarWidget;
class Button;
class ImageCroper;
class QDialogButtonBox;
class QLabel;
class QSlider;
class QStackedLayout;

namespace talk {
class Device;
class MediaEngine;
} // namespace talk

// The window in which the signed-in user changes the profile picture: a picture file or
// a camera snapshot, zoomed and cropped in a circle, uploaded; or the picture reset to
// the generated one and deleted on the service.
class AvatarDialog : public QDialog
{
    Q_OBJECT
public:
    enum Page { PicturePage = 0, CameraPage = 1, CropPage = 2 };

    AvatarDialog(AccountsController* accounts, talk::MediaEngine* mediaEngine, QWidget* parent = nullptr);
    ~AvatarDialog() override;

    // The round picture shown for a picture: the source fitted into a white circle.
    static QPixmap roundPixmap(const QPixmap& source);

public slots:
    void setConnectivityState(SessionManager::SessionState state);
    void setAvatarPixmap(const QPixmap& avatar);
    void reject() override;

protected:
    bool event(QEvent* event) override;
    void paintEvent(QPaintEvent* event) override;

private slots:
    void fileSelected(const QString& filePath);
    void takePictureButtonClicked();
    void browseButtonClicked();
    void saveButtonClicked();
    void resetProfileButtonClicked();
    void takeSnapshotButtonClicked();
    void previewFrameReceived(const QImage& frame);
    void videoDeviceListChanged(const QList<talk::Device>& videoDevices, const talk::Device& selectedDevice);
    void updateButtonsState();
    void bestFitScaleChanged();

private:
    QWidget* createPicturePage();
    QWidget* createCameraPage();
    QWidget* createCropPage();
    Button* addButton(const QString& text, int colorType, int role);
    void usePicture();
    void previewScaled();
    void releasePreview();
    void showPicture(const QPixmap& round, const QString& path);
    void deleteAvatar();
    void upload();
    void warn(const QString& text, const QString& informativeText);
    QString avatarsFolder() const;
    void applyColorScheme();

    QPointer<talk::MediaEngine> m_mediaEngine;
    QPointer<AccountsController> m_accounts;
    QPointer<AvatarUploadRequest> m_uploadRequest;
    QStackedLayout* m_pages;
    QLabel* m_title;
    AvatarWidget* m_avatar;
    Button* m_takePictureButton;
    Button* m_browseButton;
    Button* m_resetButton;
    QLabel* m_preview;
    Button* m_snapshotButton;
    ImageCroper* m_croper;
    QSlider* m_zoomSlider;
    QDialogButtonBox* m_buttonBox;
    Button* m_saveButton;
    Button* m_cancelButton;
    Button* m_useButton;
    Button* m_tryAgainButton;
    Button* m_backButton;
    // Follows the frame being scaled on the pool; pictures are made on the GUI thread.
    QFutureWatcher<QImage>* m_frameWatcher;
    QString m_pictureBaseName;
    QString m_noCameraText;
    QImage m_snapshot;
    QImage m_parkedSnapshot;
    QString m_picturePath;
    bool m_unchanged = true;
    bool m_previewHeld = false;
    // Save deletes the picture on the service; set by Reset, cleared by a new picture.
    bool m_resetPending = false;
};
