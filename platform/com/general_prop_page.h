#pragma once
// The one property page a control shows (caption "常规"). It holds only a
// placeholder naming the page: the controls persist no properties of their own.
// Each control derives a class of its own name so its class factory can make it.

#include <QPointer>
#include <QString>
#include <QWidget>

#include "platform/com/com.h"

namespace slatix {

class CGeneralPropPage : public IQtControl
{
public:
    HRESULT QueryInterface(const IID& iid, void** object) override;
    std::uint32_t AddRef() override { return m_refs.Add(); }
    std::uint32_t Release() override;
    HRESULT CreateControlWindow(QWidget* parent, const QRect& rect, int controlId) override;
    QWidget* ControlWindow() override { return m_pPage.data(); }
    HRESULT DestroyControlWindow() override;
    HRESULT TranslateAccelerator(const MSG&) override { return S_FALSE; }
    void Draw(QPainter& painter, const QRect& bounds) override;

protected:
    CGeneralPropPage(ModuleLock& module, QString placeholder);
    // Virtual: Release deletes through this class.
    virtual ~CGeneralPropPage();

private:
    RefCount m_refs;
    ModuleLock& m_module;
    QString m_placeholder;
    QPointer<QWidget> m_pPage;
};

}  // namespace slatix
