/*
 * Lets the user pick, photograph, crop, save or reset a profile picture on three stacked pages:
 * picture, camera and crop. A camera frame or a large file lands in m_snapshot and goes through
 * the crop page, where usePicture() writes the result to the avatars folder; a small file skips
 * cropping. Either way showPicture() records the saved path, and nothing reaches the server until
 * Save uploads that file or carries out a pending reset. Each page change runs
 * updateButtonsState(). The camera preview is held through m_previewHeld and must be given back
 * when the camera page is left.
 */
#include "avatardialog.h"

#include "imagecroper.h"
#include "profile/avatarwidget.h"
#include "shell/filechooser.h"

#include "accountscontroller.h"
#include "audio/audioplayer.h"
#include "factory.h"
#include "requests/avatardeleterequest.h"
#include "requests/avataruploadrequest.h"
#include "talk/device.h"
#include "talk/mediaengine.h"
#include "talk/talk.h"
#include "util/apppath.h"
#include "util/boundedimage.h"
#include "util/picturecheck.h"
#include "util/clock.h"
#include "util/filewrite.h"
#include "util/logging.h"

#include "util/fonts.h"
#include "widgets/applicationstyle.h"
#include "widgets/button.h"
#include "widgets/colorschemeevent.h"
#include "widgets/messagebox.h"
#include "widgets/widgetutils.h"

#include <QApplication>
#include <QDialogButtonBox>
#include <QDir>
#include <QFileInfo>
#include <QFutureInterface>
#include <QHBoxLayout>
#include <QImageReader>
#include <QLabel>
#include <QNetworkReply>
#include <QPainter>
#include <QPainterPath>
#include <QSlider>
#include <QStackedLayout>
#include <QStandardPaths>
#include <QThreadPool>
#include <QToolButton>
#include <QVBoxLayout>

namespace {

// Side of the shown avatar in logical pixels, the upper limit of the crop size, and the size up to
// which a file skips the crop page.
constexpr int pictureSide = 350;
// 10485760 bytes; a file of exactly this size is already refused.
constexpr qint64 largestFile = 10 * 1024 * 1024;
// Held against width and height separately, so an upright picture of 2160 by 3840 passes too.
constexpr int largestSide = 3840;

// Centres the widgets between two stretches. The row has no parent yet, so the caller must add it
// to a layout, which then owns it. A negative spacing keeps the style's own.
QHBoxLayout* centredRow(const QList<QWidget*>& widgets, const QMargins& margins, int spacing = -1)
{
    auto* row = new QHBoxLayout;
    row->setContentsMargins(margins);
    if (spacing >= 0)
        row->setSpacing(spacing);
    row->addStretch();
    for (QWidget* widget : widgets)
        row->addWidget(widget);
    row->addStretch();
    return row;
}

talk::Talk* sessionTalk()
{
    Factory* factory = Factory::instance();
    return factory ? factory->talk() : nullptr;
}

} // namespace

