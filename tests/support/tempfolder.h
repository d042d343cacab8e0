#pragma once
// A temporary folder that also serves as HOME for the test, so nothing touches the real one.

#include <QTemporaryDir>
#include <QString>

#include <cstdlib>
#include <string>

class TempHome
{
public:
    TempHome()
    {
        const char *old = std::getenv("HOME");
        if (old)
            m_oldHome = old;
        ::setenv("HOME", m_dir.path().toLocal8Bit().constData(), 1);
    }
    ~TempHome()
    {
        if (!m_oldHome.empty())
            ::setenv("HOME", m_oldHome.c_str(), 1);
    }
    QString path() const { return m_dir.path(); }
    QString file(const QString &name) const { return m_dir.filePath(name); }

private:
    QTemporaryDir m_dir;
    std::string m_oldHome;
};
