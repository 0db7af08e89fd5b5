/*
 * Fills one grid with captioned rows of sample widgets, coloured by a palette taken from the given
 * scheme. The constructor sets that palette first and then adds the rows in display order; most
 * builder methods return a content widget for addRow(), while addDecorationRows() adds several
 * rows itself. Small samples are created without a parent and adopted by the row() helper, which
 * owns them from then on. Menus and pop-ups are drawn into pixmaps instead of being opened. The
 * palette has to come first because several builders read it while they run.
 */
#include "schemepanel.h"

#include "widgets/button.h"
#include "widgets/editablelabel.h"
#include "widgets/elidedlabel.h"
#include "widgets/emailvalidator.h"
#include "widgets/flowlayout.h"
#include "util/fonts.h"
#include "widgets/namevalidator.h"
#include "widgets/nicknamevalidator.h"
#include "widgets/roundedrectwidget.h"
#include "widgets/spinner.h"
#include "widgets/popupwindow.h"
#include "widgets/searchlineedit.h"
#include "widgets/textedit.h"
#include "widgets/menu.h"
#include "widgets/widgetutils.h"

#include <QCheckBox>
#include <QComboBox>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QVBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QProgressBar>
#include <QRadioButton>
#include <QScrollBar>
#include <QSlider>
#include <QSpinBox>
#include <QStyle>

namespace {

// Puts the widgets into a new box, left to right, and makes the box their parent, so callers may
// create them without one. The stretch at the end takes the spare width and keeps them together on
// the left.
QWidget* row(QWidget* parent, const QList<QWidget*>& widgets, int spacing = 12)
{
    auto* box = new QWidget(parent);
    auto* layout = new QHBoxLayout(box);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(spacing);
    for (QWidget* widget : widgets) {
        widget->setParent(box);
        layout->addWidget(widget);
    }
    layout->addStretch(1);
    return box;
}

// Returned without a parent; the caller passes it to row(), which adopts it. The given text is the
// first item and therefore the one shown.
QComboBox* combo(const QString& text, bool editable = false)
{
    auto* box = new QComboBox;
    box->setEditable(editable);
    box->addItems({text, QStringLiteral("Second choice"), QStringLiteral("Third choice")});
    box->setFixedWidth(120);
    return box;
}

} // namespace

SchemePanel::SchemePanel(ApplicationStyle::ColorScheme scheme, QWidget* parent)
    : QWidget(parent)
    , m_scheme(scheme)
    , m_grid(new QGridLayout(this))
{
    // Without this a plain child widget would let its parent's background show through instead of
    // painting the scheme's window colour.
    setAutoFillBackground(true);
    QPalette palette = this->palette();
    // QPalette::All covers the active, inactive and disabled groups, so these three roles keep the
    // scheme's colours when the window loses focus.
    for (auto role : {QPalette::Window, QPalette::WindowText, QPalette::Highlight})
        palette.setBrush(QPalette::All, role, ApplicationStyle::colorSchemeColor(scheme, role));
    // Fixed rather than looked up, so text in input fields has the same dark colour in every
    // scheme.
    palette.setBrush(QPalette::All, QPalette::Text, QColor("#1a1a1a"));
    setPalette(palette);

    m_grid->setContentsMargins(20, 16, 20, 16);
    m_grid->setHorizontalSpacing(16);
    m_grid->setVerticalSpacing(12);
    auto* title = new QLabel(ApplicationStyle::colorSchemeName(scheme), this);
    title->setFont(Fonts::bold14());
    m_grid->addWidget(title, 0, 0, 1, 2);

    addRow(tr("Buttons"), buttons());
    addRow(QString(), buttonStates());
    addRow(tr("Check boxes"), checkBoxes());
    addRow(tr("Radio buttons"), radioButtons());
    addRow(tr("Line edits"), lineEdits());
    addRow(tr("Combo boxes"), comboBoxes());
    addRow(tr("Progress"), progressBars());
    addRow(tr("Sliders"), sliders());
    addRow(tr("Scroll bars"), scrollBars());
    addRow(tr("Menu"), menuPreview());
    addRow(tr("Pop-up"), popupPreview());
    // Adds three rows by itself, for validators, spinners and cards, so it is called for its
    // effect and its position here sets where they appear.
    addDecorationRows();
    addRow(tr("Icons"), messageIcons());
    addRow(tr("Fonts"), fontPresets());
    addRow(tr("Text widgets"), textWidgets());
    // The row count is one past the last used row, so this stretch lands on an empty row that
    // takes the spare height and keeps the samples at the top.
    m_grid->setRowStretch(m_grid->rowCount(), 1);
    m_grid->setColumnStretch(1, 1);
}

