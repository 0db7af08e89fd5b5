#pragma once

#include "chat_v2/stickersview.h"

#include <QUrl>

class GiphyStickersManager;

// One tab of the GIF picker: two columns of 200-pixel previews, each a persistent GiphyItemWidget.
// A click reports the GIF's original URL.
class GiphyView : public StickersView
{
    Q_OBJECT

public:
    static constexpr int cellWidth = 200;
    static constexpr int cellSpacing = 2;

    GiphyView(GiphyStickersManager* manager, QWidget* parent);

    // A null model is ignored: the view keeps the one it shows.
    void setModel(QAbstractItemModel* model) override;

signals:
    void giphySelected(QUrl originalUrl);
};
