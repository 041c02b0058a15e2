/*
 * Builds the recording settings dialog from three rows of exclusive radio buttons over
 * RecordingContext. Frame-rate and format clicks go to members that are copied into the settings
 * only on OK, which then writes the settings file; region-mode clicks write the context at once,
 * and choosing 固定 (value 0) opens the fixed region dialog modally. A cancel therefore still keeps
 * a region mode or fixed size chosen in the meantime.
 */
#include "Slatix/recording/ui/param_set_dlg.h"

#include <QDialogButtonBox>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QRadioButton>
#include <QVBoxLayout>
#include <span>

#include "Slatix/recording/ui/fixed_region_dlg.h"
#include "Slatix/recording/ui/recording_context.h"

namespace slatix {

namespace {
// One radio button: its object-name id, its label, and the settings value it stands for.
struct Choice
{
    int id;
    const char16_t* text;
    int value;
};
// Ids and stored values do not follow the display order; the 30 fps button has id 228 and value 3.
constexpr Choice kFps[] = {{227, u"5 fps", 0}, {229, u"15fps", 1}, {230, u"25fps", 2}, {228, u"30 fps", 3}};
constexpr Choice kRegion[] = {{232, u"选取", 1}, {233, u"固定", 0}, {234, u"全屏", 2}};
constexpr Choice kFormat[] = {{CParamSetDlg::kFormatWmv, u".wmv (WMV)", 0},
                              {CParamSetDlg::kFormatMp4, u".mp4 (H.264)", 1}};

// A labelled row of radio buttons that exclude each other, one per choice.
template <typename OnClick>
QGroupBox* Row(const QString& title, const QString& label, std::span<const Choice> choices, int current,
               QWidget* parent, OnClick onClick)
{
    auto* group = new QGroupBox(title, parent);
    auto* row = new QHBoxLayout(group);
    row->addWidget(new QLabel(label, group));
    // A QButtonGroup per row keeps exactly one button of that row checked once any is clicked.
    auto* exclusive = new QButtonGroup(group);
    for (const Choice& c : choices) {
        auto* radio = new QRadioButton(QString::fromUtf16(c.text), group);
        radio->setObjectName(QString::number(c.id));
        // A stored value not in the list leaves the whole row unchecked.
        radio->setChecked(c.value == current);
        exclusive->addButton(radio);
        // Each button captures its own value; parent is the connection's context, so the
        // connection ends with the dialog.
        QObject::connect(radio, &QRadioButton::clicked, parent, [onClick, value = c.value] { onClick(value); });
        row->addWidget(radio);
    }
    return group;
}
}  // namespace

CParamSetDlg::CParamSetDlg(RecordingContext& context, QWidget* parent)
    : QDialog(parent), m_ctx(context), m_nFps(context.settings.fps), m_nFormat(context.settings.format)
{
    setObjectName(QStringLiteral("CParamSetDlg"));
    setWindowTitle(QStringLiteral("参数设置"));
    auto* column = new QVBoxLayout(this);

    column->addWidget(Row(QStringLiteral("视频参数"), QStringLiteral("帧数(fps)"), kFps, m_nFps, this,
                          [this](int value) { m_nFps = value; }));
    column->addWidget(Row(QStringLiteral("录屏区域"), QStringLiteral("区域范围"), kRegion, m_ctx.settings.screenRegion,
                          this, [this](int value) {
                              m_ctx.settings.screenRegion = value;
                              // The fixed region dialog opens on each click of 固定, even when it
                              // was already chosen.
                              if (value == 0) openFixedRegion();
                          }));
    column->addWidget(Row(QStringLiteral("文件格式"), QStringLiteral("格式"), kFormat, m_nFormat, this,
                          [this](int value) { m_nFormat = value; }));

    auto* buttons = new QDialogButtonBox(this);
    buttons->addButton(QStringLiteral("确定"), QDialogButtonBox::AcceptRole)->setObjectName(QStringLiteral("IDOK"));
    buttons->addButton(QStringLiteral("取消"), QDialogButtonBox::RejectRole)->setObjectName(QStringLiteral("IDCANCEL"));
    connect(buttons, &QDialogButtonBox::accepted, this, &CParamSetDlg::accept);
    connect(buttons, &QDialogButtonBox::rejected, this, &CParamSetDlg::reject);
    column->addWidget(buttons);
}

void CParamSetDlg::openFixedRegion()
{
    // The context's selector may be null, and CFixedRegion then ignores "选择".
    CFixedRegion dialog(m_ctx, m_ctx.selector, this);
    dialog.exec();
    // Whatever the dialog did (its "选择" draws in mode 1), the mode is fixed again.
    m_ctx.settings.screenRegion = 0;
}

void CParamSetDlg::accept()
{
    m_ctx.settings.fps = m_nFps;
    m_ctx.settings.format = m_nFormat;
    // The settings file is written before the dialog closes, with the region mode and any fixed
    // size already set by the clicks.
    WriteRecordingSettings(m_ctx.settingsFile, m_ctx.settings);
    QDialog::accept();
}

}  // namespace slatix
