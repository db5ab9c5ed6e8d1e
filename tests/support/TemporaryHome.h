#pragma once
// HOME and the XDG folders (config, data, runtime) in a folder of the test's
// own while the object lives, for a test that runs the whole program: its
// location file, default database folder and sockets are the test's.

#include <QByteArray>
#include <QDir>
#include <QFile>
#include <QString>
#include <QTemporaryDir>

#include <utility>
#include <vector>

namespace testsupport {

// HOME and the XDG folders (config, data, runtime) below `home` while the
// object lives; what they were is put back at its end.
class HomeFolders {
public:
    explicit HomeFolders(const QString& home)
    {
        const QString run = home + QStringLiteral("/run");
        QDir().mkpath(run);
        QFile::setPermissions(run, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
        const std::pair<const char*, QString> folders[] = {{"HOME", home},
                                                           {"XDG_CONFIG_HOME", home + QStringLiteral("/config")},
                                                           {"XDG_DATA_HOME", home + QStringLiteral("/data")},
                                                           {"XDG_RUNTIME_DIR", run}};
        for (const auto& [name, value] : folders) {
            mSaved.push_back({name, qgetenv(name), qEnvironmentVariableIsSet(name)});
            qputenv(name, value.toUtf8());
        }
    }
    ~HomeFolders()
    {
        for (const Saved& s : mSaved) {
            if (s.wasSet)
                qputenv(s.name, s.value);
            else
                qunsetenv(s.name);
        }
    }
    HomeFolders(const HomeFolders&) = delete;
    HomeFolders& operator=(const HomeFolders&) = delete;

private:
    struct Saved {
        const char* name;
        QByteArray value;
        bool wasSet;
    };
    std::vector<Saved> mSaved;
};

// The same in a temporary folder of the test's own.
class TemporaryHome {
public:
    TemporaryHome() : mFolders(mHome.path()) {}

    bool valid() const { return mHome.isValid(); }
    QString path() const { return mHome.path(); }
    // The default database folder.
    QString database() const { return mHome.path() + QStringLiteral("/data/Vemo"); }

private:
    QTemporaryDir mHome;
    HomeFolders mFolders;
};

}  // namespace testsupport
