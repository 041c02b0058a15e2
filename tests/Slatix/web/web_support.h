#pragma once
// What the web page suites share: the local page server (pages/serve.py on a
// free port) and waiting on a browser, whose page works in another process.

#include <QApplication>
#include <QString>
#include <QTest>
#include <QVariant>
#include <QWebEnginePage>
#include <QWebEngineView>
#include <memory>

#include "Slatix/web/web_browser.h"
#include "tests/server/server_process.h"

namespace slatix::testing {

class PageServer
{
public:
    PageServer() : m_process("/usr/bin/python3", {SLATIX_WEB_PAGES "/serve.py", SLATIX_WEB_PAGES}) {}
    bool Started() const { return m_process.Started(); }
    QString Url(const char* path) const
    {
        return QStringLiteral("http://127.0.0.1:%1/%2").arg(m_process.Port()).arg(QLatin1String(path));
    }

private:
    server::test::ServerProcess m_process;
};

// Generous: the first page of a process starts the web engine.
inline constexpr int kLoadMs = 60000;

inline bool WaitForAddress(const CWebBrowser* browser, const QString& address)
{
    return QTest::qWaitFor([&] { return browser->Address() == address; }, kLoadMs);
}

// A script's value in the page's own world.
inline QVariant Evaluate(const CWebBrowser* browser, const QString& script)
{
    QVariant result;
    bool done = false;
    if (!browser->View()) return result;
    browser->View()->page()->runJavaScript(script, [&](const QVariant& v) {
        result = v;
        done = true;
    });
    return QTest::qWaitFor([&] { return done; }, 5000) ? result : QVariant();
}

// A click of the mouse on the element, as a person makes it (with the user
// activation the page's history takes note of).
inline bool ClickElement(const CWebBrowser* browser, const QString& id)
{
    const QVariantList box =
        Evaluate(browser, QStringLiteral("(function () { var r = document.getElementById('%1').getBoundingClientRect();"
                                         " return [r.left + r.width / 2, r.top + r.height / 2]; })()")
                              .arg(id))
            .toList();
    QWidget* target = browser->View() ? browser->View()->focusProxy() : nullptr;
    if (box.size() != 2 || !target) return false;
    const QPoint at(int(box[0].toDouble()), int(box[1].toDouble()));
    QTest::mouseMove(target, at);
    QTest::mouseClick(target, Qt::LeftButton, {}, at);
    return true;
}

}  // namespace slatix::testing
