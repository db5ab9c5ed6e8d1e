#pragma once
// Puts the unit list and the orphaned units window into the program: the
// unit list is what "Show Database Window" makes, the orphaned units window
// what "Manage Units No Longer in Quenstar" shows (enabled by its own rule).

#include "store/StoreLinks.h"

class IndexSupport;
class MenuBar1;
class Prompts;
class QuenstarLink;
namespace UnitListStartup {

// The windows show `bar`, whose commands open them, and list the units of
// `catalogue`. The unit list opens detail windows through `unitWindows`
// (null: none); the orphaned units window asks `link` whether the host's
// unit list has arrived; both ask and tell through `prompts`. All outlive the
// program's windows.
void Install(MenuBar1& bar, IndexSupport& catalogue, StoreLinks::UnitWindowFactory* unitWindows,
             const QuenstarLink& link, Prompts& prompts);

}  // namespace UnitListStartup
