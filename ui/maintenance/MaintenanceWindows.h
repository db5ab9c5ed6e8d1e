#pragma once
// Installs the maintenance windows as the providers the store reaches
// through its links: the floating progress window of the maintenance
// threads, the rebuild and loading windows, and the message box and yes/no
// question (through the shared prompts of ui/common).

namespace MaintenanceWindows {

void Install();
void Uninstall();

}  // namespace MaintenanceWindows
