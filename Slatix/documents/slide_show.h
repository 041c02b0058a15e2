#pragma once
// The slide show that CWBOffice plays for a lesson recording: our stand-in for
// the presentation program it automates. CSlideShow is the "application": it
// opens a presentation (PDF pages), runs it in a CSlideShowWindow whose title
// contains "幻灯片放映", and raises the application events by DISPID to every
// sink advised through its IEventSource (the connection point). The show window
// is reached by late binding through CSlideShowWindowObject, as the show window
// of the automated program is.
//
// Ownership: CSlideShow is reference counted (ComPtr); it owns its window (a
// top-level widget, deleted by Quit or with the object) and the window's dispatch
// object. Events are fired synchronously on the UI thread; a sink may post, but
// must not Quit the show from inside an event. UI thread only.

#include <QImage>
#include <QPointer>
#include <QSizeF>
#include <QString>
#include <QWidget>
#include <functional>
#include <memory>

#include "platform/com/dispatch.h"
#include "platform/com/events.h"

namespace slatix {

// The application events interface; sinks advise for it.
constexpr IID IID_EApplication = MakeGuid("{914934C2-5A91-11CF-8700-00AA0060263B}");

// Application events (each with one argument).
constexpr DISPID DISPID_SlideShowBegin = 2011;
constexpr DISPID DISPID_SlideShowNextSlide = 2013;
constexpr DISPID DISPID_SlideShowEnd = 2014;
// Members of the show window object. Positions and sizes are in points.
constexpr DISPID DISPID_ShowWindowLeft = 2006;
constexpr DISPID DISPID_ShowWindowTop = 2007;
constexpr DISPID DISPID_ShowWindowWidth = 2008;
constexpr DISPID DISPID_ShowWindowHeight = 2009;
constexpr DISPID DISPID_ShowWindowActivate = 2012;

// What the show window's title always contains; the PPT recording finds the show by it.
inline const char16_t kSlideShowTitle[] = u"幻灯片放映";

// Points of the presentation ↔ pixels of the screen: a point is 1/72 inch on a 96-dpi screen.
constexpr double kPixelsPerPoint = 96.0 / 72.0;

// The pages of an opened presentation.
class SlideDeck
{
public:
    virtual ~SlideDeck() = default;
    virtual int Count() const = 0;
    // The first slide's size; empty without slides.
    virtual QSizeF SizePoints() const = 0;
    // Slide `index` (from 0) fitted into `box`, aspect kept; null on failure.
    virtual QImage Render(int index, QSize box) const = 0;
};

// A PDF as a deck: null when the file is missing or damaged. A PDF without pages
// opens as an empty deck.
std::unique_ptr<SlideDeck> OpenPdfDeck(const QString& path);

// The window of a running show: the current slide as large as the window allows
// on black. Next: Right, Down, Page Down, Space, Enter, N or a left click; past the
// last slide the show ends. Previous: Left, Up, Page Up, Backspace, P or a right
// click. Home and End go to the first and last slide; Esc or closing the window
// ends the show.
class CSlideShowWindow : public QWidget
{
    Q_OBJECT
public:
    struct Events
    {
        std::function<void(int slide)> slideShown;  // slide from 1
        std::function<void()> ended;                // once per show
    };
    CSlideShowWindow(const SlideDeck& deck, const QString& name, Events events);

    int CurrentSlide() const { return m_nSlide + 1; }
    int SlideCount() const { return m_deck.Count(); }
    bool HasEnded() const { return m_bEnded; }
    void GotoSlide(int slide);
    void Next();
    void Previous();
    void End();

protected:
    void paintEvent(QPaintEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void closeEvent(QCloseEvent* event) override;

private:
    const SlideDeck& m_deck;
    Events m_events;
    int m_nSlide = 0;
    bool m_bEnded = false;
    QImage m_cache;  // the current slide at the current size
    int m_nCacheSlide = -1;
};

// The show window by late binding: Left, Top, Width, Height (get and put, points)
// and Activate. A window already gone answers E_FAIL.
class CSlideShowWindowObject final : public IDispatch
{
public:
    static ComPtr<CSlideShowWindowObject> Create(CSlideShowWindow* window);

    HRESULT QueryInterface(const IID& iid, void** object) override;
    std::uint32_t AddRef() override { return m_refs.Add(); }
    std::uint32_t Release() override;
    HRESULT GetIDsOfNames(std::span<const std::u16string>, std::span<DISPID>) override { return E_NOTIMPL; }
    HRESULT Invoke(DISPID id, std::uint16_t flags, std::span<Variant> args, Variant* result,
                   unsigned* argError) override;

private:
    explicit CSlideShowWindowObject(CSlideShowWindow* window) : m_window(window) {}
    ~CSlideShowWindowObject() = default;
    RefCount m_refs;
    QPointer<CSlideShowWindow> m_window;
};

class CSlideShow final : public IEventSource
{
public:
    static ComPtr<CSlideShow> Create();

    HRESULT QueryInterface(const IID& iid, void** object) override;
    std::uint32_t AddRef() override { return m_refs.Add(); }
    std::uint32_t Release() override;
    HRESULT Advise(const IID& source, IDispatch* sink, std::uint32_t* cookie) override;
    HRESULT Unadvise(std::uint32_t cookie) override;

    // Opens the presentation (a PDF); false when it cannot be read.
    bool Open(const QString& pdfPath, const QString& name);
    int SlideCount() const { return m_pDeck ? m_pDeck->Count() : 0; }
    QSizeF SlideSizePoints() const { return m_pDeck ? m_pDeck->SizePoints() : QSizeF(); }
    // Shows the window on slide 1: SlideShowBegin (with the show window object)
    // comes first, then SlideShowNextSlide. Nothing without slides.
    void Run();
    // The show window object; empty before Run.
    ComPtr<IDispatch> SlideShowWindow() const;
    CSlideShowWindow* Window() const { return m_pWindow.data(); }
    // Closes the show window without an end event and forgets the presentation.
    void Quit();
    std::size_t SinkCount() const { return m_events.SinkCount(); }

private:
    CSlideShow() = default;
    ~CSlideShow();

    RefCount m_refs;
    EventSource m_events{IID_EApplication};
    std::unique_ptr<SlideDeck> m_pDeck;
    QString m_strName;
    QPointer<CSlideShowWindow> m_pWindow;
    ComPtr<CSlideShowWindowObject> m_pWindowObject;
};

}  // namespace slatix
