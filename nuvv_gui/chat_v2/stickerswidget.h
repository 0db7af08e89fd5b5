#pragma once

#include "sticker.h"

#include <QHash>
#include <QPointer>
#include <QWidget>

class QButtonGroup;
class QModelIndex;
class QMovie;
class QStandardItemModel;
class StickersController;
class StickersView;

// The sticker picker: the controller's categories as rows of ten tabs over a grid of the chosen
// category's stickers. A click reports the sticker; after it the Recent tab is rebuilt, so the
// sticker just sent shows there. Made afresh at each opening.
class StickersWidget : public QWidget
{
    Q_OBJECT

public:
    static constexpr int tabsPerRow = 10;

    StickersWidget(StickersController* controller, QWidget* parent);

    StickersView* view() const { return m_view; }
    QButtonGroup* categoryButtons() const { return m_buttons; }
    // Null for a category the controller does not list.
    QStandardItemModel* model(int category) const { return m_models.value(category); }

signals:
    void stickerSelected(Sticker sticker);

private slots:
    void clicked(const QModelIndex& index);

private:
    QWidget* createCategoryBar();
    void showCategory(int id);
    void fill(QStandardItemModel* model, int category) const;

    QPointer<StickersController> m_controller;
    QHash<int, QStandardItemModel*> m_models;
    QHash<int, int> m_tabCategories;
    QButtonGroup* m_buttons;
    QMovie* m_movie;
    StickersView* m_view;
};
