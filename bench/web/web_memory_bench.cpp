// Memory of a board with 1, 5 and 10 web pages open: the program and every
// process the web engine started for it (proportional set size, so memory the
// processes share is counted once), with the browsers of pages not shown
// lately released (the product's setting) and with every browser kept live.

#include <benchmark/benchmark.h>

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QTest>
#include <QUrl>
#include <cstdio>
#include <fstream>
#include <map>
#include <sstream>
#include <string>

#include "Slatix/engine/core/electronic_pen_core.h"
#include "Slatix/frame/main_frame.h"
#include "Slatix/web/web_browser.h"
#include "Slatix/web/web_browser_mgr.h"
#include "platform/win/prompter.h"
#include "tests/Slatix/support/fake_frame_owner.h"

namespace slatix {
namespace {

// A control that never permits full screen.
struct Owner : testing::FakeFrameOwner
{
    Owner() { fullScreenEnabled = false; }
};

QString g_page;

// A page with some weight: text, a table and a drawn canvas.
QString writePage(const QString& folder)
{
    QString html = QStringLiteral("<!DOCTYPE html><html><head><meta charset='utf-8'><title>课</title></head><body>");
    for (int i = 0; i < 200; ++i) html += QStringLiteral("<p>第 %1 段：圆周率约等于 3.14159。</p>").arg(i);
    html += QStringLiteral(
        "<canvas id='c' width='800' height='600'></canvas><script>var g = document.getElementById("
        "'c').getContext('2d'); for (var i = 0; i < 500; i++) { g.fillStyle = 'hsl(' + i + ',80%,50%)';"
        " g.fillRect(i % 800, i, 40, 40); }</script></body></html>");
    const QString path = folder + QStringLiteral("/lesson.html");
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly)) return {};
    file.write(html.toUtf8());
    return path;
}

// Parent of each process, from /proc.
std::map<int, int> parents()
{
    std::map<int, int> out;
    for (const QString& entry : QDir(QStringLiteral("/proc")).entryList(QDir::Dirs)) {
        bool number = false;
        const int pid = entry.toInt(&number);
        if (!number) continue;
        std::ifstream stat("/proc/" + entry.toStdString() + "/stat");
        std::string line;
        std::getline(stat, line);
        const auto close = line.rfind(')');
        if (close == std::string::npos) continue;
        std::istringstream rest(line.substr(close + 2));
        char state = 0;
        int ppid = 0;
        rest >> state >> ppid;
        out[pid] = ppid;
    }
    return out;
}

double pssMegabytes(int pid)
{
    std::ifstream rollup("/proc/" + std::to_string(pid) + "/smaps_rollup");
    std::string key;
    long kb = 0;
    while (rollup >> key) {
        if (key == "Pss:") {
            rollup >> kb;
            break;
        }
    }
    return double(kb) / 1024.0;
}

// This process and all its descendants.
double treeMegabytes(int* processes)
{
    const std::map<int, int> parent = parents();
    const int self = int(QCoreApplication::applicationPid());
    double total = 0;
    *processes = 0;
    for (const auto& [pid, ppid] : parent) {
        int up = pid;
        for (int hops = 0; up > 1 && up != self && hops < 16; ++hops) up = parent.count(up) ? parent.at(up) : 0;
        if (up != self) continue;
        total += pssMegabytes(pid);
        ++*processes;
    }
    return total;
}

void BM_WebPagesOpen(benchmark::State& state)
{
    const int pages = int(state.range(0));
    const bool bounded = state.range(1) != 0;
    for (auto _ : state) {
        QWidget host;
        host.resize(1280, 800);
        Owner owner;
        owner.window = &host;
        auto* frame = new CMainFrame(owner);
        frame->Create(&host, host.rect());
        host.show();
        CWebBrowserMgr* web = frame->WebPages();
        web->SetMaxLive(bounded ? CWebBrowserMgr::kMaxLiveBrowsers : 1000);
        CElectronicPenCore& core = frame->Core();
        const QString url = QUrl::fromLocalFile(g_page).toString();
        for (int i = 0; i < pages; ++i) {
            core.NewPage(0, u"IE", kPageWeb, false, false);
            core.OpenWebPage(url.toStdU16String());
            CWebBrowser* browser = web->Browser(core.CurrentPageId());
            if (!QTest::qWaitFor([&] { return browser->Address() == url; }, 30000)) {
                state.SkipWithError("a page did not load");
                return;
            }
        }
        QTest::qWait(1500);
        int processes = 0;
        state.counters["pss_mb"] = treeMegabytes(&processes);
        state.counters["processes"] = processes;
        state.counters["live_browsers"] = web->LiveCount();
        delete frame;
        QTest::qWait(500);
    }
}
BENCHMARK(BM_WebPagesOpen)
    ->ArgNames({"pages", "bounded"})
    ->ArgsProduct({{1, 5, 10}, {1, 0}})
    ->Iterations(1)
    ->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace slatix

int main(int argc, char** argv)
{
    qputenv("QT_QPA_PLATFORM", qgetenv("QT_QPA_PLATFORM").isEmpty() ? "offscreen" : qgetenv("QT_QPA_PLATFORM"));
    QCoreApplication::setAttribute(Qt::AA_ShareOpenGLContexts);
    QApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    // Whatever the capture control would ask on the way out is answered, not shown.
    slatix::ScriptedPrompter prompter;
    slatix::ScopedPrompter scope(prompter);
    QTemporaryDir folder;
    slatix::g_page = slatix::writePage(folder.path());
    if (slatix::g_page.isEmpty()) return 1;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
