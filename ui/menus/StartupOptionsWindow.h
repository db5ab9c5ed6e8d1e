#pragma once
// The start-up options dialog, shown by the start-up when Alt (the Option
// key) is held at launch, before the store, the preferences and the graphs
// are set up. Its one option switches off, for this run, the automatic
// image-file saving of every graph loaded (the program state's
// soDisableGraphSaves).

#include <QDialog>

class ProgramState;

class StartupOptionsWindow : public QDialog {
public:
    // Its choice goes into `state`, which outlives it.
    explicit StartupOptionsWindow(ProgramState& state);

    // Shows a new dialog modally and returns once it has closed, by either
    // button or its close button.
    static void ShowModal(ProgramState& state);

    static inline const QString kExplanation = QStringLiteral(
        "Unselect the \"keep graph updated on disk\" option for all graphs. Useful if something is saving to a "
        "volume that is now missing or locked and causing problems.");

private:
    ProgramState& mState;

    void StartupWithOptionsButton_Action();
    void StartupNormallyButton_Action();
};
