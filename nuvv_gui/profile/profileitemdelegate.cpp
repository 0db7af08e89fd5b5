/*
 * Paints, measures and hit-tests the rich-text cells with a single QTextDocument that layOut()
 * reloads for the cell at hand. createEditor() opens one of two widgets: an ItemEditor on a row in
 * the editing state, or a read-only QTextEdit whose text can be selected and copied. Return in an
 * ItemEditor goes through commitData() and setModelData() to the model's commitRow(), and then
 * closes the editor. Mouse events reach editorEvent(), which turns them into link and context menu
 * signals and leaves the rest to the base class.
 */
#include "profileitemdelegate.h"

#include "abstractprofilemodel.h"
#include "itemeditor.h"
#include "talk/field.h"

#include "widgets/menu.h"
#include "widgets/widgetutils.h"

#include <QAbstractTextDocumentLayout>
#include <QApplication>
#include <QCursor>
#include <QKeyEvent>
#include <QMenu>
#include <QMouseEvent>
#include <QPainter>
#include <QPointer>
#include <QTextDocument>
#include <QTextEdit>

namespace {

// Takes the colours from the roles the parent itself uses, so a widget opened over a cell blends
// with the table behind it.
void takeParentColours(QWidget* editor, const QWidget* parent)
{
    WidgetUtils::setForegroundColor(editor, parent->palette().color(parent->foregroundRole()));
    WidgetUtils::setBackgroundColor(editor, parent->palette().color(parent->backgroundRole()));
}

} // namespace

ProfileItemDelegate::ProfileItemDelegate(QObject* parent)
    : QStyledItemDelegate(parent)
    , m_document(new QTextDocument(this))
{
    m_document->setUndoRedoEnabled(false);
    QTextOption option = m_document->defaultTextOption();
    // Prefers to break between words, but splits a long word or URL rather than let it run past
    // the cell.
    option.setWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
    option.setUseDesignMetrics(true);
    m_document->setDefaultTextOption(option);
}

// Const only because the document is reached through a pointer: each call replaces the content
// left by the previous cell, so read the result before laying out another.
void ProfileItemDelegate::layOut(const QModelIndex& index, qreal width) const
{
    m_document->setDefaultFont(index.data(Qt::FontRole).value<QFont>());
    m_document->setHtml(index.data(Qt::DisplayRole).toString());
    m_document->setTextWidth(width);
}

void ProfileItemDelegate::paint(QPainter* painter, const QStyleOptionViewItem& option,
                                const QModelIndex& index) const
{
    if (index.column() == 1 || index.data(Qt::DecorationRole).isValid()) {
        QStyleOptionViewItem plain(option);
        // Keeps the style from drawing a focus rectangle around the current cell.
        plain.state &= ~QStyle::State_HasFocus;
        QStyledItemDelegate::paint(painter, plain, index);
        return;
    }
    if (index.data(Qt::DisplayRole).toString().isEmpty())
        return;
    painter->save();
    layOut(index, option.rect.width());
    painter->translate(option.rect.topLeft());
    // The painter's origin is now the cell's corner, so the clip is shifted back by the same
    // offset: for a cell at (82, 40) it starts at (0, 0). It replaces the clip in force until
    // restore() brings that back.
    painter->setClipRect(option.rect.translated(-option.rect.topLeft()), Qt::ReplaceClip);
    QAbstractTextDocumentLayout::PaintContext context;
    context.palette = option.palette;
    // A position of -1 draws no text cursor.
    context.cursorPosition = -1;
    m_document->documentLayout()->draw(painter, context);
    painter->restore();
}

QSize ProfileItemDelegate::sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const
{
    QSizeF hint = QStyledItemDelegate::sizeHint(option, index);
    if (index.column() != 3)
        return hint.toSize();
    if (index.data(AbstractProfileModel::EditingRole).toBool()
        && index.data(AbstractProfileModel::EditorKindRole).toInt() == ItemEditor::Notes) {
        // Leaves room for several lines of notes: a base height of 17 becomes 51.
        hint.setHeight(hint.height() * 3);
        return hint.toSize();
    }
    // Only the text width is put back after measuring; the document keeps the measured cell's font
    // and content.
    const qreal previousWidth = m_document->textWidth();
    layOut(index, option.rect.width());
    hint.setHeight(m_document->size().toSize().height());
    m_document->setTextWidth(previousWidth);
    return hint.toSize();
}

QWidget* ProfileItemDelegate::createEditor(QWidget* parent, const QStyleOptionViewItem&,
                                           const QModelIndex& index) const
{
    // An add row gets no widget, which would cover the link that the row consists of.
    if (!(index.flags() & Qt::ItemIsEditable) || index.data(AbstractProfileModel::AddRowRole).toBool())
        return nullptr;
    if (!index.data(AbstractProfileModel::EditingRole).toBool())
        return createViewer(parent, index);
    const int kind = index.data(AbstractProfileModel::EditorKindRole).toInt();
    auto* editor = new ItemEditor(kind, parent);
    editor->setAutoFillBackground(true);
    takeParentColours(editor, parent);
    // This method is const but the delegate's signals are not, so emitting them needs the cast.
    auto* self = const_cast<ProfileItemDelegate*>(this);
    connect(editor, &ItemEditor::returnPressed, self, [self, editor] {
        // The commit has to come first: the view answers it by calling setModelData() with this
        // editor, and closeEditor() then makes the view release the editor.
        emit self->commitData(editor);
        emit self->closeEditor(editor, QAbstractItemDelegate::SubmitModelCache);
    });
    // sizeHint() gives a notes row in editing state three times the height, so the view has to ask
    // for it again.
    if (kind == ItemEditor::Notes)
        emit self->sizeHintChanged(index);
    return editor;
}

