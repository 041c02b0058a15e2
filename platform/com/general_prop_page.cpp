/*
 * Implements the placeholder property page as an IQtControl. The object holds a module lock for
 * its whole life and, when asked, builds a child widget with the placeholder text centred in it. A
 * QPointer tracks the widget, so if the Qt parent deletes it first, m_pPage becomes null and later
 * calls see no window.
 */
#include "platform/com/general_prop_page.h"

#include <QLabel>
#include <QPainter>
#include <QVBoxLayout>

#include "platform/com/query_interface.h"

namespace slatix {

namespace {
const QString kCaption = QStringLiteral("常规");
}

CGeneralPropPage::CGeneralPropPage(ModuleLock& module, QString placeholder)
    : m_module(module), m_placeholder(std::move(placeholder))
{
    // Taken here and given back in the destructor, so each living page keeps the module locked.
    m_module.Lock();
}

CGeneralPropPage::~CGeneralPropPage()
{
    // Deleting a cleared QPointer's data deletes nothing.
    delete m_pPage.data();
    m_module.Unlock();
}

HRESULT CGeneralPropPage::QueryInterface(const IID& iid, void** object)
{
    IQtControl* control = this;
    return AnswerQueryInterface(iid, object, {{IID_IUnknown, control}, {IID_IQtControl, control}});
}

std::uint32_t CGeneralPropPage::Release()
{
    const std::uint32_t left = m_refs.Remove();
    if (left == 0) delete this;
    return left;
}

HRESULT CGeneralPropPage::CreateControlWindow(QWidget* parent, const QRect& rect, int controlId)
{
    if (m_pPage) return E_UNEXPECTED;
    auto* page = new QWidget(parent);
    // The control id is kept as the widget's object name in text form, for example 3 becomes "3".
    page->setObjectName(QString::number(controlId));
    page->setWindowTitle(kCaption);
    page->setGeometry(rect);
    auto* layout = new QVBoxLayout(page);
    layout->addWidget(new QLabel(m_placeholder, page), 0, Qt::AlignCenter);
    m_pPage = page;
    page->show();
    return S_OK;
}

HRESULT CGeneralPropPage::DestroyControlWindow()
{
    // Once the widget is deleted, the QPointer clears itself, so a later CreateControlWindow can
    // build a new one.
    if (!m_pPage) return S_FALSE;
    delete m_pPage.data();
    return S_OK;
}

void CGeneralPropPage::Draw(QPainter& painter, const QRect& bounds)
{
    // Drawing needs no window, so it works before CreateControlWindow or after
    // DestroyControlWindow.
    painter.fillRect(bounds, Qt::white);
    painter.drawText(bounds, Qt::AlignCenter, kCaption);
}

}  // namespace slatix
