/*
 * Plays a PDF as the automated presentation program's slide show. OpenPdfDeck turns the PDF into a
 * SlideDeck, and CSlideShow::Open keeps that deck. Run builds a CSlideShowWindow over the deck and
 * a CSlideShowWindowObject that points at it. The window's slideShown and ended callbacks become
 * application events, fired to the advised sinks with that object as their argument. The object
 * holds the window only through a QPointer, so late-bound calls answer E_FAIL once the window is
 * gone. Quit hides the window, deletes it later, and drops the object and the deck.
 */
#include "Slatix/documents/slide_show.h"

#include <poppler-qt6.h>

#include <QCloseEvent>
#include <QGuiApplication>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QScreen>
#include <cmath>

#include "Slatix/documents/office_convert.h"
#include "platform/com/query_interface.h"

namespace slatix {

namespace {

// A null m_pages stands for a presentation without slides, so every member checks it and answers
// zero, an empty size or a null image.
class PdfDeck final : public SlideDeck
{
public:
    explicit PdfDeck(std::unique_ptr<PdfPages> pages) : m_pages(std::move(pages)) {}

    int Count() const override { return m_pages ? m_pages->PageCount() : 0; }
    QSizeF SizePoints() const override { return m_pages ? m_pages->PageSizePoints(0) : QSizeF(); }
    QImage Render(int index, QSize box) const override
    {
        if (!m_pages || box.isEmpty()) return {};
        const QSizeF points = m_pages->PageSizePoints(index);
        if (points.isEmpty()) return {};
        // The smaller of the two ratios keeps the aspect and fits the box. For example, a 720 x
        // 540 point page in a 1920 x 1080 box gives min(2.67, 2.0) = 2, so it renders at 1440 x
        // 1080.
        const double scale = std::min(box.width() / points.width(), box.height() / points.height());
        return m_pages->RenderSize(index, (points * scale).toSize());
    }

private:
    std::unique_ptr<PdfPages> m_pages;  // null: a presentation without slides
};

}  // namespace

// PdfPages is tried first. Only when it refuses is the file loaded again with Poppler, and an
// unlocked document with zero pages becomes an empty deck. Locked, missing or unreadable files
// give null.
std::unique_ptr<SlideDeck> OpenPdfDeck(const QString& path)
{
    auto pages = std::make_unique<PdfPages>();
    if (pages->Open(path)) return std::make_unique<PdfDeck>(std::move(pages));
    // The pages refuse a document without pages; a show tells that apart from a damaged file.
    const std::unique_ptr<Poppler::Document> doc = Poppler::Document::load(path);
    if (doc && !doc->isLocked() && doc->numPages() == 0) return std::make_unique<PdfDeck>(nullptr);
    return nullptr;
}

CSlideShowWindow::CSlideShowWindow(const SlideDeck& deck, const QString& name, Events events)
    : QWidget(nullptr, Qt::Window), m_deck(deck), m_events(std::move(events))
{
    setObjectName(QStringLiteral("CSlideShowWindow"));
    // The paint event fills the whole window black before drawing, so Qt need not clear the
    // background first.
    setAttribute(Qt::WA_OpaquePaintEvent);
    setFocusPolicy(Qt::StrongFocus);
    // With a name such as "Lesson", the title becomes "Lesson - " followed by kSlideShowTitle. The
    // title text is kept at the end in every case.
    QString title = QString::fromUtf16(kSlideShowTitle);
    if (!name.isEmpty()) title = name + QStringLiteral(" - ") + title;
    setWindowTitle(title);
}

void CSlideShowWindow::GotoSlide(int slide)
{
    // The call is ignored after the show has ended, when the slide is out of 1..SlideCount, or
    // when it is already the current slide. So slideShown fires only on a real change; Home on
    // slide 1 fires nothing.
    if (m_bEnded || slide < 1 || slide > SlideCount() || slide == CurrentSlide()) return;
    m_nSlide = slide - 1;
    update();
    if (m_events.slideShown) m_events.slideShown(slide);
}

void CSlideShowWindow::Next()
{
    // Advancing from the last slide ends the show instead of moving on. With zero slides,
    // CurrentSlide() 1 >= 0, so Next ends at once.
    if (CurrentSlide() >= SlideCount()) {
        End();
        return;
    }
    GotoSlide(CurrentSlide() + 1);
}

// From slide 1 this asks for slide 0, which GotoSlide ignores.
void CSlideShowWindow::Previous() { GotoSlide(CurrentSlide() - 1); }

void CSlideShowWindow::End()
{
    // The guard makes End run once per show. Esc followed by closing the window still fires ended
    // only once.
    if (m_bEnded) return;
    m_bEnded = true;
    hide();
    if (m_events.ended) m_events.ended();
}

void CSlideShowWindow::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    p.fillRect(rect(), Qt::black);
    // m_nCacheSlide records which slide m_cache holds, so a slide change forces a fresh render
    // even when the window size is unchanged.
    if (m_nCacheSlide != m_nSlide || m_cache.isNull() || (m_cache.width() != width() && m_cache.height() != height())) {
        m_cache = m_deck.Render(m_nSlide, size());
        m_nCacheSlide = m_nSlide;
    }
    // A failed render leaves the window plain black.
    if (m_cache.isNull()) return;
    // The image is centred. A 1440-pixel-wide slide in a 1920-pixel window is drawn at x = 240.
    p.drawImage(QPoint((width() - m_cache.width()) / 2, (height() - m_cache.height()) / 2), m_cache);
}

