/*
 * Lets the user gather files by dropping them, through a file dialog or through addFiles, and
 * shows them as tiles. The three ways meet in addFiles, which passes the paths to the model and
 * then has the view's size looked at again. The model feeds the view, and the delegate's remove
 * signal goes straight back to the model. Screenshots are not taken here: the menu only emits
 * makeScreenShot for the owner to act on.
 */
#include "attachmentwidget.h"

#include "attachmentdelegate.h"
#include "attachmentlook.h"
#include "attachmentmodel.h"
#include "attachmentview.h"

#include "util/fonts.h"
#include "widgets/button.h"
#include "widgets/menu.h"
#include "widgets/widgetutils.h"

#include <QDragEnterEvent>
#include <QFileDialog>
#include <QFileInfo>
#include <QHBoxLayout>
#include <QIcon>
#include <QLabel>
#include <QMimeData>
#include <QPainter>
#include <QStandardPaths>
#include <QVBoxLayout>

AttachmentWidget::AttachmentWidget(QWidget* parent)
    : QWidget(parent)
    , m_model(new AttachmentModel(this))
    , m_view(new AttachmentView(this))
{
    auto* header = new QWidget(this);
    auto* headerLayout = new QHBoxLayout(header);
    headerLayout->setContentsMargins(5, 5, 5, 5);
    auto* cloud = new QLabel(header);
    cloud->setPixmap(QIcon(QStringLiteral(":/nuvv_breakpad/bugrpt/resources/cloud.svg")).pixmap(30, 20));
    headerLayout->addWidget(cloud);
    headerLayout->addSpacing(5);
    auto* hint = new QLabel(tr("Drop files to attach"), header);
    hint->setFont(Fonts::normal10());
    headerLayout->addWidget(hint);
    headerLayout->addStretch(5);

    auto* browse = new Button(tr("Browse"), Button::Grey, header);
    browse->setObjectName(QStringLiteral("browseButton"));
    browse->setIcon(QIcon(QStringLiteral(":/nuvv_gui/mainwindow/resources/magnify_16x16.svg")));
    browse->setIconSize(QSize(20, 20));
    connect(browse, &Button::clicked, this, &AttachmentWidget::selectFiles);
    headerLayout->addWidget(browse);

    auto* screenshot = new Button(tr("Screenshot"), Button::Grey, header);
    screenshot->setObjectName(QStringLiteral("screenshotButton"));
    screenshot->setIcon(QIcon(QStringLiteral(":/nuvv_gui/widgets/resources/photo_gray.svg")));
    screenshot->setIconSize(QSize(28, 20));
    auto* menu = new Menu(this);
    // The flag tells the receiver which kind was chosen: true for the full screen, false for a
    // region.
    connect(menu->addAction(tr("Fullscreen")), &QAction::triggered, this, [this] { emit makeScreenShot(true); });
    connect(menu->addAction(tr("Region")), &QAction::triggered, this, [this] { emit makeScreenShot(false); });
    screenshot->setMenuArrowVisible(true);
    screenshot->setHandCursorEnabled(false);
    screenshot->setMenu(menu);
    // A click on either part of the button opens the menu, as the button has no action of its own.
    connect(screenshot, &Button::clicked, screenshot, &Button::showMenu);
    connect(screenshot, &Button::menuClicked, screenshot, &Button::showMenu);
    headerLayout->addWidget(screenshot);
    header->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);

    // The signal comes before the removal, so a slot that calls files() at this point still sees
    // the file in the list.
    connect(m_model, &AttachmentModel::rowsAboutToBeRemoved, this, &AttachmentWidget::filesRemoved);

    m_view->setSpacing(8);
    m_view->setWrapping(true);
    m_view->setFrameShape(QFrame::NoFrame);
    m_view->setSelectionMode(QAbstractItemView::NoSelection);
    // The view follows the size of its contents, which together with the hidden scroll bars shows
    // the tiles without scrolling.
    m_view->setSizeAdjustPolicy(QAbstractScrollArea::AdjustToContents);
    m_view->setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Expanding);
    m_view->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    m_view->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    // The model is still empty here, so no row asks for an editor before the delegate is set
    // below.
    m_view->setModel(m_model);
    m_view->setFlow(QListView::LeftToRight);
    auto* delegate = new AttachmentDelegate(this);
    connect(delegate, &AttachmentDelegate::removeClicked, m_model, &AttachmentModel::removeFile);
    m_view->setItemDelegate(delegate);
    // Gives the viewport this widget's own background in place of the usual list colour.
    WidgetUtils::setBackgroundColor(m_view->viewport(), palette().color(backgroundRole()));

    auto* layout = new QVBoxLayout(this);
    layout->addWidget(header);
    layout->addWidget(m_view);
    setAcceptDrops(true);
}

QStringList AttachmentWidget::files() const
{
    return m_model->files();
}

void AttachmentWidget::addFiles(const QStringList& files)
{
    m_model->addFiles(files);
    // The size hint depends on the tiles, so the layout is told to ask for it again.
    m_view->updateGeometry();
}

AttachmentModel* AttachmentWidget::model() const
{
    return m_model;
}

AttachmentView* AttachmentWidget::view() const
{
    return m_view;
}

void AttachmentWidget::selectFiles()
{
    auto* dialog = new QFileDialog(this, tr("Send File"),
                                   QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation),
                                   AttachmentLook::nameFilter());
    // Several existing files can be chosen at once.
    dialog->setFileMode(QFileDialog::ExistingFiles);
    // open() returns at once, so the dialog has to delete itself when it closes.
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    connect(dialog, &QFileDialog::filesSelected, this, &AttachmentWidget::addFiles);
    dialog->open();
}

void AttachmentWidget::dragEnterEvent(QDragEnterEvent* event)
{
    // Any drag is accepted here. The suffixes are checked only on the drop.
    event->acceptProposedAction();
}

void AttachmentWidget::dragMoveEvent(QDragMoveEvent* event)
{
    event->acceptProposedAction();
}

void AttachmentWidget::dragLeaveEvent(QDragLeaveEvent* event)
{
    event->accept();
}

void AttachmentWidget::dropEvent(QDropEvent* event)
{
    if (event->mimeData()->hasUrls()) {
        QStringList paths;
        for (const QUrl& url : event->mimeData()->urls()) {
            // A URL that is not a local file gives an empty path, whose empty suffix is not in the
            // set, so it is dropped.
            const QString path = url.toLocalFile();
            // The whole suffix as written: "photo.PNG" and "archive.photo.png" are not taken.
            if (AttachmentLook::suffixes().contains(QFileInfo(path).completeSuffix()))
                paths << path;
        }
        // Runs even if no path passed the check; the model then inserts nothing.
        addFiles(paths);
    }
    event->acceptProposedAction();
}

void AttachmentWidget::paintEvent(QPaintEvent* event)
{
    QWidget::paintEvent(event);
    QPainter painter(this);
    painter.setPen(QPen(QColor(QStringLiteral("#bdbdbd")), 1, Qt::DashLine, Qt::SquareCap, Qt::BevelJoin));
    painter.setBrush(Qt::NoBrush);
    // Half a pixel inwards puts the one-pixel line on pixel centres and keeps it inside the
    // widget.
    painter.drawRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5));
}
