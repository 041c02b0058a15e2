#include "Slatix/web/web_scripts.h"

#include <QFile>

namespace slatix {

QString UserIdScript(std::int32_t userId)
{
    // Chromium's own window.external takes new members; where it would not, the
    // object is replaced.
    return QStringLiteral(R"JS((function () {
    var id = %1;
    var getUserId = function () { return id; };
    try { window.external.GetUserID = getUserId; } catch (e) {}
    if (!window.external || window.external.GetUserID !== getUserId) {
        try {
            Object.defineProperty(window, 'external', {value: {GetUserID: getUserId}, configurable: true});
        } catch (e) {}
    }
})();)JS")
        .arg(userId);
}

QString FormReportScript()
{
    QFile channel(QStringLiteral(":/qtwebchannel/qwebchannel.js"));
    if (!channel.open(QIODevice::ReadOnly)) return {};
    // Only forms the page let go (not prevented) and that post url-encoded
    // fields are reported; the report reaches the browser before the navigation
    // completes, which is when it is paired with its start by address.
    static const char kHook[] = R"JS(
(function () {
    var host = null, waiting = [];
    new QWebChannel(qt.webChannelTransport, function (channel) {
        host = channel.objects.%1;
        waiting.forEach(function (r) { host.formPosted(r[0], r[1]); });
        waiting = [];
    });
    window.addEventListener('submit', function (event) {
        if (event.defaultPrevented) return;
        var form = event.target;
        if (!form || (form.method || '').toLowerCase() !== 'post') return;
        var type = (form.enctype || '').toLowerCase();
        if (type && type !== 'application/x-www-form-urlencoded') return;
        var fields = new URLSearchParams(new FormData(form));
        var by = event.submitter;
        if (by && by.name && !fields.has(by.name)) fields.append(by.name, by.value || '');
        var report = [form.action, fields.toString()];
        if (host) host.formPosted(report[0], report[1]); else waiting.push(report);
    }, false);
})();
)JS";
    return QString::fromUtf8(channel.readAll()) + QString::fromLatin1(kHook).arg(QLatin1String(kWebHostObject));
}

}  // namespace slatix
