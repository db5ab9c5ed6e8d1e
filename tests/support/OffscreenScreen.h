#pragma once
// Qt's offscreen platform with a screen of a given size, as a laptop's:
// the platform reads its screens from a configuration file.

#include <QFile>
#include <QSize>
#include <QString>

namespace testsupport {

// Writes the configuration of one screen of `size` (96 dots per inch, no
// scaling) into `folder`; the QT_QPA_PLATFORM value that starts the
// offscreen platform on it, or an empty text when it cannot be written.
inline QString OffscreenPlatformOn(const QString& folder, const QSize& size)
{
    const QString path = folder + QStringLiteral("/screen.json");
    QFile config(path);
    if (!config.open(QIODevice::WriteOnly))
        return {};
    config.write(QStringLiteral("{\"screens\": [{\"name\": \"laptop\", \"x\": 0, \"y\": 0, \"width\": %1, "
                                "\"height\": %2, \"logicalDpi\": 96, \"logicalBaseDpi\": 96, \"dpr\": 1}]}")
                     .arg(size.width())
                     .arg(size.height())
                     .toUtf8());
    return config.error() == QFile::NoError ? QStringLiteral("offscreen:configfile=") + path : QString();
}

}  // namespace testsupport
