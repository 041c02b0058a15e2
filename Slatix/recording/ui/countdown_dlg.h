#pragma once
// CMyTransDlg, the countdown before a recording: about one second of waiting,
// then "请准备 00:00:0N" counting the last three seconds down; it closes with
// OK at zero. Esc cancels it. Shift+B and Shift+D step its opacity down and up.

#include <QLabel>
#include <QTimer>
#include <cstdint>

#include "Slatix/recording/ui/translucent_dialog.h"

namespace slatix {

class CMyTransDlg : public CTranslucentDialog
{
    Q_OBJECT
public:
    static constexpr int kTextId = 216;

    explicit CMyTransDlg(QWidget* parent = nullptr);
    // Centres itself over `over` (20 pixels left and 50 up of its centre) before it shows.
    void CentreOver(const QRect& over);
    bool Cancelled() const { return m_bCancelled; }
    QString Text() const { return m_pText->text(); }

    // Seconds the countdown lasts after its first second; tests shorten it.
    static void SetSecondsForTesting(int seconds);

protected:
    void showEvent(QShowEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;

private:
    void tick();

    QLabel* m_pText;
    QTimer m_timer;
    std::int64_t m_end = 0;
    bool m_bCancelled = false;
    bool m_bStarted = false;
};

}  // namespace slatix
