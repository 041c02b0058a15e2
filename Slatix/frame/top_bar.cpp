/*
 * Builds the two-row top bar out of command bars. Each command bar keeps a map from command id to
 * button and forwards every click, and every combo choice, to the frame window as a WM_COMMAND.
 * CComplexToolBar stacks CXBar (its captioned buttons, then the embedded CSubBar) above a row made
 * of CWebBar and CBtnBar. It finds a button by id by asking those bars in turn. CXBar also owns a
 * message window whose recording-state message switches the two full-screen buttons on or off.
 */
#include "Slatix/frame/top_bar.h"

#include <QHBoxLayout>
#include <QLineEdit>
#include <QPainter>
#include <QVBoxLayout>

#include "Slatix/frame/frame_ids.h"
#include "Slatix/web/address_history.h"

namespace slatix {

namespace {
// Captioned buttons get a fixed 65 × 53 size with a 28-pixel face. Face-only ones get a 32 × 32
// square, holding 20-pixel faces on the recording bar and 18-pixel faces on the web and button
// bars.
constexpr int kMainButtonWidth = 65;
constexpr int kMainButtonHeight = 53;
constexpr int kMainFace = 28;
constexpr int kSmallFace = 20;
constexpr int kSmallButton = 32;

QWidget* Separator(Look look, QWidget* parent) { return new CBarSeparator(Qt::Vertical, look, parent); }
}  // namespace

CCommandBar::CCommandBar(Look look, HWND frame, QWidget* parent) : QWidget(parent), m_look(look), m_hFrame(frame) {}

CImageButton* CCommandBar::Button(int id) const
{
    // Returns null for an id that no button on this bar carries; CComplexToolBar::Button relies on
    // that to move on to the next bar.
    const auto it = m_buttons.find(id);
    return it == m_buttons.end() ? nullptr : it->second;
}

CImageButton* CCommandBar::AddButton(int id, ImageList list, int faceEdge, const QString& tip, const QString& caption)
{
    // The face is looked up by the command id itself; a bar whose images are numbered differently
    // replaces it afterwards, as CWebBar does. Only a caption selects the large size, so a tip
    // alone still gives a small square button.
    auto* button = new CImageButton(id, m_look, this);
    button->SetFace(FaceIcon(m_look, list, id, faceEdge), faceEdge);
    if (!tip.isEmpty()) button->setToolTip(tip);
    if (!caption.isEmpty()) {
        button->SetCaption(caption);
        button->SetFixedButtonSize(QSize(kMainButtonWidth, kMainButtonHeight));
    } else {
        button->SetFixedButtonSize(QSize(kSmallButton, kSmallButton));
    }
    // The lambda captures the id by value and has this bar as its context object, so calling
    // disconnect(this) on the button later removes this routing.
    connect(button, &QAbstractButton::clicked, this, [this, id] { SendCommand(id, BN_CLICKED); });
    // A second button with an id already in use takes over the map entry, while the earlier button
    // stays in the layout and keeps sending its command.
    m_buttons[id] = button;
    return button;
}

void CCommandBar::SendCommand(int id, int notify) const
{
    // A null frame handle makes every button inert. Otherwise SendMessage waits until the frame
    // has handled the command, with id and notification code combined by MakeCommand into wParam
    // and no control handle in lParam.
    if (m_hFrame != 0) SendMessage(m_hFrame, WM_COMMAND, MakeCommand(id, notify), 0);
}

// Draws nothing of its own, so the background comes from the enclosing widget that paints the bar.
void CCommandBar::paintEvent(QPaintEvent*) {}

CSubBar::CSubBar(Look look, HWND frame, QWidget* parent) : CCommandBar(look, frame, parent)
{
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(6, 0, 0, 0);
    row->setSpacing(4);

    m_pColor = new CColorButton(look, this);
    m_pColor->setFixedSize(34, 34);
    m_pColor->setToolTip(QStringLiteral("颜色"));
    // The whole swatch is one button here; it opens the colour dialog for the pen.
    connect(m_pColor, &CColorButton::halfClicked, this, [this](bool) { SendCommand(ID_REC_COLOR, BN_CLICKED); });
    row->addWidget(m_pColor);
    row->addWidget(AddButton(ID_REC_FONT, ImageList::RecordingBar, kSmallFace, QStringLiteral("字体")));

    auto addCombo = [&](int id, CFlatComboBox::Kind kind, std::initializer_list<int> values) {
        auto* combo = new CFlatComboBox(kind, look, this);
        for (int v : values) combo->AddSample(v);
        // The frame hears of a combo only through activated, which Qt emits for user choices and
        // not for index changes made in code.
        connect(combo, &QComboBox::activated, this, [this, id] { SendCommand(id, CBN_SELCHANGE); });
        row->addWidget(combo);
        return combo;
    };
    // Each addCombo call appends its combo to the row as it goes, so the three land in this order
    // between the font button and the first separator.
    m_pWidth = addCombo(ID_REC_WIDTH, CFlatComboBox::Kind::Width, {1, 2, 3, 4, 6, 8, 10, 12, 16});
    m_pDash = addCombo(ID_REC_DASH, CFlatComboBox::Kind::Dash, {0, 1, 2, 3, 4});
    m_pLineEnd = addCombo(ID_REC_LINEEND, CFlatComboBox::Kind::LineEnd, {0, 1, 2, 3});
    m_pWidth->SelectValue(2);
    m_pDash->SelectValue(0);
    m_pLineEnd->SelectValue(0);

    row->addWidget(Separator(look, this));
    row->addWidget(AddButton(ID_REC_HAND, ImageList::RecordingBar, kSmallFace, QStringLiteral("手形")));
    row->addWidget(AddButton(ID_ZOOM_IN, ImageList::RecordingBar, kSmallFace, QStringLiteral("放大")));
    row->addWidget(AddButton(ID_ZOOM_OUT, ImageList::RecordingBar, kSmallFace, QStringLiteral("缩小")));
    row->addWidget(Separator(look, this));

    // The recording front end enables these once the capture control exists.
    CImageButton* record = AddButton(ID_REC_RECORD, ImageList::RecordingBar, kSmallFace, QStringLiteral("录制"));
    record->setEnabled(false);
    row->addWidget(record);
    CImageButton* pause = AddButton(ID_REC_PAUSE, ImageList::RecordingBar, kSmallFace, QStringLiteral("暂停录制"));
    pause->hide();
    row->addWidget(pause);
    // The clock starts at zero and disabled; the family list falls back to the Noto CJK faces
    // where 楷体 is not available.
    m_pTime = new QLabel(QStringLiteral("0:00:00"), this);
    QFont clock(QStringLiteral("楷体"));
    clock.setFamilies(
        {QStringLiteral("楷体"), QStringLiteral("Noto Serif CJK SC"), QStringLiteral("Noto Sans CJK SC")});
    clock.setPointSize(12);
    m_pTime->setFont(clock);
    m_pTime->setEnabled(false);
    m_pTime->setMinimumWidth(64);
    m_pTime->setAlignment(Qt::AlignCenter);
    row->addWidget(m_pTime);
    CImageButton* settings =
        AddButton(ID_REC_SETTINGS, ImageList::RecordingBar, kSmallFace, QStringLiteral("参数设置"));
    settings->setEnabled(false);
    row->addWidget(settings);
    // The stretch absorbs whatever width the controls leave, keeping them packed to the left of
    // the bar.
    row->addStretch(1);
    // The record buttons belong to the bar itself, not to the frame's routing.
    for (int own : {ID_REC_RECORD, ID_REC_PAUSE, ID_REC_SETTINGS}) Button(own)->disconnect(this);
}

void CSubBar::SetZoomButtons(bool canZoomIn, bool canZoomOut)
{
    // Both zoom buttons are added by the constructor, so these lookups find a button.
    Button(ID_ZOOM_IN)->setEnabled(canZoomIn);
    Button(ID_ZOOM_OUT)->setEnabled(canZoomOut);
}

CXBar::CXBar(Look look, HWND frame, QWidget* parent) : CCommandBar(look, frame, parent)
{
    // Only kMsgRecordingState is acted on, with any nonzero wParam counting as on. Every message,
    // handled or not, gets 0 back.
    m_pWindow = std::make_unique<MessageWindow>(this, [this](UINT msg, WPARAM w, LPARAM) -> LRESULT {
        if (msg == kMsgRecordingState) OnRecordingState(w != 0);
        return 0;
    });
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(4, 2, 0, 2);
    row->setSpacing(1);
    struct Item
    {
        int id;
        const char16_t* caption;
        bool shown;
        bool enabled;
    };
    // An id of 0 marks a separator. Every other entry's text serves as both caption and tooltip,
    // and its shown and enabled flags are applied as they stand.
    const Item items[] = {
        {ID_NEWPAGE, u"新建", true, true},
        {ID_OPEN_DOCUMENT, u"打开文档", true, true},
        {ID_PPT_RECORD, u"PPT录制", true, true},
        {0, nullptr, true, true},
        {ID_CAMERA, u"摄像", true, true},
        {ID_REGION_RECORD, u"区域录制", true, true},
        {ID_INSERT_PICTURE, u"插入图片", true, true},
        {ID_SCREEN_CAPTURE, u"屏幕捕捉", true, true},
        {ID_CLEARSCREEN, u"清屏", true, true},
        {ID_PREVIEW, u"预览", true, true},
        {ID_FULLSCREEN, u"全屏", true, true},
        {ID_FULLSCREEN_ALL, u"所有人全屏", true, true},
        // Shown for everyone, enabled for the teacher (SetRole).
        {ID_SYNCHRONISE, u"同步", true, false},
        {0, nullptr, true, true},
    };
    for (const Item& item : items) {
        if (item.id == 0) {
            row->addWidget(Separator(look, this));
            continue;
        }
        const QString caption = QString::fromUtf16(item.caption);
        CImageButton* button = AddButton(item.id, ImageList::MainToolBar, kMainFace, caption, caption);
        button->setEnabled(item.enabled);
        button->setVisible(item.shown);
        // Only the two full-screen buttons hold a checked state.
        if (item.id == ID_FULLSCREEN || item.id == ID_FULLSCREEN_ALL) button->setCheckable(true);
        row->addWidget(button);
    }
    // The recording bar gets the same frame handle, so its tools report to the frame like the main
    // buttons. Its width is capped at kRecordingPlace, and stretch factor 1 lets it take the
    // remaining row width up to that cap.
    m_pSubBar = new CSubBar(look, frame, this);
    m_pSubBar->setMaximumWidth(kRecordingPlace);
    row->addWidget(m_pSubBar, 1);
}

CXBar::~CXBar() = default;

// This is the handle of the message window that receives kMsgRecordingState, not of this widget.
HWND CXBar::Handle() const { return m_pWindow->Handle(); }

void CXBar::OnRecordingState(bool enable)
{
    Button(ID_FULLSCREEN)->setEnabled(enable);
    Button(ID_FULLSCREEN_ALL)->setEnabled(enable);
}

CWebBar::CWebBar(Look look, HWND frame, QWidget* parent) : CCommandBar(look, frame, parent)
{
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(6, 0, 6, 0);
    row->setSpacing(2);
    // The faces keep the dialog's resource numbers; the command ids are the bar's own.
    struct Item
    {
        int id;
        int face;
        const char16_t* tip;
    };
    auto add = [&](const Item& item) {
        // AddButton first loads the face by command id; SetFace then replaces it with the face
        // numbered in the table, at the same 18 pixels.
        CImageButton* button = AddButton(item.id, ImageList::WebBar, 18, QString::fromUtf16(item.tip));
        button->SetFace(FaceIcon(look, ImageList::WebBar, item.face, 18), 18);
        row->addWidget(button);
    };
    for (const Item& item : {Item{ID_WEB_BACK, 1010, u"向后"}, Item{ID_WEB_FORWARD, 1011, u"向前"},
                             Item{ID_WEB_STOP, 1012, u"停止"}, Item{ID_WEB_REFRESH, 1013, u"刷新"}}) {
        add(item);
    }
    // The address box is a plain combo outside m_buttons and SendCommand, so this bar sends
    // nothing to the frame for its entries or for Enter.
    m_pAddress = new QComboBox(this);
    m_pAddress->setEditable(true);
    m_pAddress->setToolTip(QStringLiteral("URL网址"));
    m_pAddress->setMinimumWidth(360);
    m_pAddress->setFixedHeight(26);
    m_pAddress->lineEdit()->setPlaceholderText(QStringLiteral("http://"));
    // Stretch 1 gives the address box all the spare width, which puts the go and annotate buttons
    // at the right end after it.
    row->addWidget(m_pAddress, 1);
    add({ID_WEB_GO, 1009, u"转到"});
    add({ID_WEB_ANNOTATE, 1014, u"网页批注"});
    // The history holds completed navigations only; Enter opens, it never adds.
    m_pAddress->setInsertPolicy(QComboBox::NoInsert);
    // Qt ignores insertions once the box holds kAddressHistoryLimit items.
    m_pAddress->setMaxCount(kAddressHistoryLimit);
    // The object name is the command id in decimal, so
    // findChild<QComboBox*>(QString::number(ID_WEB_ADDRESS)) reaches the box.
    m_pAddress->setObjectName(QString::number(ID_WEB_ADDRESS));
    // Back and forward follow the browser of the page shown.
    Button(ID_WEB_BACK)->setEnabled(false);
    Button(ID_WEB_FORWARD)->setEnabled(false);
}

CBtnBar::CBtnBar(Look look, HWND frame, QWidget* parent) : CCommandBar(look, frame, parent)
{
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(0, 0, 6, 0);
    row->setSpacing(2);
    row->addWidget(AddButton(ID_BAR_SAVE, ImageList::ButtonBar, 18, QStringLiteral("保存为白板文档")));
    row->addWidget(AddButton(ID_BAR_EXPORT_PDF, ImageList::ButtonBar, 18, QStringLiteral("导出为PDF")));
    row->addWidget(AddButton(ID_BAR_OPEN, ImageList::ButtonBar, 18, QStringLiteral("打开白板文档")));
    // Print gets an empty tip, so AddButton sets no tooltip for it.
    row->addWidget(AddButton(ID_BAR_PRINT, ImageList::ButtonBar, 18, {}));
    row->addWidget(Separator(look, this));
    row->addWidget(AddButton(ID_BAR_ABOUT, ImageList::ButtonBar, 18, QStringLiteral("关于\"Corvela\"")));
}

CComplexToolBar::CComplexToolBar(Look look, HWND frame, QWidget* parent) : QWidget(parent), m_look(look)
{
    auto* rows = new QVBoxLayout(this);
    rows->setContentsMargins(0, 0, 0, 1);
    rows->setSpacing(0);
    m_pXBar = new CXBar(look, frame, this);
    rows->addWidget(m_pXBar);
    auto* second = new QHBoxLayout;
    second->setContentsMargins(0, 2, 0, 3);
    m_pWebBar = new CWebBar(look, frame, this);
    m_pBtnBar = new CBtnBar(look, frame, this);
    second->addWidget(m_pWebBar, 1);
    second->addWidget(m_pBtnBar);
    rows->addLayout(second);
}

CImageButton* CComplexToolBar::Button(int id) const
{
    // The bars are asked in this order and the first hit wins, so an id present on two bars
    // resolves to the earlier one. The sub bar's own record, pause and settings buttons are found
    // here too.
    for (const CCommandBar* bar : std::initializer_list<const CCommandBar*>{m_pXBar, SubBar(), m_pBtnBar, m_pWebBar}) {
        if (CImageButton* b = bar->Button(id)) return b;
    }
    return nullptr;
}

QSize CComplexToolBar::sizeHint() const { return QWidget::sizeHint(); }

void CComplexToolBar::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    PaintBar(p, rect(), m_look);
    // A hairline between the two rows.
    p.setPen(ChromeFor(m_look).barLine);
    // QRect::bottom is the last row inside the main bar, so y is the first row below it. For a bar
    // at y 0 with height 60, bottom is 59 and the line runs at 60, from x 8 to 8 pixels short of
    // the right edge.
    const int y = m_pXBar->geometry().bottom() + 1;
    p.drawLine(8, y, width() - 9, y);
}

}  // namespace slatix