AvatarDialog::AvatarDialog(AccountsController* accounts, talk::MediaEngine* mediaEngine, QWidget* parent)
    : QDialog(parent)
    , m_mediaEngine(mediaEngine)
    , m_accounts(accounts)
    , m_noCameraText(tr("No camera detected.<br>To take a picture, please <b>plug in your camera</b><br>"
                        "or check your camera <b>Settings</b>."))
{
    setWindowFlags(windowFlags() & ~Qt::WindowContextHelpButtonHint);
    WidgetUtils::setBackgroundColor(this, Qt::white);

    m_pages = new QStackedLayout;
    m_pages->setContentsMargins(0, 0, 0, 0);
    // The order of these calls fixes the page indexes and has to match PicturePage, CameraPage and
    // CropPage.
    m_pages->addWidget(createPicturePage());
    m_pages->addWidget(createCameraPage());
    m_pages->addWidget(createCropPage());
    // Connected only after the pages are in: adding the first one already changes the current
    // index, and updateButtonsState() would then touch buttons that don't exist yet. The
    // constructor calls it once itself at the end.
    connect(m_pages, &QStackedLayout::currentChanged, this, &AvatarDialog::updateButtonsState);

    m_buttonBox = new QDialogButtonBox(this);
    // The roles serve to place the buttons. The box's own accepted and rejected signals are not
    // connected here; each button has its own handler.
    m_saveButton = addButton(tr("Save"), Button::Green, QDialogButtonBox::AcceptRole);
    m_cancelButton = addButton(tr("Cancel"), Button::Grey, QDialogButtonBox::RejectRole);
    m_useButton = addButton(tr("Use this picture"), Button::Green, QDialogButtonBox::AcceptRole);
    m_tryAgainButton = addButton(tr("Try again"), Button::Grey, QDialogButtonBox::RejectRole);
    m_backButton = addButton(tr("Back"), Button::Grey, QDialogButtonBox::RejectRole);
    connect(m_saveButton, &QPushButton::clicked, this, &AvatarDialog::saveButtonClicked);
    connect(m_cancelButton, &QPushButton::clicked, this, &AvatarDialog::reject);
    connect(m_useButton, &QPushButton::clicked, this, &AvatarDialog::usePicture);
    connect(m_tryAgainButton, &QPushButton::clicked, this, [this] { m_pages->setCurrentIndex(PicturePage); });
    // Leaving the camera page by this way has to give the preview back, or the engine would go on
    // rendering for a page nobody sees.
    connect(m_backButton, &QPushButton::clicked, this, [this] {
        releasePreview();
        m_pages->setCurrentIndex(PicturePage);
    });

    auto* line = new QFrame(this);
    line->setFrameStyle(QFrame::HLine | QFrame::Sunken);
    auto* buttonRow = new QHBoxLayout;
    buttonRow->setContentsMargins(12, 12, 12, 12);
    buttonRow->addWidget(m_buttonBox, 10);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    layout->addLayout(m_pages, 10);
    layout->addWidget(line);
    layout->addLayout(buttonRow);

    if (mediaEngine) {
        connect(mediaEngine, &talk::MediaEngine::previewFrameReceived, this, &AvatarDialog::previewFrameReceived);
        connect(mediaEngine, &talk::MediaEngine::videoDeviceListChanged, this,
                &AvatarDialog::videoDeviceListChanged);
    }
    m_frameWatcher = new QFutureWatcher<QImage>(this);
    connect(m_frameWatcher, &QFutureWatcherBase::finished, this, &AvatarDialog::previewScaled);
    // The height comes from the finished layout, so this has to follow the adding of pages and
    // buttons.
    setFixedSize(600, minimumSizeHint().height());
    updateButtonsState();
}

// Gives back a preview still held when the dialog goes away on the camera page, then waits for a
// scaling job that may still be running in the thread pool.
AvatarDialog::~AvatarDialog()
{
    releasePreview();
    m_frameWatcher->waitForFinished();
}

QWidget* AvatarDialog::createPicturePage()
{
    auto* page = new QWidget(this);
    m_title = new QLabel(tr("Edit Profile Picture"), page);
    m_title->setFont(Fonts::normal17());
    m_avatar = new AvatarWidget(page);
    m_avatar->setFixedSize(pictureSide, pictureSide);
    // The avatar serves purely as a display here; the buttons below it do the work.
    m_avatar->setClickable(false);
    m_avatar->setAttribute(Qt::WA_Hover, false);
    m_avatar->setCircleVisible(true);
    m_takePictureButton = new Button(tr("Take Picture"), Button::Green, page);
    m_browseButton = new Button(tr("Browse"), Button::Green, page);
    m_resetButton = new Button(tr("Reset profile picture"), Button::Yellow, page);
    connect(m_takePictureButton, &QPushButton::clicked, this, &AvatarDialog::takePictureButtonClicked);
    connect(m_browseButton, &QPushButton::clicked, this, &AvatarDialog::browseButtonClicked);
    connect(m_resetButton, &QPushButton::clicked, this, &AvatarDialog::resetProfileButtonClicked);
    auto* layout = new QVBoxLayout(page);
    layout->setContentsMargins(6, 6, 6, 6);
    layout->addWidget(m_title, 0, Qt::AlignHCenter);
    layout->addWidget(m_avatar, 0, Qt::AlignHCenter);
    layout->addLayout(centredRow({m_takePictureButton, m_browseButton, m_resetButton}, QMargins(12, 12, 12, 12)));
    return page;
}

