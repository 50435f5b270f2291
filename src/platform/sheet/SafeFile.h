#pragma once
// Writing a file under a temporary name beside its final place and moving it
// there only when complete, for writers that need a path of their own.

#include <QString>

namespace kovra::sheet {

class PendingFile {
public:
    explicit PendingFile(const QString &finalPath);
    ~PendingFile();                       // removes the temporary file unless committed
    bool isValid() const { return !m_tempPath.isEmpty(); }
    QString tempPath() const { return m_tempPath; }
    QString errorString() const { return m_error; }
    // Moves the temporary file into place (replacing an older file at once).
    bool commit();

private:
    QString m_finalPath, m_tempPath, m_error;
    bool m_committed = false;
};

} // namespace kovra::sheet
