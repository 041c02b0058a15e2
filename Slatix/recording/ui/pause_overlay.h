#pragma once
// CControlRecDlg: "录制暂停" over the recording while it is paused. A
// top-level, top-most, translucent window; its owner places and destroys it.

#include <QLabel>

#include "Slatix/recording/ui/translucent_dialog.h"

namespace slatix {

class CControlRecDlg : public CTranslucentDialog
{
    Q_OBJECT
public:
    static constexpr int kTextId = 226;
    CControlRecDlg();
    QString Text() const { return m_pText->text(); }
    // Centred over the drawing view: 20 pixels left and 30 up of its exact centre.
    void CentreOver(const QRect& view);

private:
    QLabel* m_pText;
};

}  // namespace slatix
