#pragma once

#include <QStandardItemModel>

class QJsonObject;

// The GIF picker's rows: one animated GIF of the public GIF service each. A paging model
// asks its owner for the next page when a view wants more rows; a complete one does not.
class GiphyStickersModel : public QStandardItemModel
{
    Q_OBJECT

public:
    enum Roles {
        IdRole = Qt::UserRole + 1,
        HeightRole,
        WidthRole,
        PreviewUrlRole,
        OriginalUrlRole,
        OriginalSizeRole,
        StickerHashRole,
    };

    explicit GiphyStickersModel(QObject* parent = nullptr);
    ~GiphyStickersModel() override;

    void fetchMore(const QModelIndex& parent) override;
    bool canFetchMore(const QModelIndex& parent) const override;

    int pagingMode() const { return m_pagingMode; }
    // 1 pages; any other mode marks the list complete. A new mode empties the model.
    void setPagingMode(int mode);

    // A new, non-editable row for a sticker object; whoever adds it to the model hands it over.
    QStandardItem* createItem(const QJsonObject& sticker) const;

signals:
    void requestFetchStickers();

private:
    int m_pagingMode = 1;
};
