/*
 * Turns a cursor resource number into a Qt cursor. Numbers in a fixed table map to standard Qt
 * shapes, six tool numbers get a cursor painted at run time, and any other number falls back to
 * the arrow.
 */
#include "Slatix/engine/view/cursors.h"

#include <QPainter>
#include <QPixmap>
#include <map>

#include "Slatix/contract/contract.h"

namespace slatix {

namespace {
// Small drawn cursors for the tools that have no close standard shape.
QCursor drawnCursor(int resourceId)
{
    // The cursor is painted on a transparent 32 × 32 pixmap, and each case sets the hot spot, the
    // pixel where the tool acts.
    QPixmap pm(32, 32);
    pm.fill(Qt::transparent);
    QPainter p(&pm);
    p.setRenderHint(QPainter::Antialiasing);
    QPen outline(Qt::white, 3);
    QPen ink(Qt::black, 1.5);
    int hotX = 0;
    int hotY = 0;
    switch (resourceId) {
        case kCursorPencil:
        case kCursorWatercolor:
            // Each stroke is drawn twice, a 3-pixel white pen under a 1.5-pixel black one, so it
            // shows on both dark and light boards.
            for (const QPen& pen : {outline, ink}) {
                p.setPen(pen);
                p.drawLine(QPointF(2, 29), QPointF(24, 7));
                p.drawLine(QPointF(24, 7), QPointF(28, 11));
                p.drawLine(QPointF(28, 11), QPointF(6, 31));
            }
            // The hot spot is the pencil's tip, where the first line starts.
            hotX = 2;
            hotY = 29;
            break;
        case kCursorEraseFree:
        case kCursorEraseArea:
            p.setPen(ink);
            // Both erasers share one block, and its fill colour tells free erasing from area
            // erasing.
            p.setBrush(resourceId == kCursorEraseFree ? QColor(255, 200, 200) : QColor(200, 220, 255));
            p.drawRect(QRectF(6, 10, 18, 12));
            // The hot spot is the block's centre: 6 + 18 / 2 = 15 and 10 + 12 / 2 = 16.
            hotX = 15;
            hotY = 16;
            break;
        case kCursorEyedropper:
            for (const QPen& pen : {outline, ink}) {
                p.setPen(pen);
                p.drawLine(QPointF(2, 29), QPointF(20, 11));
                p.drawEllipse(QPointF(24, 7), 4, 4);
            }
            hotX = 2;
            hotY = 29;
            break;
        case kCursorFill:
            p.setPen(ink);
            p.setBrush(QColor(80, 140, 230));
            p.drawPolygon(QPolygonF({QPointF(6, 14), QPointF(16, 4), QPointF(26, 14), QPointF(16, 24)}));
            hotX = 6;
            hotY = 24;
            break;
        // An unknown id gives an empty cursor with hot spot (0, 0), but CursorForResource passes
        // only the six drawn ids.
        default:
            break;
    }
    return QCursor(pm, hotX, hotY);
}
}  // namespace

QCursor CursorForResource(int resourceId)
{
    // The table is built on the first call; rotation shares the cross cursor with the shape tools.
    static const std::map<int, Qt::CursorShape> shapes = {
        {kCursorArrow, Qt::ArrowCursor},          {kCursorShape, Qt::CrossCursor},
        {kCursorText, Qt::IBeamCursor},           {kCursorPointer, Qt::PointingHandCursor},
        {kCursorMove, Qt::SizeAllCursor},         {kCursorSizeNwSe, Qt::SizeFDiagCursor},
        {kCursorSizeNeSw, Qt::SizeBDiagCursor},   {kCursorSizeNS, Qt::SizeVerCursor},
        {kCursorSizeWE, Qt::SizeHorCursor},       {kCursorRotate, Qt::CrossCursor},
        {kCursorSkewLeftRight, Qt::SplitHCursor}, {kCursorSkewTopBottom, Qt::SplitVCursor},
    };
    if (auto it = shapes.find(resourceId); it != shapes.end()) return QCursor(it->second);
    switch (resourceId) {
        case kCursorPencil:
        case kCursorWatercolor:
        case kCursorEraseFree:
        case kCursorEraseArea:
        case kCursorEyedropper:
        case kCursorFill:
            return drawnCursor(resourceId);
        default:
            return QCursor(Qt::ArrowCursor);
    }
}

}  // namespace slatix
