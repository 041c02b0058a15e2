#pragma once
// The two looks of the whiteboard's bars, chosen by the control's `ui` setting:
// the true-colour look (on) with coloured faces on light gradient bars, and the
// standard look (off) with grey faces on flat bars. Button faces are our own
// SVG drawings in the Qt resources, named after the image-list resources
// (":/bitmaps/<list>/<id>.svg"; see Slatix/frame/icons/make_icons.py).

#include <QColor>
#include <QIcon>
#include <QPixmap>

class QPainter;
class QRect;

namespace slatix {

enum class Look { Standard, TrueColour };

// Image lists by the resource number of their standard look.
enum class ImageList : int {
    MainToolBar = 128,   // true colour: 241 (hot 243, disabled 242 are drawn from it)
    DrawingTools = 201,  // true colour: 293 (hot 295, disabled 294)
    CommonTools = 209,
    RecordingBar = 104,
    WebBar = 105,
    ButtonBar = 356,
    DocumentTabBar = 357,
};

// The resource path of a face; empty when none is drawn for it.
QString FacePath(Look look, ImageList list, int id);
// The face as an icon with normal and disabled pixmaps at the given edge length
// (device pixels follow the screen's ratio). A null icon when there is no face.
QIcon FaceIcon(Look look, ImageList list, int id, int edge);

struct Chrome
{
    QColor barTop, barBottom, barLine;  // bar background gradient and its dividing line
    QColor hover, hoverLine;            // a button under the pointer
    QColor pressed, checked, checkedLine;
    QColor text, disabledText, accent;
    QColor tabActive, tabInactive, tabText, tabActiveText;
};
const Chrome& ChromeFor(Look look);

// Fills r as a bar of the look: a vertical gradient and a hairline at the bottom
// (or the right edge for a vertical bar).
void PaintBar(QPainter& p, const QRect& r, Look look, bool vertical = false);

}  // namespace slatix
