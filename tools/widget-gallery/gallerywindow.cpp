/*
 * Shows the gallery pages as tabs under a colour-scheme picker. The constructor gives each page an
 * empty scroll area and fills it when its tab first becomes current. Picking a scheme sets it on
 * the application style, and event() copies the style's window colours into this window's palette
 * when the window is polished or a colour-scheme event arrives.
 */
#include "gallerywindow.h"

#include "gallerypages.h"
#include "widgets/applicationcolorschemepicker.h"
#include "widgets/colorschemeevent.h"
#include "widgets/widgetutils.h"

#include <QApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QScrollArea>
#include <QTabWidget>
#include <QVBoxLayout>

GalleryWindow::GalleryWindow(QWidget* parent)
    : QWidget(parent)
    , m_pages(new QTabWidget(this))
{
    setWindowTitle(tr("Widget gallery"));
    setAutoFillBackground(true);

    auto* header = new QWidget(this);
    auto* headerLayout = new QHBoxLayout(header);
    headerLayout->setContentsMargins(20, 10, 20, 10);
    headerLayout->addWidget(new QLabel(tr("Application colour scheme:"), header));
    auto* picker = new ApplicationColorSchemePicker(header);
    headerLayout->addWidget(picker);
    headerLayout->addStretch(1);
    // If the application runs with another style, the cast gives null and picking a scheme has no
    // effect.
    connect(picker, &ApplicationColorSchemePicker::colorSchemeChanged, this, [](int scheme) {
        if (auto* style = qobject_cast<ApplicationStyle*>(QApplication::style()))
            style->setColorScheme(ApplicationStyle::ColorScheme(scheme));
    });

    m_pages->setDocumentMode(true);
    // The sheet is set on the tab widget, not on the window: a widget with its own style sheet
    // gets a wrapping style, and the cast in event() would then fail.
    m_pages->setStyleSheet(QStringLiteral(
        "QTabBar::tab { padding: 8px 18px; border: none; background: transparent; color: palette(window-text); }"
        "QTabBar::tab:selected { border-bottom: 2px solid #4FB8EE; }"));
    const QVector<GalleryPage> pages = galleryPages();
    for (const GalleryPage& page : pages) {
        // Tall pages scroll rather than squeeze their widgets.
        auto* scroll = new QScrollArea(m_pages);
        scroll->setFrameShape(QFrame::NoFrame);
        scroll->setWidgetResizable(true);
        m_pages->addTab(scroll, page.title);
    }
    // A page is built when its tab is first shown: all of them at once cost seconds.
    const auto build = [this, pages](int index) {
        // Tab index and page index must match, so tabs may not be moved or inserted. A filled
        // scroll area is skipped, which keeps a page and its state when the user returns to it. An
        // index of -1 finds no widget and does nothing.
        auto* scroll = qobject_cast<QScrollArea*>(m_pages->widget(index));
        if (scroll && !scroll->widget())
            scroll->setWidget(pages.at(index).create(scroll));
    };
    // The list is captured by value, since the slot runs long after the constructor's local copy
    // is gone.
    connect(m_pages, &QTabWidget::currentChanged, this, build);
    // The first tab became current while tabs were being added, before the connection existed, so
    // its page is built by hand.
    build(m_pages->currentIndex());

    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    layout->addWidget(header);
    layout->addWidget(WidgetUtils::createHorizontalLine(QColor("#22242B"), this, 1));
    layout->addWidget(m_pages, 1);
}

QTabWidget* GalleryWindow::pages() const
{
    return m_pages;
}

bool GalleryWindow::event(QEvent* event)
{
    // The header follows the application's scheme.
    if (event->type() == QEvent::Polish || event->type() == ColorSchemeEvent::EventType) {
        // Works on a copy of the current palette, so roles other than the two set here are kept.
        // With a different style the palette stays as it is.
        if (const auto* style = qobject_cast<const ApplicationStyle*>(this->style())) {
            QPalette palette = this->palette();
            for (auto role : {QPalette::Window, QPalette::WindowText})
                palette.setBrush(QPalette::All, role, ApplicationStyle::colorSchemeColor(style->colorScheme(), role));
            setPalette(palette);
        }
    }
    // The base class handles the event in both cases; the polish above is an addition, not a
    // replacement.
    return QWidget::event(event);
}
