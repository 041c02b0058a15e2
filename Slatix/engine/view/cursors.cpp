#include "Slatix/engine/view/cursors.h"

#include <QPainter>
#include <QPixmap>
#include <map>

namespace slatix {

namespace {
// Small drawn cursors for the tools that have no close standard shape.
QCursor drawnCursor(int resourceId)
{
    QPixmap pm(32, 32);
    pm.fill(Qt::transparent);
    QPainter p(&pm);
    p.setRenderHint(QPainter::Antialiasing);
    QPen outline(Qt::white, 3);
    QPen ink(Qt::black, 1.5);
    int hotX = 0;
    int hotY = 0;
    switch (resourceId) {
        case 227:  // pencil
        case 224:  // watercolour brush
            for (const QPen& pen : {outline, ink}) {
                p.setPen(pen);
                p.drawLine(QPointF(2, 29), QPointF(24, 7));
                p.drawLine(QPointF(24, 7), QPointF(28, 11));
                p.drawLine(QPointF(28, 11), QPointF(6, 31));
            }
            hotX = 2;
            hotY = 29;
            break;
        case 225:  // free eraser
        case 226:  // area eraser
            p.setPen(ink);
            p.setBrush(resourceId == 225 ? QColor(255, 200, 200) : QColor(200, 220, 255));
            p.drawRect(QRectF(6, 10, 18, 12));
            hotX = 15;
            hotY = 16;
            break;
        case 229:  // eyedropper
            for (const QPen& pen : {outline, ink}) {
                p.setPen(pen);
                p.drawLine(QPointF(2, 29), QPointF(20, 11));
                p.drawEllipse(QPointF(24, 7), 4, 4);
            }
            hotX = 2;
            hotY = 29;
            break;
        case 310:  // fill
            p.setPen(ink);
            p.setBrush(QColor(80, 140, 230));
            p.drawPolygon(QPolygonF({QPointF(6, 14), QPointF(16, 4), QPointF(26, 14), QPointF(16, 24)}));
            hotX = 6;
            hotY = 24;
            break;
        default:
            break;
    }
    return QCursor(pm, hotX, hotY);
}
}  // namespace

QCursor CursorForResource(int resourceId)
{
    static const std::map<int, Qt::CursorShape> shapes = {
        {240, Qt::ArrowCursor},   {230, Qt::CrossCursor},     {222, Qt::IBeamCursor},     {312, Qt::PointingHandCursor},
        {131, Qt::SizeAllCursor}, {133, Qt::SizeFDiagCursor}, {132, Qt::SizeBDiagCursor}, {135, Qt::SizeVerCursor},
        {134, Qt::SizeHorCursor}, {1025, Qt::CrossCursor},    {1026, Qt::SplitHCursor},   {1027, Qt::SplitVCursor},
    };
    if (auto it = shapes.find(resourceId); it != shapes.end()) return QCursor(it->second);
    switch (resourceId) {
        case 227:
        case 224:
        case 225:
        case 226:
        case 229:
        case 310:
            return drawnCursor(resourceId);
        default:
            return QCursor(Qt::ArrowCursor);
    }
}

}  // namespace slatix
