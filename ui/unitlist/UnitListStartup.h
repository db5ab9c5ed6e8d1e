#pragma once
// Puts the unit list, the orphaned units window and the program's question
// sheets into the program: the unit list is what "Show Database Window"
// makes, the orphaned units window what "Manage Units No Longer in
// Quenstar" shows (enabled by its own rule), and every yes/no question and
// display name is asked with the program's own sheets.

class IndexSupport;

namespace UnitListStartup {

void Install(IndexSupport& catalogue);

}  // namespace UnitListStartup
