/*
 * Provides a COM class for CLSID_Sketchpad, registered only when no class object for it can
 * already be obtained, and CGsp1, the client that drives whichever object is created. An object
 * keeps the file path and three display flags in a map keyed by DISPID. The file path is also
 * shown as a file name above a fixed notice in a Qt child window. CGsp1::Create makes the object
 * and its window together, and PutText, PutBool and Get then reach the properties by number only.
 * A path put before the window exists is applied when the window is created.
 */
#include "Slatix/documents/sketchpad.h"

#include <QFileInfo>
#include <QLabel>
#include <QPainter>
#include <QVBoxLayout>
#include <map>

#include "platform/com/query_interface.h"

namespace slatix {

namespace {

// Each object locks this module in its constructor and unlocks it in its destructor, and the class
// factory is given it as well.
ModuleLock g_standInModule;

// The stand-in object: IDispatch for the properties, IQtControl for its window.
class CSketchpadStandIn final : public IDispatch, public IQtControl
{
public:
    explicit CSketchpadStandIn(ModuleLock& module) : m_module(module) { m_module.Lock(); }

    HRESULT QueryInterface(const IID& iid, void** object) override
    {
        IDispatch* dispatch = this;
        return AnswerQueryInterface(
            iid, object,
            {{IID_IUnknown, dispatch}, {IID_IDispatch, dispatch}, {IID_IQtControl, static_cast<IQtControl*>(this)}});
    }
    std::uint32_t AddRef() override { return m_refs.Add(); }
    std::uint32_t Release() override
    {
        const std::uint32_t left = m_refs.Remove();
        if (left == 0) delete this;
        return left;
    }

    // The whiteboard reaches the properties by number only; no names are published.
    HRESULT GetIDsOfNames(std::span<const std::u16string>, std::span<DISPID> ids) override
    {
        for (DISPID& id : ids) id = DISPID_UNKNOWN;
        return DISP_E_UNKNOWNNAME;
    }

    HRESULT Invoke(DISPID id, std::uint16_t flags, std::span<Variant> args, Variant* result,
                   unsigned* argError) override
    {
        const bool text = id == kGspFilePath;
        if (!text && id != kGspDisplayA && id != kGspDisplayB && id != kGspDisplayC) return DISP_E_MEMBERNOTFOUND;
        if (flags & DISPATCH_PROPERTYPUT) {
            if (args.size() != 1) return DISP_E_BADPARAMCOUNT;
            Variant value = args[0];
            // The path is coerced to a string and each display flag to VT_BOOL. A value that
            // cannot be coerced names argument 0 as the bad one and changes nothing.
            if (FAILED(value.ChangeType(text ? VT_BSTR : VT_BOOL))) {
                if (argError) *argError = 0;
                return DISP_E_TYPEMISMATCH;
            }
            m_properties[id] = value;
            // A new path also updates the window at once if one exists.
            if (text && m_pWindow) m_pWindow->SetPath(QString::fromStdU16String(value.bstrVal()));
            return S_OK;
        }
        if (flags & DISPATCH_PROPERTYGET) {
            if (!args.empty()) return DISP_E_BADPARAMCOUNT;
            if (result) {
                const auto it = m_properties.find(id);
                *result = it != m_properties.end() ? it->second : (text ? Variant::Bstr({}) : Variant::Bool(false));
            }
            return S_OK;
        }
        return DISP_E_MEMBERNOTFOUND;
    }

    HRESULT CreateControlWindow(QWidget* parent, const QRect& rect, int controlId) override
    {
        // Only one window per object: a second call fails even after DestroyControlWindow.
        if (m_bCreated) return E_UNEXPECTED;
        m_bCreated = true;
        m_pWindow = new CSketchpadStandInWindow(parent);
        // The control id is kept as the window's object name in decimal text.
        m_pWindow->setObjectName(QString::number(controlId));
        m_pWindow->setGeometry(rect);
        if (const auto it = m_properties.find(kGspFilePath); it != m_properties.end()) {
            m_pWindow->SetPath(QString::fromStdU16String(it->second.bstrVal()));
        }
        m_pWindow->show();
        return S_OK;
    }
    QWidget* ControlWindow() override { return m_pWindow.data(); }
    HRESULT DestroyControlWindow() override
    {
        // QPointer is null if the parent already deleted the window, and deleting null does
        // nothing.
        delete m_pWindow.data();
        return S_OK;
    }
    // S_FALSE: no key is handled here.
    HRESULT TranslateAccelerator(const MSG&) override { return S_FALSE; }
    void Draw(QPainter& painter, const QRect& bounds) override
    {
        // Draw paints without the window: a white box with a centred label.
        painter.fillRect(bounds, Qt::white);
        painter.drawText(bounds, Qt::AlignCenter, QStringLiteral("Sketchpad"));
    }

private:
    ~CSketchpadStandIn()
    {
        // The window is destroyed before the module is unlocked.
        DestroyControlWindow();
        m_module.Unlock();
    }