void CSlideShowWindow::keyPressEvent(QKeyEvent* event)
{
    switch (event->key()) {
        case Qt::Key_Right:
        case Qt::Key_Down:
        case Qt::Key_PageDown:
        case Qt::Key_Space:
        case Qt::Key_Return:
        case Qt::Key_Enter:
        case Qt::Key_N:
            Next();
            return;
        case Qt::Key_Left:
        case Qt::Key_Up:
        case Qt::Key_PageUp:
        case Qt::Key_Backspace:
        case Qt::Key_P:
            Previous();
            return;
        case Qt::Key_Home:
            GotoSlide(1);
            return;
        case Qt::Key_End:
            GotoSlide(SlideCount());
            return;
        case Qt::Key_Escape:
            End();
            return;
        default:
            // Keys the show does not use go to QWidget's default handling.
            QWidget::keyPressEvent(event);
    }
}

void CSlideShowWindow::mousePressEvent(QMouseEvent* event)
{
    if (event->button() == Qt::LeftButton) {
        Next();
    } else if (event->button() == Qt::RightButton) {
        Previous();
    }
}

void CSlideShowWindow::closeEvent(QCloseEvent* event)
{
    // Closing by the window frame ends the show like Esc does. The event is accepted after End has
    // hidden the window and fired ended.
    End();
    event->accept();
}

ComPtr<CSlideShowWindowObject> CSlideShowWindowObject::Create(CSlideShowWindow* window)
{
    return ComPtr<CSlideShowWindowObject>::Attach(new CSlideShowWindowObject(window));
}

HRESULT CSlideShowWindowObject::QueryInterface(const IID& iid, void** object)
{
    IDispatch* dispatch = this;
    // Both interfaces answer with the same IDispatch pointer.
    return AnswerQueryInterface(iid, object, {{IID_IUnknown, dispatch}, {IID_IDispatch, dispatch}});
}

std::uint32_t CSlideShowWindowObject::Release()
{
    const std::uint32_t left = m_refs.Remove();
    // The object deletes itself when the last reference goes.
    if (left == 0) delete this;
    return left;
}

HRESULT CSlideShowWindowObject::Invoke(DISPID id, std::uint16_t flags, std::span<Variant> args, Variant* result,
                                       unsigned* argError)
{
    if (result) *result = Variant();
    // The four geometry DISPIDs run from Left to Height in order. The get path indexes its values
    // array by id - DISPID_ShowWindowLeft on that basis.
    const bool geometry = id >= DISPID_ShowWindowLeft && id <= DISPID_ShowWindowHeight;
    if (!geometry && id != DISPID_ShowWindowActivate) return DISP_E_MEMBERNOTFOUND;
    CSlideShowWindow* w = m_window.data();
    if (id == DISPID_ShowWindowActivate) {
        // Activate is accepted only as a method call with no arguments.
        if (!(flags & DISPATCH_METHOD)) return DISP_E_MEMBERNOTFOUND;
        if (!args.empty()) return DISP_E_BADPARAMCOUNT;
        if (!w) return E_FAIL;
        w->show();
        w->raise();
        w->activateWindow();
        return S_OK;
    }
    if (flags & DISPATCH_PROPERTYPUT) {
        if (args.size() != 1) return DISP_E_BADPARAMCOUNT;
        Variant value = args[0];
        // The one argument is coerced to a 4-byte integer. On failure, argError 0 marks that
        // argument as the bad one.
        if (FAILED(value.ChangeType(VT_I4))) {
            if (argError) *argError = 0;
            return DISP_E_TYPEMISMATCH;
        }
        if (!w) return E_FAIL;
        // Points become pixels at 96/72: 540 points * 4/3 = 720 pixels. Width and height are kept
        // at 1 pixel or more.
        const int pixels = int(std::lround(value.lVal() * kPixelsPerPoint));
        QRect g = w->geometry();
        switch (id) {
            case DISPID_ShowWindowLeft:
                g.moveLeft(pixels);
                break;
            case DISPID_ShowWindowTop:
                g.moveTop(pixels);
                break;
            case DISPID_ShowWindowWidth:
                g.setWidth(std::max(1, pixels));
                break;
            default:
                g.setHeight(std::max(1, pixels));
                break;
        }
        w->setGeometry(g);
        return S_OK;
    }
    if (!(flags & DISPATCH_PROPERTYGET)) return DISP_E_MEMBERNOTFOUND;
    if (!args.empty()) return DISP_E_BADPARAMCOUNT;
    if (!w) return E_FAIL;
    const QRect g = w->geometry();
    // The get path converts pixels back to points, rounded: a 1920-pixel width reads as 1440.
    const int values[] = {g.left(), g.top(), g.width(), g.height()};
    if (result)
        *result = Variant::Long(std::int32_t(std::lround(values[id - DISPID_ShowWindowLeft] / kPixelsPerPoint)));
    return S_OK;
}

