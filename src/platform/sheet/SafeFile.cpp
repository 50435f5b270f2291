#include "SafeFile.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryFile>
#include <cerrno>
#include <cstdio>
#include <cstring>

namespace kovra::sheet {

PendingFile::PendingFile(const QString &finalPath) : m_finalPath(finalPath)
{
    const QFileInfo fi(finalPath);
    if (!fi.dir().exists()) {
        m_error = QStringLiteral("Folder \"%1\" does not exist").arg(QDir::toNativeSeparators(fi.absolutePath()));
        return;
    }
    // A hidden name in the same folder, so the final move is a rename on one file system.
    QTemporaryFile tmp(fi.absolutePath() + QStringLiteral("/.") + fi.completeBaseName() + QStringLiteral("-XXXXXX.part"));
    tmp.setAutoRemove(false);
    if (!tmp.open()) {
        m_error = tmp.errorString();
        return;
    }
    m_tempPath = tmp.fileName();
    tmp.close();
}

PendingFile::~PendingFile()
{
    if (!m_committed && !m_tempPath.isEmpty())
        QFile::remove(m_tempPath);
}

bool PendingFile::commit()
{
    if (m_tempPath.isEmpty())
        return false;
    // rename() replaces an existing file in one step.
    if (std::rename(QFile::encodeName(m_tempPath).constData(), QFile::encodeName(m_finalPath).constData()) != 0) {
        m_error = QString::fromLocal8Bit(std::strerror(errno));
        return false;
    }
    // Exports hold wages of named people: readable by their owner only.
    QFile::setPermissions(m_finalPath, QFile::ReadOwner | QFile::WriteOwner);
    m_committed = true;
    return true;
}

} // namespace kovra::sheet