QWidget* AvatarDialog::createCameraPage()
{
    auto* page = new QWidget(this);
    m_preview = new QLabel(page);
    m_preview->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Expanding);
    m_preview->setFont(Fonts::normal10());
    m_preview->setAlignment(Qt::AlignCenter);
    m_snapshotButton = new Button(QIcon(QStringLiteral(":/nuvv_gui/settings/resources/camera_white.svg")),
                                  Button::Green, page);
    m_snapshotButton->setText(tr("Take Picture"));
    m_snapshotButton->setIconSize(QSize(12, 16));
    // Stays hidden until previewFrameReceived() gets a first frame, so there is always a picture
    // to take when it can be clicked.
    m_snapshotButton->hide();
    connect(m_snapshotButton, &QPushButton::clicked, this, &AvatarDialog::takeSnapshotButtonClicked);
    auto* layout = new QVBoxLayout(page);
    layout->setContentsMargins(6, 6, 6, 6);
    layout->addWidget(m_preview, 10);
    layout->addLayout(centredRow({m_snapshotButton}, QMargins(20, 6, 20, 6), 6));
    return page;
}

QWidget* AvatarDialog::createCropPage()
{
    auto* page = new QWidget(this);
    m_croper = new ImageCroper(page);
    m_croper->setCropSizeRange(80, pictureSide);
    m_croper->setMinimumHeight(pictureSide);
    connect(m_croper, &ImageCroper::bestFitScaleChanged, this, &AvatarDialog::bestFitScaleChanged);
    m_zoomSlider = new QSlider(Qt::Horizontal, page);
    m_zoomSlider->setMinimumSize(150, 20);
    m_zoomSlider->setRange(1, 100);
    m_zoomSlider->setPageStep(1);
    // Set before the connection below, so this first value doesn't reach the croper by signal;
    // takeSnapshotButtonClicked() passes it on.
    m_zoomSlider->setValue(10);
    m_zoomSlider->setProperty("nuvv_handle_color", QStringLiteral("#666666"));
    connect(m_zoomSlider, &QSlider::valueChanged, m_croper, &ImageCroper::setScale);
    const auto zoomButton = [this, page](const QString& icon, const QSize& size, const QString& name,
                                         QAbstractSlider::SliderAction action) {
        auto* button = new QToolButton(page);
        button->setIcon(QIcon(icon));
        button->setIconSize(size);
        button->setObjectName(name);
        button->setAutoRaise(true);
        button->setFixedWidth(20);
        // Goes through the slider instead of the croper, so the handle, the range of 1 to 100 and
        // the scale stay in step: a click on plus takes 10 to 11, and at 100 it does nothing.
        connect(button, &QToolButton::clicked, m_zoomSlider, [this, action] { m_zoomSlider->triggerAction(action); });
        return button;
    };
    QToolButton* minus = zoomButton(QStringLiteral(":/nuvv_gui/login/resources/minus.svg"), QSize(11, 3),
                                    QStringLiteral("minusButton"), QAbstractSlider::SliderSingleStepSub);
    QToolButton* plus = zoomButton(QStringLiteral(":/nuvv_gui/login/resources/plus.svg"), QSize(11, 11),
                                   QStringLiteral("plusButton"), QAbstractSlider::SliderSingleStepAdd);
    auto* layout = new QVBoxLayout(page);
    layout->setContentsMargins(6, 6, 6, 6);
    layout->addWidget(m_croper);
    layout->addLayout(centredRow({minus, m_zoomSlider, plus}, QMargins(6, 6, 6, 6), 6));
    return page;
}

Button* AvatarDialog::addButton(const QString& text, int colorType, int role)
{
    // The two integers are cast unchecked, so they must be values of Button::ColorType and
    // QDialogButtonBox::ButtonRole.
    auto* button = new Button(text, Button::ColorType(colorType), m_buttonBox);
    m_buttonBox->addButton(button, QDialogButtonBox::ButtonRole(role));
    return button;
}

