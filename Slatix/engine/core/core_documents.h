#pragma once
// What comes into the board from outside the drawing tools: text, pictures
// and document pages, web pages, and whole board files. Owned by the core; UI
// thread only.

#include <QString>
#include <string>

namespace slatix {

class CElectronicPenCore;
class CEntityImage;
class CText;

class CoreDocuments
{
public:
    explicit CoreDocuments(CElectronicPenCore& core) : m_core(core) {}
    CoreDocuments(const CoreDocuments&) = delete;
    CoreDocuments& operator=(const CoreDocuments&) = delete;

    void SetDocumentImport(bool importing) { m_documentImport = importing; }

    CText* AddText(int aux, const std::u16string& text, bool redraw, int x, int y);
    CEntityImage* AddImage(int aux, const QString& path, bool atOrigin, bool send, bool showTip, bool locked,
                           bool background);
    bool OpenWebPage(const std::u16string& address);
    bool AnnotateWebPage();
    bool OpenOrSave(const QString& path, bool load, bool upload, bool noData, bool skip);

private:
    bool lastTabIsCamera() const;
    void clearBoardForLoading();

    CElectronicPenCore& m_core;
    bool m_documentImport = false;
};

}  // namespace slatix