    RefCount m_refs;
    ModuleLock& m_module;
    std::map<DISPID, Variant> m_properties;
    QPointer<CSketchpadStandInWindow> m_pWindow;  // a Qt child of the container's widget
    bool m_bCreated = false;
};

}  // namespace

HRESULT RegisterSketchpadStandIn()
{
    CoInitialize();
    ComPtr<IUnknown> existing;
    // Any class object already obtainable for the id wins. S_FALSE then means nothing was
    // registered.
    if (SUCCEEDED(CoGetClassObject(CLSID_Sketchpad, IID_IUnknown, existing.ReleaseAndGetAddressOf()))) {
        return S_FALSE;
    }
    auto* factory = new ClassFactory<CSketchpadStandIn>(g_standInModule);
    std::uint32_t cookie = 0;
    // The class object stays registered for the life of the process, as a
    // library that serves a class stays loaded.
    const HRESULT hr = CoRegisterClassObject(CLSID_Sketchpad, factory, &cookie);
    // The local reference is dropped whether or not registration succeeded, and hr goes back
    // unchanged.
    factory->Release();
    return hr;
}

QString CSketchpadStandInWindow::NoticeText()
{
    return QStringLiteral("本机没有安装几何画板文件的查看程序，无法显示此文件的内容。");
}

CSketchpadStandInWindow::CSketchpadStandInWindow(QWidget* parent) : QWidget(parent)
{
    auto* column = new QVBoxLayout(this);
    // The stretches of 2 above and 3 below place the two labels somewhat above the vertical
    // centre.
    column->addStretch(2);
    m_pName = new QLabel(this);
    m_pName->setAlignment(Qt::AlignCenter);
    QFont big = m_pName->font();
    big.setPixelSize(28);
    big.setBold(true);
    m_pName->setFont(big);
    // Plain text, so a file name is never read as rich text.
    m_pName->setTextFormat(Qt::PlainText);
    column->addWidget(m_pName);
    m_pNotice = new QLabel(NoticeText(), this);
    m_pNotice->setAlignment(Qt::AlignCenter);
    m_pNotice->setWordWrap(true);
    QFont normal = m_pNotice->font();
    normal.setPixelSize(16);
    m_pNotice->setFont(normal);
    column->addWidget(m_pNotice);
    column->addStretch(3);
}

// Shows only the last path part, so "/lessons/a.gsp" shows "a.gsp".
void CSketchpadStandInWindow::SetPath(const QString& path) { m_pName->setText(QFileInfo(path).fileName()); }

QString CSketchpadStandInWindow::FileNameShown() const { return m_pName->text(); }
QString CSketchpadStandInWindow::NoticeShown() const { return m_pNotice->text(); }

void CSketchpadStandInWindow::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    p.fillRect(rect(), QColor(0xF4, 0xF6, 0xFA));
    p.setPen(QColor(0xC3, 0xCD, 0xDC));
    // Shrinking by one pixel keeps the right and bottom border lines inside the widget.
    p.drawRect(rect().adjusted(0, 0, -1, -1));
}

CGsp1::~CGsp1() { Destroy(); }

HRESULT CGsp1::Create(QWidget* parent, const QRect& rect, int controlId)
{
    // Any earlier object is destroyed first, and members are set only after every step succeeds,
    // so a failure leaves CGsp1 empty.
    Destroy();
    ComPtr<IQtControl> control;
    HRESULT hr = CoCreateInstance(CLSID_Sketchpad, nullptr, IID_IQtControl, control.ReleaseAndGetAddressOf());
    if (FAILED(hr)) return hr;
    ComPtr<IDispatch> dispatch = control.As<IDispatch>(IID_IDispatch);
    // Requires IDispatch too before any window is made, because the properties go through it.
    if (!dispatch) return E_NOINTERFACE;
    hr = control->CreateControlWindow(parent, rect, controlId);
    if (FAILED(hr)) return hr;
    m_control = control;
    m_dispatch = DispatchDriver(dispatch);
    return S_OK;
}

void CGsp1::Destroy()
{
    // The window is destroyed through the object before the references to the object are dropped.
    if (m_control) m_control->DestroyControlWindow();
    m_dispatch = DispatchDriver();
    m_control.Reset();
}

QWidget* CGsp1::Window() const { return m_control ? m_control->ControlWindow() : nullptr; }

HRESULT CGsp1::PutText(DISPID id, const QString& value)
{
    // Before a successful Create, or after Destroy, nothing is sent and E_POINTER is returned.
    if (!m_dispatch.IsAttached()) return E_POINTER;
    Variant arg = Variant::Bstr(value.toStdU16String());
    return m_dispatch.Target()->Invoke(id, DISPATCH_PROPERTYPUT, std::span(&arg, 1), nullptr);
}

HRESULT CGsp1::PutBool(DISPID id, bool value)
{
    if (!m_dispatch.IsAttached()) return E_POINTER;
    Variant arg = Variant::Bool(value);
    return m_dispatch.Target()->Invoke(id, DISPATCH_PROPERTYPUT, std::span(&arg, 1), nullptr);
}

Variant CGsp1::Get(DISPID id) const
{
    Variant result;
    // Without an object, or when the call fails, the result is an empty Variant.
    if (m_dispatch.IsAttached()) m_dispatch.Target()->Invoke(id, DISPATCH_PROPERTYGET, {}, &result);
    return result;
}

}  // namespace slatix