// Any state other than Connected counts as offline and disables the buttons that start or save a
// change. Cancel, Back and the crop buttons stay usable.
void AvatarDialog::setConnectivityState(SessionManager::SessionState state)
{
    const bool connected = state == SessionManager::Connected;
    for (QWidget* widget : {static_cast<QWidget*>(m_resetButton), static_cast<QWidget*>(m_browseButton),
                            static_cast<QWidget*>(m_takePictureButton), static_cast<QWidget*>(m_snapshotButton),
                            static_cast<QWidget*>(m_saveButton)})
        widget->setEnabled(connected);
    // Going offline gives up a held preview and clears the flag, so a later reconnect finds
    // nothing held here; takePictureButtonClicked() starts a preview anew.
    if (m_previewHeld && m_mediaEngine) {
        m_mediaEngine->setPreviewRenderer(connected);
        m_previewHeld = connected;
    }
    if (!connected)
        m_preview->setText(m_noCameraText);
}

// A null pixmap means that the user has no picture: the default avatar is shown and there is
// nothing to reset. m_unchanged is left alone, so showing a picture this way doesn't by itself
// bring up Save.
void AvatarDialog::setAvatarPixmap(const QPixmap& avatar)
{
    const bool none = avatar.isNull();
    m_avatar->setAvatar(none && m_accounts ? m_accounts->ownDefaultAvatarPixmap(pictureSide) : avatar);
    m_resetButton->setEnabled(!none);
}

void AvatarDialog::reject()
{
    // The upload is stopped before the dialog closes. Qt reports an aborted reply as
    // OperationCanceledError, for which upload() shows no warning.
    if (m_uploadRequest && m_uploadRequest->isRunning())
        m_uploadRequest->abort();
    QDialog::reject();
}

void AvatarDialog::browseButtonClicked()
{
    fileSelected(FileChooser::openFileName(nullptr, tr("Select Profile Picture"),
                                           QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation),
                                           tr("Pictures (*.jpg *.jpeg)")));
}

// Empty without a session. Callers must test for that before building a path, because QDir takes
// an empty path as the working directory and the picture would be written there.
QString AvatarDialog::avatarsFolder() const
{
    talk::Talk* talk = sessionTalk();
    return talk ? Util::avatarsPath(talk->ownJid()) : QString();
}

// Checks run from cheap to costly: file size, plausibility, declared dimensions, and only then the
// full decode. Each failure warns and returns with the current picture and pending state
// untouched.
void AvatarDialog::fileSelected(const QString& filePath)
{
    if (filePath.isEmpty())
        return;
    const QFileInfo file(filePath);
    if (file.size() >= largestFile) {
        warn(tr("Select Profile Picture"), tr("Please select a picture up to 10 MB"));
        return;
    }
    // Held against what it declares before any reader sees it: a file from outside may
    // declare any size or keep the decoder busy for seconds, and a reader asked only for the
    // size already parses a drawing or makes an animation's canvas.
    if (!PictureCheck::isPlausibleFile(filePath)) {
        warn(tr("Select Profile Picture"), tr("The file selected doesn't look like a valid picture"));
        return;
    }
    // A reader that can't tell the size returns -1 by -1, which passes this test; the decoded
    // image is measured again below.
    const QSize declared = QImageReader(filePath).size();
    if (declared.width() > largestSide || declared.height() > largestSide) {
        warn(tr("Select Profile Picture"), tr("Please select a picture up to 4K UHD (3840×2160) resolution"));
        return;
    }
    const QImage image = BoundedImage::fromFile(filePath);
    if (image.isNull()) {
        warn(tr("Select Profile Picture"), tr("The file selected doesn't look like a valid picture"));
        return;
    }
    // A picture that fits on both sides, say 300 by 200, is rounded, saved under its own file name
    // and shown at once. One of 400 by 300 goes on to the crop page.
    if (image.width() <= pictureSide && image.height() <= pictureSide) {
        const QPixmap round = roundPixmap(QPixmap::fromImage(image));
        const QString folder = avatarsFolder();
        const QString saved = folder.isEmpty() ? QString() : QDir(folder).filePath(file.fileName());
        if (saved.isEmpty() || Util::saveImageWhole(round.toImage(), saved) != Util::WriteFailure::None) {
            warn(tr("Select Profile Picture"), tr("Selected picture cannot be opened"));
            return;
        }
        showPicture(round, saved);
        return;
    }
    if (image.width() > largestSide || image.height() > largestSide) {
        warn(tr("Select Profile Picture"), tr("Please select a picture up to 4K UHD (3840×2160) resolution"));
        return;
    }
    // Keeps everything before the last dot, "me.2.jpg" giving "me.2"; usePicture() builds the
    // saved name from it.
    m_pictureBaseName = file.completeBaseName();
    m_snapshot = image;
    takeSnapshotButtonClicked();
}

