/*
 * Combo boxes whose items and current value are drawn as sample lines instead of text. The integer
 * in each item's data is the value; PaintSample draws it as a pen width, a dash style or arrow
 * ends. The pop-up's SampleDelegate and the closed box's paintEvent share PaintSample. SelectValue
 * changes the selection with signals blocked, so setting the box from outside does not run change
 * handlers.
 */
#include "Slatix/widgets/line_combo.h"

#include <QAbstractItemView>
#include <QPainter>
#include <QPainterPath>
#include <QStylePainter>
#include <QStyledItemDelegate>

namespace slatix {
namespace {

class SampleDelegate : public QStyledItemDelegate
{
public:
    SampleDelegate(CFlatComboBox::Kind kind, QObject* parent) : QStyledItemDelegate(parent), m_kind(kind) {}
    void paint(QPainter* p, const QStyleOptionViewItem& option, const QModelIndex& index) const override
    {
        p->save();
        const bool selected = option.state & QStyle::State_Selected;
        p->fillRect(option.rect, selected ? option.palette.highlight() : option.palette.base());
        // The value is read from Qt::UserRole, where addItem stores the userData that AddSample
        // passes.
        CFlatComboBox::PaintSample(*p, option.rect.adjusted(8, 0, -8, 0), m_kind, index.data(Qt::UserRole).toInt(),
                                   selected ? option.palette.highlightedText().color() : QColor(0x22, 0x32, 0x4a));
        p->restore();
    }
    // Every pop-up row is a fixed 80x22, whatever its sample.
    QSize sizeHint(const QStyleOptionViewItem&, const QModelIndex&) const override { return {80, 22}; }

private:
    CFlatComboBox::Kind m_kind;
};

// Values 1 to 4 give dash, dot, dash-dot and dash-dot-dot; 0 and any other value give a solid
// line.
Qt::PenStyle DashStyle(int value)
{
    switch (value) {
        case 1:
            return Qt::DashLine;
        case 2:
            return Qt::DotLine;
        case 3:
            return Qt::DashDotLine;
        case 4:
            return Qt::DashDotDotLine;
        default:
            return Qt::SolidLine;
    }
}

// Fills a triangle 7 pixels long and 8 high with its point at tip; dir +1 points it right and -1
// points it left.
void Arrow(QPainter& p, QPointF tip, qreal dir, const QColor& ink)
{
    QPainterPath head;
    head.moveTo(tip);
    head.lineTo(tip.x() - dir * 7, tip.y() - 4);
    head.lineTo(tip.x() - dir * 7, tip.y() + 4);
    head.closeSubpath();
    p.fillPath(head, ink);
}

}  // namespace

CFlatComboBox::CFlatComboBox(Kind kind, Look look, QWidget* parent) : QComboBox(parent), m_kind(kind), m_look(look)
{
    setItemDelegate(new SampleDelegate(kind, this));
    setFocusPolicy(Qt::NoFocus);
    setMinimumWidth(kind == Kind::Width ? 70 : 84);
    setFixedHeight(26);
}

// The item text stays empty; the value lives only in the item data and is seen only through the
// drawn sample.
void CFlatComboBox::AddSample(int value) { addItem(QString(), value); }

bool CFlatComboBox::SelectValue(int value)
{
    // findData returns the first item with that value, so later duplicates can't be selected this
    // way.
    const int index = findData(value);
    if (index < 0) return false;
    // Signals, currentIndexChanged among them, stay blocked until the end of the scope.
    const QSignalBlocker block(this);
    setCurrentIndex(index);
    return true;
}

void CFlatComboBox::PaintSample(QPainter& p, const QRect& r, Kind kind, int value, const QColor& ink)
{
    p.setRenderHint(QPainter::Antialiasing);
    // The half-pixel offset puts thin lines on pixel centres.
    const qreal y = r.center().y() + 0.5;
    switch (kind) {
        case Kind::Width: {
            // The value is the pen width in pixels. The line stops 22 pixels short of the right
            // edge to leave room for the number in the 20-pixel box after it; a value of 3 draws a
            // 3-pixel line followed by "3".
            p.setPen(QPen(ink, value, Qt::SolidLine, Qt::FlatCap));
            p.drawLine(QPointF(r.left(), y), QPointF(r.right() - 22, y));
            p.setPen(ink);
            QFont f = p.font();
            f.setPixelSize(11);
            p.setFont(f);
            p.drawText(QRect(r.right() - 20, r.top(), 20, r.height()), Qt::AlignRight | Qt::AlignVCenter,
                       QString::number(value));
            break;
        }
        case Kind::Dash:
            p.setPen(QPen(ink, 2, DashStyle(value), Qt::FlatCap));
            p.drawLine(QPointF(r.left(), y), QPointF(r.right(), y));
            break;
        case Kind::LineEnd: {
            // Bit 1 adds a left arrow and bit 2 a right one, so 0 is plain, 1 left, 2 right and 3
            // both. Under an arrow the shaft is pulled in 6 pixels, so the round cap stays behind
            // the point.
            const qreal left = r.left() + ((value & 1) ? 6 : 2);
            const qreal right = r.right() - ((value & 2) ? 6 : 2);
            p.setPen(QPen(ink, 2, Qt::SolidLine, Qt::RoundCap));
            p.drawLine(QPointF(left, y), QPointF(right, y));
            if (value & 1) Arrow(p, QPointF(r.left(), y), -1, ink);
            if (value & 2) Arrow(p, QPointF(r.right(), y), 1, ink);
            break;
        }
    }
}

void CFlatComboBox::paintEvent(QPaintEvent*)
{
    QStylePainter p(this);
    QStyleOptionComboBox option;
    initStyleOption(&option);
    // With the text cleared the style draws only the frame and the drop arrow; the sample then
    // goes into the edit-field rectangle.
    option.currentText.clear();
    p.drawComplexControl(QStyle::CC_ComboBox, option);
    const QRect field = style()->subControlRect(QStyle::CC_ComboBox, &option, QStyle::SC_ComboBoxEditField, this);
    // With no current item, as in an empty box (index -1), only the bare frame shows.
    if (currentIndex() >= 0) {
        PaintSample(p, field.adjusted(4, 0, -4, 0), m_kind, CurrentValue(),
                    isEnabled() ? ChromeFor(m_look).text : ChromeFor(m_look).disabledText);
    }
}

}  // namespace slatix