void SchemePanel::addRow(const QString& caption, QWidget* content)
{
    // The title already occupies row 0, so the count is 1 on the first call and each call appends
    // below the last. It must be read before the label is added, since that raises the count, and
    // caption and content need the same row.
    const int at = m_grid->rowCount();
    auto* label = new QLabel(caption, this);
    label->setAlignment(Qt::AlignLeft | Qt::AlignVCenter);
    m_grid->addWidget(label, at, 0, Qt::AlignTop | Qt::AlignLeft);
    content->setParent(this);
    m_grid->addWidget(content, at, 1);
}

QWidget* SchemePanel::checkBoxes()
{
    auto* checked = new QCheckBox(tr("Checked"));
    checked->setChecked(true);
    auto* unchecked = new QCheckBox(tr("Unchecked"));
    auto* partial = new QCheckBox(tr("Partial"));
    // With three states a click can bring the partial state back after it has been left.
    partial->setTristate(true);
    partial->setCheckState(Qt::PartiallyChecked);
    auto* disabled = new QCheckBox(tr("Disabled"));
    disabled->setChecked(true);
    disabled->setEnabled(false);
    return row(this, {checked, unchecked, partial, disabled});
}

QWidget* SchemePanel::radioButtons()
{
    auto* first = new QRadioButton(tr("Audio"));
    first->setChecked(true);
    auto* second = new QRadioButton(tr("Video"));
    auto* third = new QRadioButton(tr("Screen"));
    // Radio buttons exclude each other among siblings, so sharing the one box made by row() is
    // what makes these three a group.
    return row(this, {first, second, third});
}

QWidget* SchemePanel::lineEdits()
{
    auto* normal = new QLineEdit(tr("Framed"));
    auto* flat = new QLineEdit(tr("Flat, no frame"));
    // A dynamic property is stored under whatever name it is given, so a misspelling compiles and
    // silently loses the flat look.
    flat->setProperty("nuvv_flat", true);
    auto* error = new QLineEdit(tr("name@@example"));
    // The error look is switched on directly here, with no validator attached, so editing the text
    // does not clear it; the Validators row shows the live version.
    WidgetUtils::setErrorState(error, true);
    for (QLineEdit* edit : {normal, flat, error})
        edit->setFixedWidth(125);
    return row(this, {normal, flat, error});
}

QWidget* SchemePanel::comboBoxes()
{
    QComboBox* button = combo(tr("Button look"));
    QComboBox* editable = combo(tr("Editable"), true);
    QComboBox* plain = combo(tr("Plain"));
    // Set on this one box alone, so it can be compared with the first, which is otherwise built
    // the same way.
    plain->setProperty("nuvv_plain", true);
    auto* spin = new QSpinBox;
    spin->setRange(0, 99);
    spin->setValue(42);
    spin->setFixedWidth(70);
    return row(this, {button, editable, plain, spin});
}

QWidget* SchemePanel::progressBars()
{
    QList<QWidget*> bars;
    // Out of 200 these show a bar at 25, 60 and 100 percent, the last one being the completely
    // filled case.
    for (int value : {50, 120, 200}) {
        auto* bar = new QProgressBar;
        bar->setRange(0, 200);
        bar->setValue(value);
        bar->setTextVisible(false);
        bar->setFixedSize(130, 8);
        bars << bar;
    }
    return row(this, bars);
}

QWidget* SchemePanel::sliders()
{
    auto* coloured = new QSlider(Qt::Horizontal);
    coloured->setRange(0, 100);
    coloured->setValue(35);
    // Only the first slider carries a handle colour; the second has no such property and shows the
    // default handle.
    coloured->setProperty("nuvv_handle_color", QColor("#f70080"));
    auto* knob = new QSlider(Qt::Horizontal);
    knob->setRange(0, 100);
    knob->setValue(70);
    for (QSlider* slider : {coloured, knob})
        slider->setFixedWidth(200);
    return row(this, {coloured, knob}, 24);
}

QWidget* SchemePanel::scrollBars()
{
    QList<QWidget*> bars;
    for (bool dark : {false, true}) {
        auto* bar = new QScrollBar(Qt::Horizontal);
        bar->setRange(0, 100);
        // Qt sizes the handle as page step over range plus page step, here 30 / (100 + 30), or
        // about 23 percent of the groove.
        bar->setPageStep(30);
        // Different positions leave free groove on both sides of each handle: 20 percent of its
        // travel lies before the first and 60 percent before the second.
        bar->setValue(dark ? 60 : 20);
        bar->setProperty("nuvv_dark_theme", dark);
        bar->setFixedWidth(200);
        bars << bar;
    }
    return row(this, bars, 24);
}