// Fits the whole picture into a circle, white behind it and transparent outside. The pixmap is
// made in device pixels but painted in logical ones: at a ratio of 2 it is 700 by 700, a source of
// 200 by 100 is scaled to 700 by 350, and its target is 350 by 175, starting 87.5 below the top.
QPixmap AvatarDialog::roundPixmap(const QPixmap& source)
{
    const qreal ratio = qApp->devicePixelRatio();
    QPixmap round(qRound(pictureSide * ratio), qRound(pictureSide * ratio));
    round.setDevicePixelRatio(ratio);
    round.fill(Qt::transparent);
    const QPixmap scaled = source.scaled(QSize(pictureSide, pictureSide) * ratio, Qt::KeepAspectRatio,
                                         Qt::SmoothTransformation);
    QPainter painter(&round);
    painter.setRenderHints(QPainter::Antialiasing | QPainter::SmoothPixmapTransform);
    const QRectF square(0, 0, pictureSide, pictureSide);
    QPainterPath circle;
    circle.addEllipse(square);
    painter.setClipPath(circle);
    painter.fillRect(square, Qt::white);
    QRectF target(QPointF(), QSizeF(scaled.size()) / ratio);
    target.moveCenter(square.center());
    painter.drawPixmap(target, scaled, QRectF(scaled.rect()));
    return round;
}

// Makes a saved picture the one that Save will upload, and drops a reset chosen earlier. The flags
// are set first because updateButtonsState() reads m_unchanged to decide whether Save is visible.
void AvatarDialog::showPicture(const QPixmap& round, const QString& path)
{
    m_picturePath = path;
    m_unchanged = false;
    m_resetPending = false;
    setAvatarPixmap(round);
    updateButtonsState();
}

void AvatarDialog::usePicture()
{
    const QPixmap cropped = m_croper->croppedPixmap();
    const QString folder = avatarsFolder();
    // The time goes down to seconds, so pictures taken one after another get their own names.
    const QString name = QStringLiteral("%1_%2.jpg")
                             .arg(m_pictureBaseName, Clock::nowUtc().toLocalTime().toString(
                                                         QStringLiteral("yyyy-MM-dd_hh-mm-ss")));
    const QString saved = folder.isEmpty() ? QString() : QDir(folder).filePath(name);
    // The tests run left to right, so nothing is written without a folder or a crop. On failure
    // the crop page stays open and the earlier choice stands.
    if (saved.isEmpty() || cropped.isNull()
        || Util::saveImageWhole(cropped.toImage(), saved) != Util::WriteFailure::None) {
        warn(tr("Save Picture"), tr("Unable to save picture"));
        return;
    }
    // The file keeps the crop as it is; the round version is for display.
    showPicture(roundPixmap(cropped), saved);
    m_pages->setCurrentIndex(PicturePage);
}

void AvatarDialog::takePictureButtonClicked()
{
    // Held only if there is an engine and it accepted the request. Without one the page still
    // opens and shows the text about the missing camera.
    m_previewHeld = m_mediaEngine && m_mediaEngine->setPreviewRenderer(true);
    m_pages->setCurrentIndex(CameraPage);
    m_pictureBaseName = tr("Picture");
}

// Can be called repeatedly: the flag makes sure that the renderer is switched off only if this
// dialog switched it on.
void AvatarDialog::releasePreview()
{
    if (m_previewHeld && m_mediaEngine)
        m_mediaEngine->setPreviewRenderer(false);
    m_previewHeld = false;
}

