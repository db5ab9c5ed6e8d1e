#pragma once
// Applies the host's unit list and unit changes ("Sysm"/"SULs"): each unit
// document is matched to a unit of the catalogue (by id, else by name and
// re-keyed, else created), marked present in the host, renamed when its
// name changed, and its value stored when the storing rule says so; this
// program's own meta units go to the meta units service. Main thread only;
// catches nothing.

class IndexSupport;
class cTargetCommand;
class QuenstarLink;

namespace QSSupport {

// Raises the link's ConnectionReady and clears its initialConnection.
void QSGotUnitUpdate(QuenstarLink& link, cTargetCommand& command);

}  // namespace QSSupport