ComPtr<CSlideShow> CSlideShow::Create() { return ComPtr<CSlideShow>::Attach(new CSlideShow()); }

// Releasing the last reference closes any running window.
CSlideShow::~CSlideShow() { Quit(); }

HRESULT CSlideShow::QueryInterface(const IID& iid, void** object)
{
    IEventSource* source = this;
    return AnswerQueryInterface(iid, object, {{IID_IUnknown, source}, {IID_IEventSource, source}});
}

std::uint32_t CSlideShow::Release()
{
    const std::uint32_t left = m_refs.Remove();
    if (left == 0) delete this;
    return left;
}

HRESULT CSlideShow::Advise(const IID& source, IDispatch* sink, std::uint32_t* cookie)
{
    return m_events.Advise(source, sink, cookie);
}

HRESULT CSlideShow::Unadvise(std::uint32_t cookie) { return m_events.Unadvise(cookie); }

bool CSlideShow::Open(const QString& pdfPath, const QString& name)
{
    // Opening again first closes any running show. m_strName later becomes part of the window
    // title.
    Quit();
    m_pDeck = OpenPdfDeck(pdfPath);
    m_strName = name;
    return m_pDeck != nullptr;
}

void CSlideShow::Run()
{
    // Run does nothing without a deck, without slides, or while a show window still exists.
    if (!m_pDeck || m_pDeck->Count() == 0 || m_pWindow) return;
    CSlideShowWindow::Events events;
    events.slideShown = [this](int) {
        // Each event carries the show window object as its single argument, as the Events declared
        // in the header describe.
        m_events.Fire(DISPID_SlideShowNextSlide, {Variant::Object(ComPtr<IUnknown>(m_pWindowObject.Get()))});
    };
    events.ended = [this] {
        m_events.Fire(DISPID_SlideShowEnd, {Variant::Object(ComPtr<IUnknown>(m_pWindowObject.Get()))});
    };
    auto* window = new CSlideShowWindow(*m_pDeck, m_strName, std::move(events));
    m_pWindow = window;
    // The window object must exist before show() and the events, because every fired event passes
    // it.
    m_pWindowObject = CSlideShowWindowObject::Create(window);
    // Until someone places it, the show fills the screen as a presentation program's does.
    if (const QScreen* screen = QGuiApplication::primaryScreen()) window->setGeometry(screen->geometry());
    window->show();
    m_events.Fire(DISPID_SlideShowBegin, {Variant::Object(ComPtr<IUnknown>(m_pWindowObject.Get()))});
    // Slide 1 is already current, so GotoSlide would not report it. The first NextSlide is fired
    // here instead, right after Begin.
    m_events.Fire(DISPID_SlideShowNextSlide, {Variant::Object(ComPtr<IUnknown>(m_pWindowObject.Get()))});
}

// Empty before Run and after Quit.
ComPtr<IDispatch> CSlideShow::SlideShowWindow() const { return ComPtr<IDispatch>(m_pWindowObject.Get()); }

void CSlideShow::Quit()
{
    // Later: Quit may come from a handler the window is still running.
    if (CSlideShowWindow* window = m_pWindow.data()) {
        window->hide();
        // The window is hidden at once but deleted only by the event loop.
        window->deleteLater();
    }
    m_pWindow = nullptr;
    m_pWindowObject.Reset();
    m_pDeck.reset();
}

}  // namespace slatix
