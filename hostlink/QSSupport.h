#pragma once
// The link's shared flags, every packet the program sends (the one sender,
// QSSendCommand, the system packets of the link) and the remote log are
// members of the one link object (QuenstarLink.h); their bodies are in
// QSSupport.cpp. The dispatcher, unit updates and remote queries, which are
// part of the same module, have their own headers (QSDispatcher.h,
// QSUnitUpdates.h, QSRemoteQueries.h).

#include "hostlink/QuenstarLink.h"

#include <QtGlobal>

namespace QSSupport {

// The application's minor version, as the identity reports it: the second
// number of the build's version (core/ProgramVersion.h).
qint64 ApplicationMinorVersion();

}  // namespace QSSupport
