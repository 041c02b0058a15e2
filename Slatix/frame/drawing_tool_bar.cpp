/*
 * Builds the vertical drawing tool bar. It holds a two-column grid of exclusive, checkable drawing
 * tools, a colour button split into halves, a grid of common tool buttons, and one button per
 * picture drawer named in the bar settings file. Button clicks become WM_COMMAND messages sent to
 * the frame handle. A drawer button opens a popup list, and the picture chosen there leaves as
 * pictureChosen. Every button is kept by id in m_buttons for Button, while the button group holds
 * the pressed drawing tool for SetPressed and PressedTool.
 */
#include "Slatix/frame/drawing_tool_bar.h"

#include <QDir>
#include <QGridLayout>
#include <QListWidget>
#include <QPainter>
#include <QVBoxLayout>

#include "Slatix/frame/frame_ids.h"
#include "platform/settings/settings.h"

namespace slatix {

namespace {
// Buttons are 34 pixels square with 22-pixel faces.
constexpr int kToolButton = 34;
constexpr int kToolFace = 22;

struct Tool
{
    int id;
    const char16_t* tip;
};
// Entry i goes to row i/2, column i%2, so the fifteen tools fill eight rows, with the last one
// alone.
constexpr Tool kTools[] = {
    {ID_PICK, u"拾取图形"},
    {ID_ROTATE, u"旋转"},
    {ID_ERASE_FREE, u"任意擦除"},
    {ID_ERASE_AREA, u"擦除选定区域"},
    {ID_PENCIL, u"铅笔"},
    {ID_WATERCOLOR, u"水彩笔"},
    {ID_LINE, u"直线"},
    {ID_TRIANGLE, u"三角形"},
    {ID_QUADRILATERAL, u"四边形"},
    {ID_CIRCLE, u"圆形"},
    {ID_ELLIPSE, u"椭圆"},
    {ID_POLYGON, u"多边形"},
    {ID_FILL, u"填充"},
    {ID_EYEDROPPER, u"吸管"},
    {ID_TEXT, u"文字"},
};
// Common tools are plain buttons: not checkable and not in the group.
constexpr Tool kCommonTools[] = {
    {ID_SPOTLIGHT, u"聚光灯"}, {ID_PLAYBACK, u"回放"}, {ID_DRAGALL, u"拖动屏幕"}, {ID_POINTER, u"教棒"}};

// The drawer list (dialog 101): the pictures of one drawer as large thumbnails.
class DrawerList : public QListWidget
{
public:
    // A popup closes on any click outside it. The size fits up to four 70-pixel columns plus 12
    // pixels of padding: 6 pictures give 4 columns and 2 rows, so 292 by 152. An empty drawer
    // still gets one cell, 82 by 82.
    DrawerList(const PictureDrawer& drawer, QWidget* parent) : QListWidget(parent)
    {
        setWindowFlags(Qt::Popup);
        setViewMode(QListView::IconMode);
        setIconSize(QSize(56, 56));
        setGridSize(QSize(70, 70));
        setMovement(QListView::Static);
        setResizeMode(QListView::Adjust);
        setSelectionMode(QAbstractItemView::SingleSelection);
        setWindowTitle(drawer.name);
        for (const QString& path : drawer.pictures) {
            auto* item = new QListWidgetItem(QIcon(path), QString(), this);
            // The path rides in UserRole so the click handler can read it back.
            item->setData(Qt::UserRole, path);
            item->setToolTip(QFileInfo(path).completeBaseName());
        }
        const int columns = std::min<int>(4, std::max<int>(1, int(drawer.pictures.size())));
        const int rows = (int(drawer.pictures.size()) + columns - 1) / columns;
        setFixedSize(columns * 70 + 12, std::max(1, rows) * 70 + 12);
    }
};

}  // namespace

// Returns image files matching those extensions as absolute paths, sorted by name without regard
// to case. A missing folder gives an empty list.
QStringList DrawerPictures(const QString& folder)
{
    const QStringList filters{QStringLiteral("*.png"), QStringLiteral("*.jpg"), QStringLiteral("*.jpeg"),
                              QStringLiteral("*.bmp"), QStringLiteral("*.gif"), QStringLiteral("*.svg")};
    QStringList out;
    for (const QFileInfo& info : QDir(folder).entryInfoList(filters, QDir::Files, QDir::Name | QDir::IgnoreCase)) {
        out << info.absoluteFilePath();
    }
    return out;
}

CDialogToolBar::CDialogToolBar(Look look, HWND frame, const QString& barFolder, const QString& barIni, QWidget* parent)
    : QWidget(parent), m_look(look), m_hFrame(frame), m_pGroup(new QButtonGroup(this))
{
    m_pGroup->setExclusive(true);
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(5, 6, 6, 6);
    column->setSpacing(4);

    auto* tools = new QGridLayout;
    tools->setSpacing(2);
    int index = 0;
    for (const Tool& tool : kTools) {
        CImageButton* b = addButton(tool.id, ImageList::DrawingTools, QString::fromUtf16(tool.tip));
        b->setCheckable(true);
        m_pGroup->addButton(b, tool.id);
        tools->addWidget(b, index / 2, index % 2);
        ++index;
    }
    column->addLayout(tools);

    m_pColor = new CColorButton(look, this);
    m_pColor->setFixedSize(2 * kToolButton + 2, 40);
    m_pColor->setToolTip(QStringLiteral("颜色"));
    // The colour command is sent first and handled at once. The request is then posted so it runs
    // after that; wParam is 1 for the upper half and 0 for the lower.
    connect(m_pColor, &CColorButton::halfClicked, this, [this](bool upper) {
        if (m_hFrame != 0) {
            SendMessage(m_hFrame, WM_COMMAND, MakeCommand(ID_COLOR, BN_CLICKED), 0);
            // lParam 1: a click that asks for a colour (the engine's own kMsgChooseColor only repaints).
            PostMessage(m_hFrame, kMsgChooseColor, upper ? 1 : 0, 1);
        }
    });
    column->addWidget(m_pColor);
    column->addWidget(new CBarSeparator(Qt::Horizontal, look, this));

    auto* common = new QGridLayout;
    common->setSpacing(2);
    index = 0;
    for (const Tool& tool : kCommonTools) {
        common->addWidget(addButton(tool.id, ImageList::CommonTools, QString::fromUtf16(tool.tip)), index / 2,
                          index % 2);
        ++index;
    }
    column->addLayout(common);

    // Drawer ids count up from ID_DRAWER_FIRST in the order the bar names are read.
    int id = ID_DRAWER_FIRST;
    for (const QString& name : ReadBarNames(barIni)) {
        PictureDrawer drawer{id++, name, DrawerPictures(QDir(barFolder).filePath(name))};
        m_drawers.push_back(drawer);
    }
    if (!m_drawers.empty()) {
        column->addWidget(new CBarSeparator(Qt::Horizontal, look, this));
        auto* drawers = new QGridLayout;
        drawers->setSpacing(2);
        index = 0;
        for (const PictureDrawer& drawer : m_drawers) {
            auto* b = new CImageButton(drawer.commandId, look, this);
            // The first picture is the button's face. A drawer with no pictures gets an empty face
            // and a disabled button.
            const QIcon face = drawer.pictures.isEmpty() ? QIcon() : QIcon(drawer.pictures.front());
            b->SetFace(face, kToolFace);
            b->SetFixedButtonSize(QSize(kToolButton, kToolButton));
            b->setToolTip(drawer.name);
            b->setEnabled(!drawer.pictures.isEmpty());
            const std::size_t which = std::size_t(index);
            // The lambda captures the drawer's index and looks the drawer up in m_drawers at click
            // time.
            connect(b, &QAbstractButton::clicked, this, [this, which, b] { openDrawer(m_drawers[which], b); });
            m_buttons[drawer.commandId] = b;
            drawers->addWidget(b, index / 2, index % 2);
            ++index;
        }
        column->addLayout(drawers);
    }
    column->addStretch(1);
    // The pencil starts pressed.
    SetPressed(ID_PENCIL);
}

CImageButton* CDialogToolBar::addButton(int id, ImageList list, const QString& tip)
{
    auto* b = new CImageButton(id, m_look, this);
    b->SetFace(FaceIcon(m_look, list, id, kToolFace), kToolFace);
    b->SetFixedButtonSize(QSize(kToolButton, kToolButton));
    b->setToolTip(tip);
    // A click sends the id to the frame as a BN_CLICKED command; nothing is sent while there is no
    // frame handle.
    connect(b, &QAbstractButton::clicked, this, [this, id] {
        if (m_hFrame != 0) SendMessage(m_hFrame, WM_COMMAND, MakeCommand(id, BN_CLICKED), 0);
    });
    m_buttons[id] = b;
    return b;
}

void CDialogToolBar::openDrawer(const PictureDrawer& drawer, QWidget* anchor)
{
    // Each click builds a new list.
    auto* list = new DrawerList(drawer, this);
    // Delete-on-close frees the list whether it closes through a pick or through a click outside
    // the popup.
    list->setAttribute(Qt::WA_DeleteOnClose);
    connect(list, &QListWidget::itemClicked, this, [this, list](QListWidgetItem* item) {
        // The path is copied out before close, because the item belongs to the list that close
        // schedules for deletion.
        const QString path = item->data(Qt::UserRole).toString();
        list->close();
        emit pictureChosen(path);
    });
    // Opens 4 pixels past the anchor's right edge, level with its top.
    list->move(anchor->mapToGlobal(QPoint(anchor->width() + 4, 0)));
    list->show();
}

CImageButton* CDialogToolBar::Button(int id) const
{
    const auto it = m_buttons.find(id);
    return it == m_buttons.end() ? nullptr : it->second;
}

void CDialogToolBar::SetPressed(int toolId)
{
    if (QAbstractButton* b = m_pGroup->button(toolId)) {
        b->setChecked(true);
        return;
    }
    // No tool of the group (a stamp): none is shown pressed.
    m_pGroup->setExclusive(false);
    if (QAbstractButton* checked = m_pGroup->checkedButton()) checked->setChecked(false);
    m_pGroup->setExclusive(true);
}

int CDialogToolBar::PressedTool() const { return m_pGroup->checkedId(); }

// The width is two buttons, the 2-pixel spacing between them and the 5 plus 6 pixels of side
// margins.
QSize CDialogToolBar::sizeHint() const { return QSize(2 * kToolButton + 2 + 11, QWidget::sizeHint().height()); }

void CDialogToolBar::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    // The whole bar background is drawn by PaintBar in the bar's look.
    PaintBar(p, rect(), m_look, true);
}

}  // namespace slatix
