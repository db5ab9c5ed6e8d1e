#include "core/App.h"
#include "platform/cApplication.h"
#include "platform/cThread.h"

int main(int argc, char** argv)
{
    cApplication app(argc, argv);
    App vemo;
    App::InstallUnhandledErrorPolicy();
    // Each subsystem fills the start-up and shut-down hooks of the steps it
    // owns; a step whose hook is empty is skipped.
    app.SetOpenHandler([&] { vemo.Event_Open(); });
    const int rc = app.exec();
    try {
        vemo.Event_Close();
    } catch (...) {
        cThread::ReportCurrentException();
    }
    return rc;
}
