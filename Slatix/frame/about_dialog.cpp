/*
 * Builds the about box. A 48-pixel drawing-tool icon sits beside a bold title six points larger
 * than the default font, with the version label below the title, above a single OK button that
 * accepts the dialog. The version label is kept in a member so VersionText can read it back. It is
 * also named "240" so it can be found by that name.
 */
#include "Slatix/frame/about_dialog.h"

#include <QDialogButtonBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QVBoxLayout>

#include "Slatix/contract/contract.h"
#include "Slatix/widgets/look.h"

namespace slatix {

CAboutBox::CAboutBox(const QString& versionText, QWidget* parent) : QDialog(parent)
{
    setWindowTitle(QStringLiteral("关于\"Corvela\""));
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(24, 20, 24, 16);
    auto* top = new QHBoxLayout;
    auto* icon = new QLabel(this);
    icon->setPixmap(FaceIcon(Look::TrueColour, ImageList::DrawingTools, ID_PENCIL, 48).pixmap(48, 48));
    top->addWidget(icon, 0, Qt::AlignTop);
    auto* texts = new QVBoxLayout;
    auto* title = new QLabel(QStringLiteral("Corvela"), this);
    QFont big = title->font();
    big.setPointSize(big.pointSize() + 6);
    big.setBold(true);
    title->setFont(big);
    m_pVersion = new QLabel(versionText, this);
    m_pVersion->setObjectName(QStringLiteral("240"));
    texts->addWidget(title);
    texts->addWidget(m_pVersion);
    top->addLayout(texts, 1);
    layout->addLayout(top);
    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok, this);
    connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
    layout->addWidget(buttons);
}

QString CAboutBox::VersionText() const { return m_pVersion->text(); }

}  // namespace slatix
