#pragma once
// The recording bar's combo boxes for pen width, dash style and line ends:
// each item is drawn as a sample line, the item's data is the value it sets.

#include <QComboBox>

#include "Slatix/widgets/look.h"

namespace slatix {

class CFlatComboBox : public QComboBox
{
    Q_OBJECT
public:
    enum class Kind { Width, Dash, LineEnd };
    CFlatComboBox(Kind kind, Look look, QWidget* parent = nullptr);

    Kind SampleKind() const { return m_kind; }
    // Adds an item drawn as a sample of value.
    void AddSample(int value);
    int CurrentValue() const { return currentData().toInt(); }
    // Selects the item with that value without emitting a change; false when there is none.
    bool SelectValue(int value);

    // Draws the sample of a value into r (also used by the item delegate).
    static void PaintSample(QPainter& p, const QRect& r, Kind kind, int value, const QColor& ink);

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    Kind m_kind;
    Look m_look;
};

}  // namespace slatix
