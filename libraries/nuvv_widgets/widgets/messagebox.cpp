#include "widgets/messagebox.h"

#include "widgets/button.h"

#include <QApplication>
#include <QDialogButtonBox>
#include <QLabel>
#include <QLayout>
#include <QScreen>
#include <QShowEvent>
#include <QWindow>

#include <algorithm>

MessageBox::MessageBox(QWidget* parent, QMessageBox::Icon icon, const QString& title, const QString& text,
                       const QString& informativeText, QMessageBox::StandardButtons buttons,
                       QMessageBox::StandardButton defaultButton)
    : QMessageBox(icon, title, text, QMessageBox::NoButton, parent,
                  Qt::Dialog | Qt::MSWindowsFixedSizeDialogHint)
{
    setWindowFlags(windowFlags() & ~Qt::WindowContextHelpButtonHint);
    setAttribute(Qt::WA_DeleteOnClose);
    // The texts name people, groups and files: never read as markup.
    setTextFormat(Qt::PlainText);

    for (uint bit = QMessageBox::Ok; bit <= QMessageBox::RestoreDefaults; bit <<= 1) {
        if (!(buttons & bit))
            continue;
        // A button box of one standard button gives the platform's text and Qt's role for it.
        const auto standard = QDialogButtonBox::StandardButton(bit);
        const QDialogButtonBox probe(standard);
        QPushButton* reference = probe.button(standard);
        if (!reference)
            continue;
        const bool confirming = bit == QMessageBox::Ok || bit == QMessageBox::Yes;
        auto* button = new ::Button(reference->text(), confirming ? ::Button::Green : ::Button::Grey, this);
        m_standardButtons.insert(button, QMessageBox::StandardButton(bit));
        const QDialogButtonBox::ButtonRole role = probe.buttonRole(reference);
        if (role != QDialogButtonBox::InvalidRole)
            addButton(button, QMessageBox::ButtonRole(role));
        if (bit == uint(defaultButton))
            setDefaultButton(button);
    }
    // Without this, Qt adds an OK button of its own when the box is shown.
    if (m_standardButtons.isEmpty())
        setStandardButtons(QMessageBox::NoButton);

    if (!informativeText.isEmpty()) {
        setInformativeText(informativeText);
        QPalette palette = this->palette();
        palette.setBrush(QPalette::All, foregroundRole(), QColor(26, 26, 26));
        setPalette(palette);
        if (auto* label = findChild<QLabel*>(QStringLiteral("qt_msgbox_label"))) {
            QFont font = label->font();
            font.setWeight(QFont::Bold);
            label->setFont(font);
        }
        if (auto* label = findChild<QLabel*>(QStringLiteral("qt_msgbox_informativelabel"))) {
            label->setTextFormat(Qt::PlainText);
            label->setWordWrap(false);
        }
    }
    if (auto* box = findChild<QDialogButtonBox*>(QStringLiteral("qt_msgbox_buttonbox"))) {
        QFont font = box->font();
        font.setWeight(QFont::Normal);
        box->setFont(font);
        // QMessageBox finishes a clicked box without going through done(), so the clicks are
        // taken here to finish with our result codes.
        disconnect(box, SIGNAL(clicked(QAbstractButton*)), this, nullptr);
        connect(box, &QDialogButtonBox::clicked, this, [this](QAbstractButton* button) {
            m_clickedButton = button;
            emit buttonClicked(button);
            done(QDialog::Rejected);
        });
    }
}

MessageBox* MessageBox::openNew(QWidget* parent, QMessageBox::Icon icon, const QString& text,
                             const QString& informativeText, QMessageBox::StandardButtons buttons,
                             QMessageBox::StandardButton defaultButton)
{
    auto* box = new MessageBox(parent, icon, QCoreApplication::applicationName(), text, informativeText, buttons,
                               defaultButton);
    box->QDialog::open();
    return box;
}

