#pragma once
// An owner-drawn tool-bar button: a face (icon), an optional caption under it,
// and rounded hover, pressed and checked backgrounds in the colours of the
// look. A command id travels with it so bars can route clicks by number.

#include <QAbstractButton>

#include "Slatix/widgets/look.h"

namespace slatix {

class CImageButton : public QAbstractButton
{
    Q_OBJECT
public:
    CImageButton(int commandId, Look look, QWidget* parent = nullptr);

    int CommandId() const { return m_nCommandId; }
    void SetFace(const QIcon& face, int faceEdge);
    // Shown under the face; the button grows to fit when set.
    void SetCaption(const QString& caption);
    const QString& Caption() const { return m_caption; }
    void SetFixedButtonSize(QSize size);

    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;
    void enterEvent(QEnterEvent* event) override;
    void leaveEvent(QEvent* event) override;

private:
    int m_nCommandId;
    Look m_look;
    QIcon m_face;
    int m_nFaceEdge = 20;
    QString m_caption;
    QSize m_size;
    bool m_bHover = false;
};

// A thin vertical or horizontal rule between groups of buttons.
class CBarSeparator : public QWidget
{
public:
    CBarSeparator(Qt::Orientation orientation, Look look, QWidget* parent = nullptr);
    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    Qt::Orientation m_orientation;
    Look m_look;
};

}  // namespace slatix