// Marks the reset as pending and shows the default avatar; the server is asked only in
// saveButtonClicked(). Clearing the path discards a picture chosen before, and showPicture() in
// turn cancels the reset.
void AvatarDialog::resetProfileButtonClicked()
{
    m_resetButton->setEnabled(false);
    m_picturePath.clear();
    m_unchanged = false;
    m_resetPending = true;
    if (m_accounts)
        m_avatar->setAvatar(m_accounts->ownDefaultAvatarPixmap(pictureSide));
    updateButtonsState();
}

// Shows the buttons that belong to the current page, with Save appearing only after a change. On
// the camera page it also replaces the last frame of an earlier visit with the text, which stays
// until a new frame is scaled.
void AvatarDialog::updateButtonsState()
{
    const int page = m_pages->currentIndex();
    m_saveButton->setVisible(page == PicturePage && !m_unchanged);
    m_cancelButton->setVisible(page == PicturePage);
    m_useButton->setVisible(page == CropPage);
    m_tryAgainButton->setVisible(page == CropPage);
    m_backButton->setVisible(page == CameraPage);
    if (page == CameraPage) {
        m_preview->clear();
        m_preview->setText(m_noCameraText);
    }
}

void AvatarDialog::bestFitScaleChanged()
{
    m_croper->fitZoomSlider(m_zoomSlider);
}

// Opens the crop page on m_snapshot, which holds either the last accepted camera frame or the
// image fileSelected() has just put there.
void AvatarDialog::takeSnapshotButtonClicked()
{
    if (sender()) {
        if (Factory* factory = Factory::instance(); factory && factory->audioPlayer())
            factory->audioPlayer()->playAlert(AlertSound::PictureTaken);
    }
    releasePreview();
    m_croper->setCropEnabled(true);
    // The slider signals only changes, so its present value has to be handed over here.
    m_croper->setScale(m_zoomSlider->value());
    m_croper->setPixmap(QPixmap::fromImage(m_snapshot));
    m_pages->setCurrentIndex(CropPage);
}

void AvatarDialog::previewFrameReceived(const QImage& frame)
{
    // Frames that arrive while one is being scaled are dropped, which keeps a fast camera from
    // piling up jobs. The page test also protects m_snapshot from late frames once cropping has
    // begun.
    if (frame.isNull() || m_frameWatcher->isRunning() || m_pages->currentIndex() != CameraPage)
        return;
    m_snapshotButton->setEnabled(true);
    m_snapshotButton->show();
    // The full-size frame is kept for cropping; only the copy for the label is scaled down or up.
    m_snapshot = frame;
    const QSize size = m_preview->size() * qApp->devicePixelRatio();
    QFutureInterface<QImage> scaling;
    // Reported before the watcher gets the future, so isRunning() is true from here on, even if
    // the pool hasn't started the job yet.
    scaling.reportStarted();
    m_frameWatcher->setFuture(scaling.future());
    // The job works on its own copies and never touches the dialog. The result comes back through
    // the watcher's finished signal, as widgets and pixmaps belong to the GUI thread.
    QThreadPool::globalInstance()->start([scaling, frame, size]() mutable {
        scaling.reportResult(frame.scaled(size, Qt::KeepAspectRatio, Qt::SmoothTransformation));
        scaling.reportFinished();
    });
}

void AvatarDialog::previewScaled()
{
    const QFuture<QImage> future = m_frameWatcher->future();
    // Asking a future without results for one is not allowed.
    if (future.resultCount() == 0)
        return;
    QPixmap pixmap = QPixmap::fromImage(future.result());
    // The image was scaled to device pixels; with the ratio set, the label shows it at its logical
    // size.
    pixmap.setDevicePixelRatio(qApp->devicePixelRatio());
    // The user may have left the camera page while the job ran, in which case the frame is
    // dropped.
    if (m_pages->currentIndex() == CameraPage)
        m_preview->setPixmap(pixmap);
    update();
}

