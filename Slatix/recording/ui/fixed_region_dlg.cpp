/*
 * A dialog for the fixed recording size: two line edits show the size held in the shared
 * RecordingContext settings, four radio buttons write a reference size straight into those
 * settings, and "选择" hands the drawing to the region selector with this dialog's message window as
 * target. When that window receives kMsgFixedRegionReady it shows the size of the context's region
 * in the edits. Only accept validates the typed values and stores them, so a rejected dialog still
 * keeps any reference size a radio button wrote.
 */
#include "Slatix/recording/ui/fixed_region_dlg.h"

#include <QDialogButtonBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QPushButton>

#include "Slatix/contract/contract.h"
#include "Slatix/recording/ui/recording_context.h"
#include "Slatix/recording/ui/region_selector.h"
#include "platform/win/prompter.h"

namespace slatix {

namespace {
// One reference size: the object-name id of its radio button, its label, and the width and height
// it selects.
struct Reference
{
    int id;
    const char16_t* text;
    int width;
    int height;
};
constexpr Reference kReferences[] = {{227, u"640×480", 640, 480},
                                     {228, u"800×600", 800, 600},
                                     {229, u"960*540", 960, 540},
                                     {230, u"1280*720", 1280, 720}};
}  // namespace

CFixedRegion::CFixedRegion(RecordingContext& context, CRegionSelector* selector, QWidget* parent)
    : QDialog(parent), m_ctx(context), m_pSelector(selector)
{
    setObjectName(QStringLiteral("CFixedRegion"));
    setWindowTitle(QStringLiteral("固定区域"));
    // The dialog owns this native message window, and its handle is what the selector is given.
    // The RECT is read as inclusive on both edges, so left 0 and right 639 gives a width of 640.
    m_pWindow = std::make_unique<MessageWindow>(this, [this](UINT msg, WPARAM, LPARAM) -> LRESULT {
        if (msg == kMsgFixedRegionReady) {
            const RECT r = m_ctx.region;
            showSize(r.right - r.left + 1, r.bottom - r.top + 1);
        }
        return 0;
    });
    auto* grid = new QGridLayout(this);
    grid->addWidget(new QLabel(QStringLiteral("宽度"), this), 0, 0);
    m_pWidth = new QLineEdit(this);
    // Object names are control ids written as strings, so the edits, the button and the label can
    // be found by id.
    m_pWidth->setObjectName(QStringLiteral("1731"));
    grid->addWidget(m_pWidth, 0, 1);
    grid->addWidget(new QLabel(QStringLiteral("高度"), this), 1, 0);
    m_pHeight = new QLineEdit(this);
    m_pHeight->setObjectName(QStringLiteral("1732"));
    grid->addWidget(m_pHeight, 1, 1);
    auto* select = new QPushButton(QStringLiteral("选择"), this);
    select->setObjectName(QStringLiteral("1734"));
    select->setAutoDefault(false);
    grid->addWidget(select, 0, 2);
    m_pMessage = new QLabel(this);
    m_pMessage->setObjectName(QStringLiteral("1735"));
    grid->addWidget(m_pMessage, 2, 0, 1, 3);
    auto* group = new QGroupBox(QStringLiteral("参考选择"), this);
    auto* column = new QVBoxLayout(group);
    const int width = m_ctx.settings.fixedWidth;
    const int height = m_ctx.settings.fixedHeight;
    for (const Reference& ref : kReferences) {
        auto* radio = new QRadioButton(QString::fromUtf16(ref.text), group);
        radio->setObjectName(QString::number(ref.id));
        // A button starts checked only when the stored size matches its entry exactly; any other
        // size leaves all four unchecked.
        radio->setChecked(width == ref.width && height == ref.height);
        // ref is captured by value, so each button keeps its own size; a click writes the settings
        // at once, before OK is pressed.
        connect(radio, &QRadioButton::clicked, this, [this, ref] {
            m_ctx.settings.fixedWidth = ref.width;
            m_ctx.settings.fixedHeight = ref.height;
            showSize(ref.width, ref.height);
        });
        column->addWidget(radio);
    }
    grid->addWidget(group, 3, 0, 1, 3);
    auto* buttons = new QDialogButtonBox(this);
    buttons->addButton(QStringLiteral("确定"), QDialogButtonBox::AcceptRole)->setObjectName(QStringLiteral("IDOK"));
    buttons->addButton(QStringLiteral("取消"), QDialogButtonBox::RejectRole)->setObjectName(QStringLiteral("IDCANCEL"));
    connect(buttons, &QDialogButtonBox::accepted, this, &CFixedRegion::accept);
    connect(buttons, &QDialogButtonBox::rejected, this, &CFixedRegion::reject);
    grid->addWidget(buttons, 4, 0, 1, 3);
    connect(select, &QPushButton::clicked, this, [this] { onSelect(); });
    showSize(width, height);
}

CFixedRegion::~CFixedRegion() = default;

void CFixedRegion::showSize(int width, int height)
{
    m_pWidth->setText(QString::number(width));
    m_pHeight->setText(QString::number(height));
}

void CFixedRegion::onSelect()
{
    // Without a selector "选择" does nothing.
    if (!m_pSelector) return;
    m_pMessage->setText(QStringLiteral("Click and drag to define a rectangle"));
    // Region mode 1 is set before Begin; when opened from CParamSetDlg, that dialog sets the mode
    // back to 0 after this one closes.
    m_ctx.settings.screenRegion = 1;
    m_pSelector->Begin(1, 0, Handle());
    // The hint is cleared as soon as Begin returns.
    m_pMessage->clear();
}

void CFixedRegion::accept()
{
    // Text that is not a whole number reads as 0 and is refused as such.
    const int width = m_pWidth->text().trimmed().toInt();
    const int height = m_pHeight->text().trimmed().toInt();
    // refuse returns void so each check can return its call; after a refusal the dialog stays open
    // with the typed text.
    auto refuse = [this](const QString& text) {
        GetPrompter().MessageBox(this, text, QStringLiteral("Note"), MB_OK | MB_ICONWARNING);
    };
    // Checks run in order and only the first failing one is reported, e.g. width 0 with height
    // 9999 reports only the width.
    if (width <= 0) return refuse(QStringLiteral("宽度必须大于0"));
    if (width > kMaxWidth) return refuse(QStringLiteral("目前宽度定义不超过 (%1)").arg(kMaxWidth));
    if (height <= 0) return refuse(QStringLiteral("高度必须大于0"));
    if (height > kMaxHeight) return refuse(QStringLiteral("目前高度定义不超过 (%1)").arg(kMaxHeight));
    // The typed values reach the settings only here, after all four checks pass.
    m_ctx.settings.fixedWidth = width;
    m_ctx.settings.fixedHeight = height;
    QDialog::accept();
}

}  // namespace slatix
