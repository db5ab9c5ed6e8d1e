#pragma once
// HOME and the XDG folders (config, data, runtime) in a folder of the test's
// own while the object lives, for a test that runs the whole program: its
// location file, default database folder and sockets are the test's.

#include <QByteArray>
#include <QDir>
#include <QFile>
#include <QString>
#include <QTemporaryDir>

#include <vector>

namespace testsupport {

class TemporaryHome {
public:
    TemporaryHome()
    {
        for (const char* name : {"HOME", "XDG_CONFIG_HOME", "XDG_DATA_HOME", "XDG_RUNTIME_DIR"})
            mSaved.push_back({name, qgetenv(name), qEnvironmentVariableIsSet(name)});
        qputenv("HOME", mHome.path().toUtf8());
        qputenv("XDG_CONFIG_HOME", (mHome.path() + QStringLiteral("/config")).toUtf8());
        qputenv("XDG_DATA_HOME", (mHome.path() + QStringLiteral("/data")).toUtf8());
        const QString run = mHome.path() + QStringLiteral("/run");
        QDir().mkpath(run);
        QFile::setPermissions(run, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
        qputenv("XDG_RUNTIME_DIR", run.toUtf8());
    }
    ~TemporaryHome()
    {
        for (const Saved& s : mSaved) {
            if (s.wasSet)
                qputenv(s.name, s.value);
            else
                qunsetenv(s.name);
        }
    }
    TemporaryHome(const TemporaryHome&) = delete;
    TemporaryHome& operator=(const TemporaryHome&) = delete;

    bool valid() const { return mHome.isValid(); }
    // The default database folder.
    QString database() const { return mHome.path() + QStringLiteral("/data/Vemo"); }

private:
    struct Saved {
        const char* name;
        QByteArray value;
        bool wasSet;
    };
    QTemporaryDir mHome;
    std::vector<Saved> mSaved;
};

}  // namespace testsupport
