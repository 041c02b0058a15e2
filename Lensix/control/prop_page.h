#pragma once
// CLensixPropPage: the control's one property page (caption "常规"), which
// holds only a placeholder; the control persists no properties of its own.

#include <QPointer>
#include <QWidget>

#include "platform/com/com.h"

namespace slatix::lensix {

class CLensixPropPage final : public IQtControl
{
public:
    explicit CLensixPropPage(ModuleLock& module);

    HRESULT QueryInterface(const IID& iid, void** object) override;
    std::uint32_t AddRef() override { return m_refs.Add(); }
    std::uint32_t Release() override;
    HRESULT CreateControlWindow(QWidget* parent, const QRect& rect, int controlId) override;
    QWidget* ControlWindow() override { return m_pPage.data(); }
    HRESULT DestroyControlWindow() override;
    HRESULT TranslateAccelerator(const MSG&) override { return S_FALSE; }
    void Draw(QPainter& painter, const QRect& bounds) override;

private:
    ~CLensixPropPage();
    RefCount m_refs;
    ModuleLock& m_module;
    QPointer<QWidget> m_pPage;
};

}  // namespace slatix::lensix
