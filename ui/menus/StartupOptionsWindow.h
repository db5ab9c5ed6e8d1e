#pragma once
// The start-up options dialog, shown by the start-up when Alt (the Option
// key) is held at launch, before the store, the preferences and the graphs
// are set up. Its one option switches off, for this run, the automatic
// image-file saving of every graph loaded (Globals::soDisableGraphSaves).

#include <QDialog>

class StartupOptionsWindow : public QDialog {
public:
    StartupOptionsWindow();

    // Shows a new dialog modally and returns once it has closed, by either
    // button or its close button.
    static void ShowModal();

    static inline const QString kExplanation = QStringLiteral(
        "Unselect the \"keep graph updated on disk\" option for all graphs. Useful if something is saving to a "
        "volume that is now missing or locked and causing problems.");

private:
    void StartupWithOptionsButton_Action();
    void StartupNormallyButton_Action();
};
