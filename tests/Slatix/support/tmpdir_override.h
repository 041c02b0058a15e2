#pragma once
// A scratch folder that a fixture makes the temporary folder (TMPDIR) from its
// SetUp to its TearDown, so that the document converter's work folders land
// inside it and go with it.

#include <QByteArray>
#include <QString>
#include <QTemporaryDir>

namespace slatix::testing {

class TmpDirOverride
{
public:
    bool isValid() const { return m_dir.isValid(); }
    QString path() const { return m_dir.path(); }
    QString filePath(const QString& name) const { return m_dir.filePath(name); }

    void Apply()
    {
        m_old = qgetenv("TMPDIR");
        qputenv("TMPDIR", m_dir.path().toLocal8Bit());
    }
    // Set but empty, TMPDIR would send programs started later nowhere.
    void Restore()
    {
        if (m_old.isEmpty()) {
            qunsetenv("TMPDIR");
        } else {
            qputenv("TMPDIR", m_old);
        }
    }

private:
    QTemporaryDir m_dir;
    QByteArray m_old;
};

}  // namespace slatix::testing
