#pragma once
// The whiteboard's about box (dialog 341): the product title and, in static
// 240, the version text of the recording settings file.

#include <QDialog>

class QLabel;

namespace slatix {

class CAboutBox : public QDialog
{
public:
    CAboutBox(const QString& versionText, QWidget* parent);
    QString VersionText() const;

private:
    QLabel* m_pVersion;
};

}  // namespace slatix
