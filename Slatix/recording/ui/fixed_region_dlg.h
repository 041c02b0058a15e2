#pragma once
// CFixedRegion, "固定区域": the width and height of the fixed recording
// region, typed, picked from four reference sizes, or drawn on the screen
// with "选择". Sizes up to 1366 × 768 inclusive are accepted.

#include <QDialog>
#include <QLabel>
#include <QLineEdit>
#include <QRadioButton>
#include <memory>

#include "platform/win/messages.h"

namespace slatix {

struct RecordingContext;
class CRegionSelector;

class CFixedRegion : public QDialog
{
    Q_OBJECT
public:
    static constexpr int kMaxWidth = 1366;
    static constexpr int kMaxHeight = 768;

    CFixedRegion(RecordingContext& context, CRegionSelector* selector, QWidget* parent);
    ~CFixedRegion() override;
    HWND Handle() const { return m_pWindow->Handle(); }

    void accept() override;

private:
    void showSize(int width, int height);
    void onSelect();

    RecordingContext& m_ctx;
    CRegionSelector* m_pSelector;
    std::unique_ptr<MessageWindow> m_pWindow;
    QLineEdit* m_pWidth;
    QLineEdit* m_pHeight;
    QLabel* m_pMessage;
};

}  // namespace slatix
