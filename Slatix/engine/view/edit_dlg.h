#pragma once
// The one-line text dialog (dialog 142): Enter commits the typed text at the
// dialog's top-left corner; Enter and Escape then empty the field and the dialog
// stays up. The view creates it hidden.

#include <QDialog>
#include <QPoint>
#include <functional>
#include <string>

class QLineEdit;

namespace slatix {

class CEditDlg : public QDialog
{
    Q_OBJECT
public:
    static constexpr int kDialogId = 142;
    static constexpr int kEditId = 1045;
    // Called with the text and the dialog's top-left corner in global coordinates.
    using CommitFn = std::function<void(const std::u16string& text, QPoint globalTopLeft)>;

    CEditDlg(QWidget* parent, CommitFn commit);
    QLineEdit* Edit() const { return m_pEdit; }

protected:
    void keyPressEvent(QKeyEvent* event) override;

private:
    void onEnter();

    QLineEdit* m_pEdit;  // Qt child
    CommitFn m_commit;
};

}  // namespace slatix
