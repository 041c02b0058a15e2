/*
 * A modal countdown dialog: the label starts at the configured seconds, showEvent fixes an end
 * time once, and a one-second QTimer calls tick, which redraws the remaining time and accepts the
 * dialog at zero. Esc rejects it and marks it cancelled, and Shift+B and Shift+D step the
 * inherited opacity. The seconds live in one function-local static that every instance reads, so
 * SetSecondsForTesting affects every dialog built or shown after the call.
 */
#include "Slatix/recording/ui/countdown_dlg.h"

#include <QKeyEvent>
#include <QVBoxLayout>

#include "Slatix/recording/ui/recording_clock.h"

namespace slatix {

namespace {
// A function-local static, so one value is shared by every dialog and set up on first use; it
// defaults to 3.
int& CountdownSeconds()
{
    static int seconds = 3;
    return seconds;
}

// The families are tried in the listed order, so the later ones stand in when 楷体 is not installed.
QFont KaiFont(int points)
{
    QFont font(QStringLiteral("楷体"));
    font.setFamilies({QStringLiteral("楷体"), QStringLiteral("Noto Serif CJK SC"), QStringLiteral("Noto Sans CJK SC")});
    font.setPointSize(points);
    return font;
}
}  // namespace

void CMyTransDlg::SetSecondsForTesting(int seconds) { CountdownSeconds() = seconds; }

CMyTransDlg::CMyTransDlg(QWidget* parent) : CTranslucentDialog(parent)
{
    setObjectName(QStringLiteral("CMyTransDlg"));
    setModal(true);
    auto* layout = new QVBoxLayout(this);
    m_pText = new QLabel(this);
    m_pText->setObjectName(QString::number(kTextId));
    m_pText->setFont(KaiFont(45));
    m_pText->setStyleSheet(QStringLiteral("color: rgb(0, 255, 0);"));
    m_pText->setAlignment(Qt::AlignCenter);
    // The seconds are padded to two digits, so 3 gives 请准备 00:00:03.
    m_pText->setText(QStringLiteral("请准备 00:00:%1").arg(CountdownSeconds(), 2, 10, QLatin1Char('0')));
    layout->addWidget(m_pText);
    setStyleSheet(QStringLiteral("QDialog { background: black; }"));
    adjustSize();
    m_timer.setInterval(1000);
    connect(&m_timer, &QTimer::timeout, this, [this] { tick(); });
}

void CMyTransDlg::CentreOver(const QRect& over)
{
    adjustSize();
    const QPoint centre = over.center();
    // The dialog's centre is placed 20 pixels left of and 50 pixels above the centre of `over`.
    move(centre.x() - width() / 2 - 20, centre.y() - height() / 2 - 50);
}

void CMyTransDlg::showEvent(QShowEvent* event)
{
    CTranslucentDialog::showEvent(event);
    // Only the first show starts the countdown; hiding and showing again keeps the same end time
    // and timer.
    if (m_bStarted) return;
    m_bStarted = true;
    // One second of waiting, without blocking, then the last seconds count down.
    m_end = RecordingNow() + 1 + CountdownSeconds();
    // With zero or negative seconds there is nothing to count, so tick runs once from the event
    // loop right after the show and accepts at once.
    if (CountdownSeconds() <= 0) {
        QTimer::singleShot(0, this, [this] { tick(); });
        return;
    }
    m_timer.start();
}

void CMyTransDlg::tick()
{
    const std::int64_t left = m_end - RecordingNow();
    // The clamp hides the extra first second: with 3 seconds left runs 3, 2, 1, 0 on the ticks,
    // and the text reads 03 (initial), 03, 02, 01, 00, then the dialog accepts.
    const std::int64_t shown = std::max<std::int64_t>(0, std::min<std::int64_t>(left, CountdownSeconds()));
    m_pText->setText(
        QString::asprintf("请准备 %02d:%02d:%02d", int(shown / 3600), int((shown / 60) % 60), int(shown % 60)));
    // The end is reached when left drops to zero or below; stopping the timer first keeps tick
    // from firing again after accept.
    if (left <= 0 || CountdownSeconds() <= 0) {
        m_timer.stop();
        accept();
    }
}

void CMyTransDlg::keyPressEvent(QKeyEvent* event)
{
    if (event->key() == Qt::Key_Escape) {
        m_bCancelled = true;
        m_timer.stop();
        reject();
        return;
    }
    // Only Shift+B and Shift+D are handled here; every other key goes to the base class below.
    if (event->modifiers() & Qt::ShiftModifier) {
        if (event->key() == Qt::Key_B) {
            SetOpacity(Opacity() - kStep);
            return;
        }
        if (event->key() == Qt::Key_D) {
            if (Opacity() >= 255) {
                // Fully opaque already: it slides in from the left instead.
                const QPoint target = pos();
                move(target.x() - width(), target.y());
                // The single shot is bound to this, so the move back is dropped if the dialog is
                // destroyed within the 50 ms.
                QTimer::singleShot(50, this, [this, target] { move(target); });
            } else {
                SetOpacity(Opacity() + kStep);
            }
            return;
        }
    }
    CTranslucentDialog::keyPressEvent(event);
}

}  // namespace slatix
