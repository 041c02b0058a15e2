#pragma once
// CParamSetDlg, "参数设置": the frame rate, the region mode (with the fixed
// region dialog behind "固定") and the file format of recordings. "确定"
// writes them to the settings file; the caller sends the new frame duration.

#include <QButtonGroup>
#include <QDialog>

namespace slatix {

struct RecordingContext;

class CParamSetDlg : public QDialog
{
    Q_OBJECT
public:
    // Ids of the format choice (the others are the dialog template's).
    static constexpr int kFormatWmv = 241;
    static constexpr int kFormatMp4 = 242;

    CParamSetDlg(RecordingContext& context, QWidget* parent);
    void accept() override;

private:
    void openFixedRegion();

    RecordingContext& m_ctx;
    int m_nFps = 0;
    int m_nFormat = 0;
};

}  // namespace slatix
