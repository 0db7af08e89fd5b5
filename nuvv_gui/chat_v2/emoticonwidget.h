#pragma once

#include "emoticonv2.h"

#include <QHash>
#include <QPointer>
#include <QWidget>

class EmoticonController;
class EmoticonView;
class LazyEmoticonModel;
class QButtonGroup;
class QModelIndex;
class QMovie;

// The emoticon picker: a bar of category tabs over a grid of the chosen category, loaded as the
// user scrolls. A click reports the emoticon's key; what to do with it is the caller's business.
// Made afresh at each opening, so the category lists (the recent one too) are current.
class EmoticonWidget : public QWidget
{
    Q_OBJECT

public:
    EmoticonWidget(EmoticonController* controller, QWidget* parent);

    EmoticonView* view() const { return m_view; }
    QButtonGroup* categoryButtons() const { return m_buttons; }
    LazyEmoticonModel* model(EmoticonV2::Category category) const;
    QMovie* movie() const { return m_movie; }

signals:
    void emoticonSelected(QString id);

private slots:
    void clicked(const QModelIndex& index);

private:
    QWidget* createCategoryBar();
    void showCategory(int category);
    void scrolled(int value);

    QPointer<EmoticonController> m_controller;
    QHash<int, LazyEmoticonModel*> m_models;
    EmoticonView* m_view;
    QButtonGroup* m_buttons;
    QMovie* m_movie;
    bool m_switching = false;
};
