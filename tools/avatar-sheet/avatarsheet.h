#pragma once

#include <QImage>
#include <QList>
#include <QPixmap>
#include <QString>

// One sheet of the composer's pictures at the application's pixel ratio: titled
// sections of labelled rows, each row a line of pictures.
class AvatarSheet
{
public:
    // `pictureFile` is a photo for the picture kind.
    explicit AvatarSheet(const QString& pictureFile);

    QImage render() const;

private:
    struct Row
    {
        QString label;
        QList<QPixmap> pixmaps;
    };
    struct Section
    {
        QString title;
        QList<Row> rows;
    };

    void addPresenceBadges();
    void addPictures();
    void addCountBadges();
    void addTrayIcons();

    QString m_pictureFile;
    QList<Section> m_sections;
};
