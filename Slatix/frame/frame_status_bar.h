#pragma once
// The frame's status bar: five panes of 270, 90, 60, 100 (stretching) and 115
// pixels, at least 24 pixels high; pane 2 shows the zoom.

#include <QLabel>
#include <QWidget>
#include <array>

namespace slatix {

class CFrameStatusBar : public QWidget
{
public:
    static constexpr int kMinHeight = 24;
    explicit CFrameStatusBar(QWidget* parent);
    void SetPaneText(int pane, const QString& text);
    QString PaneText(int pane) const;
    QSize sizeHint() const override { return {800, kMinHeight}; }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    std::array<QLabel*, 5> m_panes{};
};

}  // namespace slatix
