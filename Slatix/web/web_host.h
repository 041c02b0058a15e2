#pragma once
// The object the form report script of every web page talks to over the web
// channel: it hands each posted form to its browser. UI thread only.

#include <QObject>
#include <QString>

namespace slatix {

class CWebBrowser;

class CWebHost : public QObject
{
    Q_OBJECT
public:
    CWebHost(CWebBrowser& browser, QObject* parent) : QObject(parent), m_browser(browser) {}
    Q_INVOKABLE void formPosted(const QString& action, const QString& body);

private:
    CWebBrowser& m_browser;
};

}  // namespace slatix