MessageBox* MessageBox::information(QWidget* parent, const QString& text, const QString& informativeText,
                                    QMessageBox::StandardButtons buttons, QMessageBox::StandardButton defaultButton)
{
    return openNew(parent, QMessageBox::Information, text, informativeText, buttons, defaultButton);
}

MessageBox* MessageBox::warning(QWidget* parent, const QString& text, const QString& informativeText,
                                QMessageBox::StandardButtons buttons, QMessageBox::StandardButton defaultButton)
{
    return openNew(parent, QMessageBox::Warning, text, informativeText, buttons, defaultButton);
}

MessageBox* MessageBox::critical(QWidget* parent, const QString& text, const QString& informativeText,
                                 QMessageBox::StandardButtons buttons, QMessageBox::StandardButton defaultButton)
{
    return openNew(parent, QMessageBox::Critical, text, informativeText, buttons, defaultButton);
}

MessageBox* MessageBox::question(QWidget* parent, const QString& text, const QString& informativeText,
                                 QMessageBox::StandardButtons buttons, QMessageBox::StandardButton defaultButton)
{
    return openNew(parent, QMessageBox::Question, text, informativeText, buttons, defaultButton);
}

void MessageBox::done(int code)
{
    QAbstractButton* clicked = m_clickedButton.data();
    int result = code;
    if (clicked && m_standardButtons.contains(clicked)) {
        result = m_standardButtons.value(clicked);
    } else {
        switch (clicked ? buttonRole(clicked) : QMessageBox::InvalidRole) {
        case QMessageBox::AcceptRole:
        case QMessageBox::YesRole:
            result = 1;
            break;
        case QMessageBox::InvalidRole:
            break;
        default:
            result = 0;
        }
    }
    QDialog::done(result);
}

void MessageBox::wrapCutInformativeText()
{
    auto* label = findChild<QLabel*>(QStringLiteral("qt_msgbox_informativelabel"));
    if (!label || label->wordWrap() || !layout())
        return;
    // The box is as wide as its screen lets it be by now; its labels get their places.
    layout()->activate();
    if (label->width() >= label->sizeHint().width())
        return;
    label->setWordWrap(true);
    // Sizes the box again, for the wrapped text.
    setInformativeText(informativeText());
}

QWidget* MessageBox::concernedWindow() const
{
    if (parentWidget())
        return parentWidget()->window();
    // A frameless window is a notice or pop-up of the program's, never what a box is about.
    const auto fits = [this](const QWidget* window) {
        return window && window != this && window->isVisible() && !window->isMinimized()
            && (window->windowType() == Qt::Window || window->windowType() == Qt::Dialog)
            && !(window->windowFlags() & Qt::FramelessWindowHint);
    };
    if (fits(QApplication::activeWindow()))
        return QApplication::activeWindow();
    const QWidgetList windows = QApplication::topLevelWidgets();
    const auto found = std::find_if(windows.cbegin(), windows.cend(), fits);
    return found != windows.cend() ? *found : nullptr;
}

void MessageBox::showEvent(QShowEvent* event)
{
    QMessageBox::showEvent(event);
    wrapCutInformativeText();
    QWidget* over = event->spontaneous() ? nullptr : concernedWindow();
    if (!over || !over->isVisible())
        return;
    // Without a parent the window system would stack the box with the program's hidden
    // leader window, under the window it concerns once that is raised.
    if (!parentWidget() && windowHandle() && over->windowHandle())
        windowHandle()->setTransientParent(over->windowHandle());
    // Placed now that the box has its size, on the screen of that window.
    QRect placed(QPoint(), frameGeometry().size());
    placed.moveCenter(over->frameGeometry().center());
    if (const QScreen* screen = over->screen()) {
        const QRect available = screen->availableGeometry();
        placed.moveLeft(qMax(available.left(), qMin(placed.left(), available.right() - placed.width() + 1)));
        placed.moveTop(qMax(available.top(), qMin(placed.top(), available.bottom() - placed.height() + 1)));
    }
    move(placed.topLeft());
}
