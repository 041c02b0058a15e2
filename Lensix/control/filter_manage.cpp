/*
 * Builds and drives the recording graph. InitSound discards any preview and earlier graph, creates
 * an empty graph and checks that a microphone answers. Start then fills that graph through
 * InitGraph with the microphone source, the screen source and the writer, and RunGraph runs it.
 * Stop and Pause act on the graph before the mixer steps and Resume after them; Stop and a failed
 * InitGraph both destroy the graph, so the next recording begins with InitSound again.
 */
#include "Lensix/control/filter_manage.h"

#include <cstdio>

#include "platform/com/variant.h"
#include "platform/core/trace.h"

namespace slatix::lensix {

HWND CFilterManage::s_ownerWindow = 0;
int CFilterManage::s_previewState = 0;

namespace {
// Odd values go up by one: 1211 becomes 1212, and 1212 stays.
int RoundUpEven(int v) { return v % 2 ? v + 1 : v; }
// A capture 1212 wide is taken 1196 wide, as the system always did.
constexpr int kRefusedRight = 1212;
constexpr int kReplacementRight = 1196;
}  // namespace

CFilterManage::CFilterManage() : CFilterManage(Environment{}) {}

CFilterManage::CFilterManage(Environment environment) : m_env(std::move(environment)) {}

CFilterManage::~CFilterManage()
{
    // The preview is closed before the graph is destroyed.
    CloseVideoCapture();
    DestroyGraph();
}

RECT CFilterManage::RegionRect(int left, int top, int width, int height)
{
    // Right and bottom are coordinates: left 10 and width 101 give right 111, rounded to 112.
    RECT r{left, top, left + width, top + height};
    // The coordinates are made even, not the width and height.
    r.right = RoundUpEven(r.right);
    r.bottom = RoundUpEven(r.bottom);
    if (r.right == kRefusedRight) r.right = kReplacementRight;
    return r;
}

RECT CFilterManage::WindowCaptureRect(int windowWidth, int windowHeight)
{
    // Here the size itself is rounded, with the origin at 0,0: a window 1211 wide gives 1212, then
    // 1196.
    RECT r{0, 0, RoundUpEven(windowWidth), RoundUpEven(windowHeight)};
    if (r.right == kRefusedRight) r.right = kReplacementRight;
    return r;
}

void CFilterManage::MixerSteps()
{
    MuteMicrophoneMonitor(m_env.mixerMessage);
    SelectMicrophoneRecording();
}

bool CFilterManage::EnumSourceFilterWithMoniker()
{
    Trace("EnumSourceFilterWithMoniker 1");
    m_audioInputDevice = false;
    // No factory, no device, or a device that cannot report its mix format all count as no sound
    // input.
    auto device = m_env.microphone ? m_env.microphone() : nullptr;
    MixFormat mix;
    std::string error;
    m_audioInputDevice = device && SUCCEEDED(device->GetMixFormat(mix, error));
    if (!m_audioInputDevice) Trace("EnumSourceFilterWithMoniker error");
    return m_audioInputDevice;
}

int CFilterManage::InitSound()
{
    // An earlier recording graph and the camera preview share the graph fields, so both are torn
    // down first.
    DestroyGraph();
    CloseVideoCapture();
    if (!m_graph) m_graph = std::make_unique<FilterGraph>();
    return EnumSourceFilterWithMoniker() ? 0 : -1;
}

int CFilterManage::Start(const std::u16string& fileName, HWND window, int left, int top, int width, int height)
{
    // Only the graph evcInitSound prepared is built on; without one nothing is touched.
    if (!m_graph || m_writer) return -1;
    const HRESULT hr = InitGraph(fileName, window, left, top, width, height);
    return FAILED(hr) ? -1 : 0;
}

HRESULT CFilterManage::InitGraph(const std::u16string& fileName, HWND window, int left, int top, int width, int height)
{
    HRESULT hr = S_OK;
    MediaType connection;
    // The do/while(false) lets each failing step break out to the common cleanup below.
    do {
        HRESULT made = S_OK;
        m_microphoneSource = std::make_shared<CAudioMicrophoneVCam>(&made, m_env.microphone, m_env.statistics);
        if (FAILED(made)) {
            hr = E_FAIL;
            break;
        }
        const HRESULT added = m_graph->AddFilter(m_microphoneSource, "iAudioMicroPhoneRecord");
        m_screenSource = std::make_shared<CVCam>(&made, m_env.screen);
        if (FAILED(added) || FAILED(made)) {
            hr = E_FAIL;
            break;
        }
        m_screenSource->SetFrameDuration(m_frameDuration);

        RECT rect;
        if (window) {
            RECT onScreen;
            // If the window's rectangle cannot be had, an empty one is used and the capture is 0
            // by 0.
            if (!m_screenSource->GetWindowRect(window, onScreen)) onScreen = {};
            rect = WindowCaptureRect(onScreen.width(), onScreen.height());
        } else {
            rect = RegionRect(left, top, width, height);
        }
        m_screenSource->SetRegion(window, rect.left, rect.top, rect.right, rect.bottom);
        m_graph->AddFilter(m_screenSource, "dOVad");

        m_writer = std::make_shared<AsfWriter>(m_env.sinks);
        if (FAILED(m_graph->AddFilter(m_writer, "iAsfWriter"))) {
            hr = E_FAIL;
            break;
        }
        auto* sink = Query<FileSinkFilter>(*m_writer);
        if (!sink) {
            hr = E_NOINTERFACE;
            std::printf("Failed to create QI IFileSinkFilter!  hr=0x%x\n", unsigned(hr));
            break;
        }
        // A name with an unpaired surrogate has no exact file name here; writing to
        // a look-alike name would lose the recording where the caller looks for it.
        const auto target = FromBstrStrict(fileName);
        hr = target ? sink->SetFileName(*target, nullptr) : E_INVALIDARG;
        if (FAILED(hr)) {
            std::printf("Failed to set target filename!  hr=0x%x\n", unsigned(hr));
            break;
        }
        ConnectFilters(*m_microphoneSource, *m_writer);
        ConnectFilters(*m_screenSource, *m_writer);

        Pin* out = FindPin(*m_screenSource, PinDirection::Output);
        if (!out) {
            hr = E_FAIL;
            break;
        }
        // The media type the screen source settled on with the writer chooses the profile,
        // together with the file format from SetFileFormat.
        hr = out->ConnectionMediaType(connection);
        if (FAILED(hr)) break;
        auto* config = Query<ConfigAsfWriter>(*m_writer);
        if (!config) {
            hr = E_NOINTERFACE;
            break;
        }
        Profile profile;
        const auto catalogue = m_env.codecs ? m_env.codecs() : nullptr;
        hr = catalogue ? MapProfile(*catalogue, connection, profile, m_fileFormat) : E_FAIL;
        if (FAILED(hr)) break;
        hr = config->ConfigureFilterUsingProfile(profile);
    } while (false);
    std::fflush(stdout);

    // Anything but S_OK tears the whole graph down, so Start needs a new InitSound before it can
    // be tried again.
    if (hr != S_OK) {
        DestroyGraph();
        Trace("DestoryGraph");
    }
    if (SUCCEEDED(hr)) Trace("CFilterManage::InitGraph Successful");
    return hr;
}

HRESULT CFilterManage::ConnectFilters(BaseFilter& from, BaseFilter& to)
{
    // Tries each output pin of from against each input pin of to in order, and stops at the first
    // direct connection that succeeds; E_FAIL if none does.
    for (int o = 0; o < from.PinCount(); ++o) {
        Pin* out = from.GetPin(o);
        if (!out || out->Direction() != PinDirection::Output) continue;
        for (int i = 0; i < to.PinCount(); ++i) {
            Pin* in = to.GetPin(i);
            if (!in || in->Direction() != PinDirection::Input) continue;
            if (SUCCEEDED(m_graph->ConnectDirect(*out, *in, nullptr))) return S_OK;
        }
    }
    return E_FAIL;
}

Pin* CFilterManage::FindPin(BaseFilter& filter, PinDirection direction)
{
    for (int i = 0; i < filter.PinCount(); ++i) {
        Pin* pin = filter.GetPin(i);
        if (pin && pin->Direction() == direction) return pin;
    }
    return nullptr;
}

int CFilterManage::SetFileFormat(long format)
{
    // Only the two FileFormat values are taken; any other leaves the current one unchanged.
    if (format != long(FileFormat::Wmv) && format != long(FileFormat::Mp4)) return -1;
    m_fileFormat = FileFormat(format);
    return 0;
}

int CFilterManage::RunGraph()
{
    if (!m_graph || !m_writer) return -1;
    // The caller learns nothing of a graph that cannot run, as the system's control did.
    if (SUCCEEDED(m_graph->Run())) Trace("CFilterManage::Run Successful");
    return 0;
}

void CFilterManage::Stop()
{
    // The mixer steps wait for the sound server, a fresh connection each, which
    // takes a good part of a second on a loaded machine: the graph stops first,
    // so the recording ends when it was asked to, not after them.
    if (m_graph) {
        // The file can be no longer than the stream time the graph ran for.
        if (REFERENCE_TIME t = 0; TraceEnabled() && SUCCEEDED(m_graph->StreamTime(t)))
            Trace("CFilterManage::Stop at stream time %.3f s", double(t) / double(kUnitsPerSecond));
        m_graph->Stop();
        // DestroyGraph clears every graph field, so after Stop IsRecording reports 0 and a new
        // recording needs InitSound.
        DestroyGraph();
    }
    MixerSteps();
}

void CFilterManage::Pause()
{
    // As for the stop: the pause takes effect before the mixer steps.
    if (m_graph && SUCCEEDED(m_graph->Pause()) && m_microphoneSource) m_microphoneSource->Pause();
    MixerSteps();
}

void CFilterManage::Resume()
{
    // Here the mixer steps come first and the graph runs after them.
    MixerSteps();
    if (m_graph) m_graph->Run();
}

int CFilterManage::IsRecording()
{
    if (!m_graph) return 0;
    FilterState state = FilterState::Stopped;
    // A failed state query counts as not recording, as does any state but Running.
    if (FAILED(m_graph->GetState(1000, state))) return 0;
    return state == FilterState::Running ? 1 : 0;
}

int CFilterManage::SetRecordWindow(HWND window)
{
    if (!m_graph || !m_screenSource) return -1;
    // Paused while the capture region and format change, and run again at the end.
    m_graph->Pause();
    RECT onScreen{};
    if (window) {
        m_screenSource->GetWindowRect(window, onScreen);
    } else {
        // Window 0 means the whole screen.
        onScreen = {0, 0, m_screenSource->ScreenWidth(), m_screenSource->ScreenHeight()};
    }
    const RECT rect = WindowCaptureRect(onScreen.width(), onScreen.height());
    m_screenSource->SetRegion(window, 0, 0, rect.right, rect.bottom);
    if (FindPin(*m_screenSource, PinDirection::Output) && m_writer) FindPin(*m_writer, PinDirection::Input);
    if (auto* config = Query<AMStreamConfig>(*m_screenSource)) {
        MediaType format;
        if (SUCCEEDED(config->GetFormat(format))) {
            // The format the source reports after the new region is set again on its stream
            // configuration and on its stream.
            config->SetFormat(&format);
            m_screenSource->Stream().SetMediaType(format);
        }
    }
    m_graph->Run();
    return 1;
}

void CFilterManage::DestroyGraph()
{
    if (m_graph) {
        m_graph->Stop();
        // The notify callback is cleared first, so no graph event arrives while the graph is taken
        // apart.
        m_graph->SetNotifyCallback({});
        // Disconnect every connection of every filter, then take the filters out.
        for (const auto& filter : m_graph->EnumFilters()) {
            for (int i = 0; i < filter->PinCount(); ++i) {
                Pin* pin = filter->GetPin(i);
                if (!pin) continue;
                if (Pin* peer = pin->ConnectedTo()) {
                    m_graph->Disconnect(*peer);
                    m_graph->Disconnect(*pin);
                }
            }
        }
        // The list is fetched again after each removal, since removing a filter changes it; the
        // loop ends when the graph is empty.
        for (auto filters = m_graph->EnumFilters(); !filters.empty(); filters = m_graph->EnumFilters()) {
            m_graph->RemoveFilter(*filters.front());
        }
    }
    // The filter references are dropped after their removal from the graph, and the graph itself
    // last.
    m_screenSource.reset();
    m_audioInputDevice = false;
    m_microphoneSource.reset();
    m_writer.reset();
    m_graph.reset();
}

}  // namespace slatix::lensix
