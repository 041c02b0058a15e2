/*
 * Serves the property page object, which counts its own references, answers only IUnknown and
 * IQtControl and holds the module lock for its life. It owns at most one window, a page with a
 * centred label naming the property page; the host creates and destroys it, and the destructor
 * removes any that is still alive.
 */
#include "Lensix/control/prop_page.h"

#include <QLabel>
#include <QPainter>
#include <QVBoxLayout>

#include "Lensix/control/lensix_ids.h"

namespace slatix::lensix {

CLensixPropPage::CLensixPropPage(ModuleLock& module) : m_module(module) { m_module.Lock(); }

CLensixPropPage::~CLensixPropPage()
{
    delete m_pPage.data();
    m_module.Unlock();
}

HRESULT CLensixPropPage::QueryInterface(const IID& iid, void** object)
{
    if (!object) return E_POINTER;
    if (iid == IID_IUnknown || iid == IID_IQtControl) {
        *object = static_cast<IQtControl*>(this);
        AddRef();
        return S_OK;
    }
    *object = nullptr;
    return E_NOINTERFACE;
}

std::uint32_t CLensixPropPage::Release()
{
    const std::uint32_t left = m_refs.Remove();
    if (left == 0) delete this;
    return left;
}

HRESULT CLensixPropPage::CreateControlWindow(QWidget* parent, const QRect& rect, int controlId)
{
    // A second page is refused until the first is deleted, which nulls the QPointer.
    if (m_pPage) return E_UNEXPECTED;
    auto* page = new QWidget(parent);
    page->setObjectName(QString::number(controlId));
    page->setWindowTitle(QString::fromStdU16String(lensix_ids::kPropPageCaption));
    page->setGeometry(rect);
    auto* layout = new QVBoxLayout(page);
    layout->addWidget(new QLabel(QString::fromLatin1(lensix_ids::kPropPageTypeName), page), 0, Qt::AlignCenter);
    m_pPage = page;
    page->show();
    return S_OK;
}

HRESULT CLensixPropPage::DestroyControlWindow()
{
    if (!m_pPage) return S_FALSE;
    delete m_pPage.data();
    return S_OK;
}

void CLensixPropPage::Draw(QPainter& painter, const QRect& bounds)
{
    painter.fillRect(bounds, Qt::white);
    painter.drawText(bounds, Qt::AlignCenter, QString::fromStdU16String(lensix_ids::kPropPageCaption));
}

}  // namespace slatix::lensix
