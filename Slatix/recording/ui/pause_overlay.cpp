/*
 * Builds the pause overlay, a black dialog holding one large green label and sized to its text.
 * Its owner positions it with CentreOver against a view rectangle. Because of WA_DeleteOnClose,
 * closing the overlay also deletes it.
 */
#include "Slatix/recording/ui/pause_overlay.h"

#include <QVBoxLayout>

namespace slatix {

CControlRecDlg::CControlRecDlg() : CTranslucentDialog(nullptr)
{
    setObjectName(QStringLiteral("CControlRecDlg"));
    setAttribute(Qt::WA_DeleteOnClose);
    setAttribute(Qt::WA_ShowWithoutActivating, false);
    auto* layout = new QVBoxLayout(this);
    m_pText = new QLabel(QStringLiteral("录制暂停"), this);
    m_pText->setObjectName(QString::number(kTextId));
    QFont font(QStringLiteral("楷体"));
    font.setFamilies({QStringLiteral("楷体"), QStringLiteral("Noto Serif CJK SC"), QStringLiteral("Noto Sans CJK SC")});
    font.setPointSize(45);
    m_pText->setFont(font);
    m_pText->setStyleSheet(QStringLiteral("color: rgb(0, 255, 0);"));
    layout->addWidget(m_pText);
    setStyleSheet(QStringLiteral("QDialog { background: black; }"));
    adjustSize();
}

void CControlRecDlg::CentreOver(const QRect& view)
{
    // Resizes first so that width() and height() below match the current text and font.
    adjustSize();
    const QPoint centre = view.center();
    // Example: a view centred at (500, 400) with a 200×100 dialog puts its top-left corner at
    // (380, 320).
    move(centre.x() - width() / 2 - 20, centre.y() - height() / 2 - 30);
}

}  // namespace slatix
