/*
 * Resolves button faces and bar colours for the two looks. FacePath maps a look, an image list and
 * an id to an SVG in the Qt resources. FaceIcon renders that SVG at the screen's pixel ratio into
 * an icon that also carries a greyed disabled pixmap. ChromeFor returns one of two fixed colour
 * sets, and PaintBar fills bar backgrounds from the chosen set.
 */
#include "Slatix/widgets/look.h"

#include <QFile>
#include <QGuiApplication>
#include <QImage>
#include <QLinearGradient>
#include <QPainter>
#include <QSvgRenderer>

namespace slatix {

QString FacePath(Look look, ImageList list, int id)
{
    QString folder;
    const bool colour = look == Look::TrueColour;
    // The main tool bar and the drawing tools have a separate folder for each look. Every other
    // list uses its enum number as the folder, with a std subfolder under it for the standard
    // look; CommonTools id 5 in the standard look gives :/bitmaps/209/std/5.svg.
    switch (list) {
        case ImageList::MainToolBar:
            folder = colour ? QStringLiteral("241") : QStringLiteral("128");
            break;
        case ImageList::DrawingTools:
            folder = colour ? QStringLiteral("293") : QStringLiteral("201");
            break;
        default: {
            const QString n = QString::number(int(list));
            folder = colour ? n : n + QStringLiteral("/std");
            break;
        }
    }
    const QString path = QStringLiteral(":/bitmaps/%1/%2.svg").arg(folder).arg(id);
    // The existence check lets callers treat an empty path as "no face for this id".
    return QFile::exists(path) ? path : QString();
}

namespace {

QPixmap Render(const QString& path, int edge, qreal ratio)
{
    QSvgRenderer renderer(path);
    // The image is sized in device pixels: a 20-pixel edge at ratio 1.5 renders 30x30, and setting
    // the ratio afterwards makes it lay out as 20x20 logical pixels.
    const int px = qRound(edge * ratio);
    QImage image(px, px, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    QPainter painter(&image);
    painter.setRenderHint(QPainter::Antialiasing);
    renderer.render(&painter, QRectF(0, 0, px, px));
    painter.end();
    QPixmap pm = QPixmap::fromImage(image);
    pm.setDevicePixelRatio(ratio);
    return pm;
}

// Grey and faded, as a disabled face is drawn.
QPixmap Disabled(const QPixmap& normal)
{
    // Converting to non-premultiplied ARGB32 lets the colour be rewritten without regard to alpha.
    QImage image = normal.toImage().convertToFormat(QImage::Format_ARGB32);
    for (int y = 0; y < image.height(); ++y) {
        auto* row = reinterpret_cast<QRgb*>(image.scanLine(y));
        for (int x = 0; x < image.width(); ++x) {
            const int grey = qGray(row[x]);
            // Grey 0..255 is squeezed into 150..230, and alpha is scaled to 140/255 of the
            // original: opaque black becomes grey 150 at alpha 140, and opaque white becomes grey
            // 230.
            const int lifted = 150 + grey * 80 / 255;
            row[x] = qRgba(lifted, lifted, lifted, qAlpha(row[x]) * 140 / 255);
        }
    }
    QPixmap pm = QPixmap::fromImage(image);
    pm.setDevicePixelRatio(normal.devicePixelRatio());
    return pm;
}

}  // namespace

QIcon FaceIcon(Look look, ImageList list, int id, int edge)
{
    const QString path = FacePath(look, list, id);
    if (path.isEmpty()) return {};
    // Without a QApplication the ratio falls back to 1.
    const qreal ratio = qApp ? qApp->devicePixelRatio() : 1.0;
    const QPixmap normal = Render(path, edge, ratio);
    QIcon icon;
    icon.addPixmap(normal, QIcon::Normal);
    // Active reuses the normal pixmap, so hover does not change the face itself.
    icon.addPixmap(normal, QIcon::Active);
    icon.addPixmap(Disabled(normal), QIcon::Disabled);
    return icon;
}

const Chrome& ChromeFor(Look look)
{
    // Both sets are built on the first call. Their values fill the Chrome fields in declaration
    // order, so a new field must go into both lists at the same position.
    static const Chrome colour{
        QColor(0xFB, 0xFC, 0xFE), QColor(0xE6, 0xEC, 0xF5), QColor(0xC3, 0xCD, 0xDC), QColor(0xDD, 0xEA, 0xFD),
        QColor(0x8F, 0xB6, 0xF2), QColor(0xC6, 0xDB, 0xFB), QColor(0xCF, 0xE1, 0xFC), QColor(0x4A, 0x8B, 0xF0),
        QColor(0x1F, 0x2D, 0x3D), QColor(0x9A, 0xA4, 0xB2), QColor(0x2F, 0x7C, 0xF6), QColor(0xFF, 0xFF, 0xFF),
        QColor(0xD9, 0xE1, 0xEC), QColor(0x4A, 0x56, 0x68), QColor(0x13, 0x46, 0x6F),
    };
    static const Chrome standard{
        QColor(0xF3, 0xF3, 0xF3), QColor(0xEA, 0xEA, 0xEA), QColor(0xBE, 0xBE, 0xBE), QColor(0xE2, 0xE2, 0xE2),
        QColor(0xA8, 0xA8, 0xA8), QColor(0xCC, 0xCC, 0xCC), QColor(0xD6, 0xD6, 0xD6), QColor(0x80, 0x80, 0x80),
        QColor(0x20, 0x20, 0x20), QColor(0xA0, 0xA0, 0xA0), QColor(0x50, 0x50, 0x50), QColor(0xFF, 0xFF, 0xFF),
        QColor(0xDD, 0xDD, 0xDD), QColor(0x50, 0x50, 0x50), QColor(0x13, 0x46, 0x6F),
    };
    return look == Look::TrueColour ? colour : standard;
}

void PaintBar(QPainter& p, const QRect& r, Look look, bool vertical)
{
    const Chrome& c = ChromeFor(look);
    // The gradient runs left to right on a vertical bar and top to bottom on a horizontal one.
    QLinearGradient g(r.topLeft(), vertical ? r.topRight() : r.bottomLeft());
    g.setColorAt(0, c.barTop);
    g.setColorAt(1, c.barBottom);
    p.fillRect(r, g);
    p.setPen(c.barLine);
    if (vertical) {
        p.drawLine(r.topRight(), r.bottomRight());
    } else {
        p.drawLine(r.bottomLeft(), r.bottomRight());
    }
}

}  // namespace slatix