QWidget* SchemePanel::menuPreview()
{
    // Menus are pop-ups; the gallery shows a picture of one in the panel's colours.
    Menu menu;
    // The menu has no parent to inherit from, so without this it would be drawn in the
    // application's palette rather than the panel's.
    menu.setPalette(palette());
    menu.addAction(style()->standardIcon(QStyle::SP_FileIcon), tr("Send file...\tCtrl+F"));
    menu.addAction(tr("Start call\tCtrl+Shift+C"));
    menu.addSeparator();
    QAction* disabled = menu.addAction(tr("Block contact"));
    disabled->setEnabled(false);
    // Highlights the first entry, so the picture shows the selected look beside a normal and a
    // disabled entry.
    menu.setActiveAction(menu.actions().constFirst());
    // The style must have polished the menu before its size hint is read, since polishing can
    // change fonts and margins. The menu is never shown, which would otherwise trigger it.
    menu.ensurePolished();
    // Raises the width to at least 260 and leaves the height to the hint, because the minimum
    // height given is 0.
    menu.resize(menu.sizeHint().expandedTo(QSize(260, 0)));
    auto* picture = new QLabel;
    // The grab copies the rendered menu into a pixmap, so the label stays valid after the local
    // menu is destroyed at the end of this method.
    WidgetUtils::setLabelPixmap(picture, menu.grab());
    return row(this, {picture});
}

QWidget* SchemePanel::messageIcons()
{
    QList<QWidget*> icons;
    for (auto icon : {QStyle::SP_MessageBoxInformation, QStyle::SP_MessageBoxWarning, QStyle::SP_MessageBoxCritical,
                      QStyle::SP_MessageBoxQuestion}) {
        auto* label = new QLabel;
        // Taken from the style in use at construction; the label holds a finished pixmap and does
        // not follow a later change of style.
        WidgetUtils::setLabelPixmap(label, style()->standardIcon(icon).pixmap(48, 48));
        icons << label;
    }
    return row(this, icons);
}

QWidget* SchemePanel::fontPresets()
{
    // The preset's name doubles as the sample text, so each label names the font it is set in.
    const QList<QPair<QString, QFont>> presets = {
        {QStringLiteral("normal8"), Fonts::normal8()}, {QStringLiteral("bold10"), Fonts::bold10()},
        {QStringLiteral("italic12"), Fonts::italic12()}, {QStringLiteral("bold15"), Fonts::bold15()},
        {QStringLiteral("normal22"), Fonts::normal22()}};
    QList<QWidget*> labels;
    for (const auto& preset : presets) {
        auto* label = new QLabel(preset.first);
        label->setFont(preset.second);
        labels << label;
    }
    return row(this, labels, 16);
}

QWidget* SchemePanel::buttons()
{
    QList<QWidget*> list;
    const QList<QPair<QString, Button::ColorType>> presets = {
        {tr("Yellow"), Button::Yellow}, {tr("Pink"), Button::Pink}, {tr("Green"), Button::Green},
        {tr("Red"), Button::Red}, {tr("Grey"), Button::Grey}, {tr("Blue"), Button::Blue},
        {tr("Purple"), Button::Purple}};
    auto* box = new QWidget(this);
    auto* layout = new QVBoxLayout(box);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(8);
    for (int i = 0; i < presets.size(); ++i) {
        list << new Button(presets.at(i).first, presets.at(i).second);
        // Closes a row after four buttons or at the last preset. The seven presets give a row of
        // four and a row of three; without the second condition the last three would never reach a
        // row.
        if (list.size() == 4 || i == presets.size() - 1) {
            layout->addWidget(row(box, list, 6));
            // Drops just the pointers: the buttons already belong to the row that was made from
            // them.
            list.clear();
        }
    }
    return box;
}

QWidget* SchemePanel::buttonStates()
{
    auto* disabled = new Button(tr("Disabled"), Button::Green);
    disabled->setEnabled(false);
    auto* checked = new Button(tr("Checked"));
    // Needed before setChecked(), which a button that is not checkable ignores.
    checked->setCheckable(true);
    checked->setChecked(true);
    auto* call = new Button(tr("Call"), Button::Green);
    call->setMenuArrowVisible(true);
    auto* icon = new Button(style()->standardIcon(QStyle::SP_MessageBoxInformation), Button::Blue);
    icon->setText(tr("With icon"));
    return row(this, {disabled, checked, call, icon}, 6);
}

