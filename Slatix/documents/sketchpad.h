#pragma once
// Sketchpad files (.gsp) are shown by an outside control, created by its class
// id. No viewer for them exists on this platform, so a stand-in serves that
// class: it takes the properties the whiteboard puts and shows the file's name
// with a notice that no viewer is installed. A viewer registered for the class
// in the registry store is used instead of the stand-in.
// UI thread only.

#include <QPointer>
#include <QString>
#include <QWidget>

#include "platform/com/com.h"

class QLabel;

namespace slatix {

constexpr CLSID CLSID_Sketchpad = MakeGuid("{426BDB9F-85E4-42F1-8A0D-A91CEBCF8999}");

// The control's properties as the whiteboard puts them: the file's path (text),
// then three display switches (true), in the order they are put on opening.
constexpr DISPID kGspFilePath = 0x68030005;
constexpr DISPID kGspDisplayA = 0x68030003;
constexpr DISPID kGspDisplayB = 0x68030004;
constexpr DISPID kGspDisplayC = 0x68030002;

// Lets the stand-in serve CLSID_Sketchpad in this process unless some server
// already does. S_OK when the class can now be created, S_FALSE when another
// server was there first.
HRESULT RegisterSketchpadStandIn();

// The stand-in's window: the file's name and the notice.
class CSketchpadStandInWindow : public QWidget
{
public:
    static QString NoticeText();
    explicit CSketchpadStandInWindow(QWidget* parent);
    void SetPath(const QString& path);
    QString FileNameShown() const;
    QString NoticeShown() const;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QLabel* m_pName;
    QLabel* m_pNotice;
};

// CGsp1: the whiteboard's wrapper of the Sketchpad control, created as a child
// window by class id and driven by DISPID.
class CGsp1
{
public:
    CGsp1() = default;
    ~CGsp1();
    CGsp1(const CGsp1&) = delete;
    CGsp1& operator=(const CGsp1&) = delete;

    HRESULT Create(QWidget* parent, const QRect& rect, int controlId);
    void Destroy();
    bool IsCreated() const { return m_dispatch.IsAttached(); }
    // The control's window; null once it went (with its parent, or destroyed).
    QWidget* Window() const;
    HRESULT PutText(DISPID id, const QString& value);
    HRESULT PutBool(DISPID id, bool value);
    // A property as the control answers it (empty when it has none).
    Variant Get(DISPID id) const;

private:
    ComPtr<IQtControl> m_control;
    DispatchDriver m_dispatch;
};

}  // namespace slatix