// Imitates the painted cell with the same font and colours and no frame or scroll bars, so opening
// it hardly changes the look. The text is filled in later by setEditorData().
QWidget* ProfileItemDelegate::createViewer(QWidget* parent, const QModelIndex& index) const
{
    auto* viewer = new QTextEdit(parent);
    viewer->setFrameShape(QFrame::NoFrame);
    viewer->setAttribute(Qt::WA_LayoutUsesWidgetRect);
    viewer->setAttribute(Qt::WA_MacShowFocusRect, false);
    viewer->setFont(index.data(Qt::FontRole).value<QFont>());
    viewer->setReadOnly(true);
    viewer->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    viewer->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    viewer->setContextMenuPolicy(Qt::CustomContextMenu);
    takeParentColours(viewer, parent);
    connect(viewer, &QTextEdit::customContextMenuRequested, viewer, [viewer] {
        QMenu* menu = viewer->createStandardContextMenu();
        Menu::applyCustomMenuStyle(menu);
        for (QAction* action : menu->actions()) {
            // Matched by object name because the visible text is translated. The entry adds little
            // here, as setEditorData() selects the whole text when it fills the viewer.
            if (action->objectName() == QLatin1String("select-all"))
                action->setVisible(false);
        }
        // The caller owns a standard context menu, and popup() returns while it is still open, so
        // the menu has to delete itself on closing.
        menu->setAttribute(Qt::WA_DeleteOnClose);
        menu->popup(QCursor::pos());
    });
    return viewer;
}

void ProfileItemDelegate::setEditorData(QWidget* editor, const QModelIndex& index) const
{
    // The base class writes the edit role into the editor's user property, which for a QTextEdit
    // is its HTML; the viewer branch below then replaces that with the display markup.
    QStyledItemDelegate::setEditorData(editor, index);
    if (auto* itemEditor = qobject_cast<ItemEditor*>(editor)) {
        if (!index.data(AbstractProfileModel::EditingRole).toBool())
            return;
        // The plain value: the display text is escaped for painting.
        itemEditor->setText(index.data(Qt::EditRole).toString());
        itemEditor->setFieldType(index.data(AbstractProfileModel::FieldTypeRole).toInt(),
                                 talk::Field::codeLabel(index.data(AbstractProfileModel::FieldCodeRole).toInt()));
    } else if (auto* viewer = qobject_cast<QTextEdit*>(editor)) {
        viewer->setHtml(index.data(Qt::DisplayRole).toString());
        viewer->selectAll();
    }
}

void ProfileItemDelegate::setModelData(QWidget* editor, QAbstractItemModel* model, const QModelIndex& index) const
{
    if (!index.data(AbstractProfileModel::EditingRole).toBool()) {
        QStyledItemDelegate::setModelData(editor, model, index);
        return;
    }
    // Text and field type belong to one entry, so they are handed over together in one commitRow()
    // call. With another kind of editor or model nothing is written.
    auto* itemEditor = qobject_cast<ItemEditor*>(editor);
    auto* profileModel = qobject_cast<AbstractProfileModel*>(model);
    if (itemEditor && profileModel)
        profileModel->commitRow(index, itemEditor->text(), itemEditor->fieldType());
}

bool ProfileItemDelegate::eventFilter(QObject* watched, QEvent* event)
{
    // The view installs the delegate as event filter on its editors, and the base class would
    // close an editor on Escape and drop the input. Consuming the key keeps the ItemEditor open
    // with its text.
    if (event->type() == QEvent::KeyPress && qobject_cast<ItemEditor*>(watched)
        && static_cast<QKeyEvent*>(event)->matches(QKeySequence::Cancel)) {
        event->accept();
        return true;
    }
    return QStyledItemDelegate::eventFilter(watched, event);
}

QString ProfileItemDelegate::anchorAt(const QPoint& pos, const QStyleOptionViewItem& option,
                                      const QModelIndex& index) const
{
    // Laid out as painted, font included: the shared document keeps whatever cell was last.
    layOut(index, option.rect.width());
    // The document's coordinates start at the cell's corner: the mouse at (90, 45) over a cell at
    // (82, 40) is looked up at (8, 5). Where there is no link the result is empty.
    return m_document->documentLayout()->anchorAt(pos - option.rect.topLeft());
}

bool ProfileItemDelegate::editorEvent(QEvent* event, QAbstractItemModel* model,
                                      const QStyleOptionViewItem& option, const QModelIndex& index)
{
    if (event->type() == QEvent::MouseMove) {
        const QString link = anchorAt(static_cast<QMouseEvent*>(event)->pos(), option, index);
        // Reports changes only, so moving along one link emits a single signal, and moving off it
        // within a cell emits an empty link.
        if (link != m_hoveredLink) {
            m_hoveredLink = link;
            m_hoveredIndex = index;
            emit linkHovered(m_hoveredIndex, link);
        }
    } else if (event->type() == QEvent::MouseButtonRelease) {
        auto* mouse = static_cast<QMouseEvent*>(event);
        if (mouse->button() == Qt::RightButton) {
            event->accept();
            emit contextMenuRequested(index, mouse->pos(), mouse->globalPos());
            return true;
        }
        if (mouse->button() == Qt::LeftButton) {
            const QString link = anchorAt(mouse->pos(), option, index);
            // A release beside a link falls through to the base class, while one on a link is
            // consumed here.
            if (!link.isEmpty()) {
                event->accept();
                emit linkClicked(index, link);
                return true;
            }
        }
    }
    return QStyledItemDelegate::editorEvent(event, model, option, index);
}