QWidget* SchemePanel::popupPreview()
{
    // Pop-ups are separate windows; the gallery shows a picture of one.
    PopupWindow popup;
    popup.setTitle(tr("Add participants"));
    auto* content = new QLabel(tr("Type a name to search your contacts."));
    content->setContentsMargins(15, 10, 15, 12);
    popup.setCentralWidget(content);
    popup.resize(300, 90);
    auto* picture = new QLabel;
    // Like the menu, the local pop-up is rendered without being shown and may be destroyed once
    // its pixels are in the label.
    WidgetUtils::setLabelPixmap(picture, popup.grab());
    return row(this, {picture});
}

// Validated fields, busy indicators and rounded cards in a flow layout.
void SchemePanel::addDecorationRows()
{
    QList<QWidget*> fields;
    // The validators are children of the panel because a line edit does not take ownership of the
    // validator it is given.
    const QList<QPair<QString, RegularExpressionValidator*>> validated = {
        {tr("Anna-Lena"), new NameValidator(this)},
        {tr("night owl"), new NickNameValidator(this)},
        {tr("anna@example.org"), new EmailValidator(this)}};
    for (const auto& entry : validated) {
        auto* edit = new QLineEdit;
        edit->setValidator(entry.second);
        edit->setFixedWidth(125);
        // The edit is the context object, so the connection ends with it and the lambda cannot run
        // on a deleted edit. A merely intermediate text counts as an error too, since only
        // Acceptable clears the mark.
        connect(entry.second, &RegularExpressionValidator::stateChanged, edit,
                [edit](QValidator::State state) { WidgetUtils::setErrorState(edit, state != QValidator::Acceptable); });
        // Set after the validator and the connection, so a state reported for this first text
        // already reaches the error mark.
        edit->setText(entry.first);
        fields << edit;
    }
    addRow(tr("Validators"), row(this, fields));

    auto* dots = new Spinner(Spinner::ThreePoints, QSize(24, 24));
    dots->setText(tr("Connecting..."));
    auto* turning = new Spinner(Spinner::RotatingSpinner, QSize(24, 24));
    turning->setTextVisible(false);
    for (Spinner* spinner : {dots, turning}) {
        // Uses the panel's own window colour, set in the constructor, so the spinner's background
        // matches what surrounds it.
        spinner->setBackgroundColor(palette().color(QPalette::Window));
        spinner->start();
    }
    addRow(tr("Spinners"), row(this, {dots, turning}, 24));

    auto* cards = new QWidget;
    auto* flow = new FlowLayout(cards);
    flow->setContentsMargins(0, 0, 0, 0);
    flow->setSpacing(12);
    // Pairs of rounded corners and border width: all corners without a border, the top two with 1,
    // the bottom right with 2, and all corners with 1.
    const QList<QPair<int, qreal>> shapes = {{WidgetUtils::AllCorners, 0}, {WidgetUtils::TopLeft | WidgetUtils::TopRight, 1},
                                             {WidgetUtils::BottomRight, 2}, {WidgetUtils::AllCorners, 1}};
    for (const auto& shape : shapes) {
        auto* card = new RoundedRectWidget(shape.first);
        // A factor of 115 asks for a colour 15 percent brighter than the panel's, which sets the
        // card off from its background in either scheme.
        WidgetUtils::setBackgroundColor(card, palette().color(QPalette::Window).lighter(115));
        WidgetUtils::setForegroundColor(card, QColor("#df0074"));
        card->setBorderWidth(shape.second);
        card->setFixedSize(120, 44);
        auto* caption = new QLabel(tr("Card"), card);
        // The caption is not in a layout, so it needs its geometry by hand. It is read after
        // setFixedSize(), when the card's rectangle is already 120 by 44.
        caption->setGeometry(card->rect());
        caption->setAlignment(Qt::AlignCenter);
        flow->addWidget(card);
    }
    addRow(tr("Flow of cards"), cards);
}

QWidget* SchemePanel::textWidgets()
{
    auto* elided = new ElidedLabel(tr("A conversation title too long to fit"));
    // Deliberately narrower than the title, so that the label has to shorten it.
    elided->setFixedWidth(120);
    auto* editable = new EditableLabel;
    editable->setPlaceholderText(tr("Click to set a status"));
    editable->setText(tr("Out for lunch"));
    editable->setFixedWidth(140);
    auto* search = new SearchLineEdit;
    search->setText(tr("anna"));
    search->setFixedWidth(140);
    auto* editor = new TextEdit;
    editor->setPlaceholderText(tr("Type a message"));
    editor->setAutoResize(true);
    // Limits the automatic growth, so a long text typed here cannot push the rest of the panel
    // down without end.
    editor->setMaximumAutoHeight(60);
    editor->setFixedWidth(130);
    return row(this, {elided, editable, search, editor});
}