void AvatarDialog::videoDeviceListChanged(const QList<talk::Device>&, const talk::Device& selectedDevice)
{
    if (!selectedDevice.isValid()) {
        // The next accepted frame enables and shows the button again.
        m_snapshotButton->setEnabled(false);
        m_snapshotButton->hide();
        if (m_pages->currentIndex() == CameraPage) {
            // QImage shares its pixels until one copy is changed, so the fill gives m_snapshot its
            // own grey pixels and the parked copy keeps the frame.
            m_parkedSnapshot = m_snapshot;
            m_snapshot.fill(Qt::gray);
            m_preview->setText(m_noCameraText);
        }
    } else if (m_pages->currentIndex() == CameraPage) {
        m_preview->clear();
        m_snapshot = m_parkedSnapshot;
    }
    update();
}

// A pending reset goes first. The file is looked up again because it may have vanished since it
// was saved.
void AvatarDialog::saveButtonClicked()
{
    if (m_resetPending)
        deleteAvatar();
    else if (!m_picturePath.isEmpty() && QFileInfo::exists(m_picturePath))
        upload();
    else
        warn(tr("Set Profile Picture"), tr("No profile picture selected"));
}

void AvatarDialog::deleteAvatar()
{
    Factory* factory = Factory::instance();
    if (!factory)
        return;
    // The whole dialog is disabled while the request runs, so both handlers must enable it again.
    // After a failure it stays open with the reset still pending, and Save can be tried again.
    setEnabled(false);
    auto* request = new AvatarDeleteRequest(factory->sessionManager());
    request->sendOnce(
        this,
        [this] {
            qCDebug(lcNetwork) << "Avatar Delete Request successful";
            setEnabled(true);
            accept();
        },
        [this] {
            qCDebug(lcNetwork) << "Avatar Delete Request failed";
            setEnabled(true);
            warn(tr("Delete Profile Picture"), tr("Error deleting profile picture from server"));
        });
}

void AvatarDialog::upload()
{
    Factory* factory = Factory::instance();
    // One upload at a time; m_uploadRequest is also what reject() uses to abort it.
    if (!factory || (m_uploadRequest && m_uploadRequest->isRunning()))
        return;
    auto* request = new AvatarUploadRequest(factory->sessionManager());
    m_uploadRequest = request;
    setEnabled(false);
    request->setFilePath(m_picturePath);
    request->sendOnce(
        this,
        [this] {
            qCDebug(lcNetwork) << "Avatar Upload Request successful";
            setEnabled(true);
            accept();
        },
        [this, request] {
            qCDebug(lcNetwork) << "Avatar Upload Request failed";
            // A cancelled upload was the user's own choice and needs no warning.
            if (request->networkError() != QNetworkReply::OperationCanceledError)
                warn(tr("Set Profile Picture"), request->errorMessage());
            setEnabled(true);
        });
}

void AvatarDialog::warn(const QString& text, const QString& informativeText)
{
    MessageBox::warning(window(), text, informativeText);
}

bool AvatarDialog::event(QEvent* event)
{
    // Polish brings the first colours, as the constructor sets none from the scheme; later scheme
    // changes arrive as their own event. Both go on to the base class.
    if (event->type() == QEvent::Polish || event->type() == ColorSchemeEvent::EventType)
        applyColorScheme();
    return QDialog::event(event);
}

void AvatarDialog::applyColorScheme()
{
    auto* appStyle = qobject_cast<ApplicationStyle*>(style());
    // Under any other style there is no scheme to ask, and the colours stay as they are.
    if (!appStyle)
        return;
    const QColor color = ApplicationStyle::colorSchemeColor(appStyle->colorScheme(), foregroundRole());
    WidgetUtils::setForegroundColor(m_title, color);
    WidgetUtils::setBackgroundColor(m_avatar, color);
    update();
}

// On the picture page a band in the scheme's colour covers the top: with a height of 500 and no
// margins it is 250 high, and the rest keeps the white from the constructor. The painter ends with
// its block, before the base class paints.
void AvatarDialog::paintEvent(QPaintEvent* event)
{
    auto* appStyle = qobject_cast<ApplicationStyle*>(style());
    if (appStyle && m_pages->currentIndex() == PicturePage) {
        QPainter painter(this);
        QRect upper = contentsRect();
        upper.setHeight(upper.height() - height() / 2);
        painter.fillRect(upper, ApplicationStyle::colorSchemeColor(appStyle->colorScheme(), backgroundRole()));
    }
    QDialog::paintEvent(event);
}
