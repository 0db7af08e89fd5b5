#pragma once

#include "emoticonv2.h"

#include <QPointer>
#include <QStandardItemModel>
#include <QStringList>

class EmoticonController;

// The emoticons of one category for the picker's grid. Its keys are taken once; rows are built
// 70 at a time as the view needs them, since each row becomes a live widget. The rows built so far
// are the fetched count.
class LazyEmoticonModel : public QStandardItemModel
{
    Q_OBJECT

public:
    enum Role {
        KeyRole = Qt::UserRole + 1,
        ImagePathRole,
        AnimatedImagePathRole,
        CategoryRole,
    };

    static constexpr int batchSize = 70;

    LazyEmoticonModel(EmoticonController* controller, EmoticonV2::Category category, QObject* parent);

    EmoticonV2::Category category() const { return m_category; }
    // Throws the rows away; the next visit loads the category again from its start.
    void reset();

    bool canFetchMore(const QModelIndex& parent) const override;
    void fetchMore(const QModelIndex& parent) override;

private:
    QPointer<EmoticonController> m_controller;
    QStringList m_keys;
    EmoticonV2::Category m_category;
};
