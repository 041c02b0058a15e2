/*
 * Builds the one-line text dialog: a line edit in a layout with 4-pixel margins. Pressing Enter,
 * whether it arrives through the edit's returnPressed signal or through the dialog's own key
 * handler, passes non-empty text and the frame's top-left corner to the commit callback and then
 * clears the field.
 */
#include "Slatix/engine/view/edit_dlg.h"

#include <QKeyEvent>
#include <QLineEdit>
#include <QVBoxLayout>

namespace slatix {

CEditDlg::CEditDlg(QWidget* parent, CommitFn commit) : QDialog(parent), m_commit(std::move(commit))
{
    setObjectName(QString::number(kDialogId));
    m_pEdit = new QLineEdit(this);
    m_pEdit->setObjectName(QString::number(kEditId));
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(4, 4, 4, 4);
    layout->addWidget(m_pEdit);
    connect(m_pEdit, &QLineEdit::returnPressed, this, &CEditDlg::onEnter);
    hide();
}

void CEditDlg::onEnter()
{
    const QString text = m_pEdit->text();
    // Empty text and a missing callback are both skipped, but the field is still cleared.
    if (!text.isEmpty() && m_commit) m_commit(text.toStdU16String(), frameGeometry().topLeft());
    m_pEdit->clear();
}

void CEditDlg::keyPressEvent(QKeyEvent* event)
{
    // Return, Enter and Escape are accepted here and never reach QDialog's handler, which would
    // accept or reject the dialog and close it; so the dialog stays open.
    switch (event->key()) {
        case Qt::Key_Return:
        case Qt::Key_Enter:
            onEnter();
            event->accept();
            return;
        case Qt::Key_Escape:
            m_pEdit->clear();
            event->accept();
            return;
        default:
            QDialog::keyPressEvent(event);
    }
}

}  // namespace slatix
