// Save and load of a preferences-sized keyed document (200 graphs, each with
// 10 series and 20 zones), in MB/s, against baselines measured in the same
// run: copying the same bytes in memory, and writing them to a file and
// flushing it to disk as one block.

#include "core/CXML.h"

#include "platform/FolderItem.h"

#include <QElapsedTimer>
#include <QFile>
#include <QTemporaryDir>

#include <algorithm>
#include <cstdio>
#include <functional>
#include <unistd.h>

namespace {

// Builds one graph container with 10 series and 20 zones inside it. Nothing is random, so a given
// g gives the same content on each run. Every fifth graph is a gauge: g = 0, 5, 10 and so on, 40
// of the 200.
CXMLRef makeGraph(int g)
{
    auto graph = std::make_shared<CXML>();
    graph->Name = "GRAPH";
    graph->SetStringValue("name", QStringLiteral("Graph number %1").arg(g));
    // About 1.7e15, below 2^53, so a double holds each whole number here exactly and adding g
    // keeps the IDs distinct.
    graph->SetDoubleValue("UniqueID", 1694000000123456.0 + g);
    graph->SetStringValue("graphType", g % 5 == 0 ? "gauge" : "graph");
    graph->SetStringValue("ReportType", "24");
    for (int k = 0; k < 56; ++k)
        graph->SetStringValue(QStringLiteral("setting%1").arg(k), QString::number(k * 3.25));
    graph->SetColorValue("backgroundColor", 0x00FFFFFF);
    for (int s = 0; s < 10; ++s) {
        auto series = std::make_shared<CXML>();
        series->Name = "SavedQuery";
        series->SetDoubleValue("UnitID", 1000 + s);
        series->SetStringValue("DisplayName", QStringLiteral("Living room sensor %1").arg(s));
        series->SetColorValue("color", 0x002233FF);
        series->SetBooleanValue("visible", true);
        for (int k = 0; k < 21; ++k)
            series->SetIntegervalue(QStringLiteral("option%1").arg(k), k);
        graph->InsertContainer(series);
    }
    // Zones are 5 wide and start 10.5 apart, so they never touch: z = 1 covers 10.5 to 15.5 and z
    // = 2 starts at 21.
    for (int z = 0; z < 20; ++z) {
        auto zone = std::make_shared<CXML>();
        zone->Name = "zone";
        zone->SetDoubleValue("zoneStart", z * 10.5);
        zone->SetDoubleValue("zoneEnd", z * 10.5 + 5);
        zone->SetColorValue("zoneColor", 0x004455FF);
        zone->SetColorValue("zoneLabelColor", 0);
        zone->SetStringValue("zoneLabel", QStringLiteral("Zone %1").arg(z));
        for (int k = 0; k < 7; ++k)
            zone->SetIntegervalue(QStringLiteral("zoneOption%1").arg(k), k);
        graph->InsertContainer(zone);
    }
    return graph;
}

// The tree holds 6,202 containers: the root, SavedGraphs, 200 graphs and 200 x 30 series and
// zones.
CXMLRef makePreferences()
{
    auto root = std::make_shared<CXML>();
    root->SetIntegervalue("DatabaseVersion", 2);
    auto graphs = std::make_shared<CXML>();
    graphs->Name = "SavedGraphs";
    for (int g = 0; g < 200; ++g)
        graphs->InsertContainer(makeGraph(g));
    root->InsertContainer(graphs);
    return root;
}

// Best of `rounds` timings of `run`, in seconds.
double best(int rounds, const std::function<void()>& run)
{
    // Starts above any real timing, so the first round always replaces it. The minimum is kept
    // because interruptions can only lengthen a round.
    double bestSeconds = 1e300;
    for (int i = 0; i < rounds; ++i) {
        QElapsedTimer timer;
        timer.start();
        run();
        bestSeconds = std::min(bestSeconds, double(timer.nsecsElapsed()) / 1e9);
    }
    return bestSeconds;
}

}  // namespace

int main()
{
    const CXMLRef prefs = makePreferences();
    const QByteArray bytes = prefs->SaveToString();
    const double mb = double(bytes.size()) / 1e6;
    std::printf("document: %.2f MB (%lld bytes), 200 graphs x (10 series + 20 zones)\n", mb,
                static_cast<long long>(bytes.size()));

    QTemporaryDir dir;
    const FolderItem file = FolderItem(dir.path()).Child("Preferences");
    const QString raw = dir.filePath("raw");
    constexpr int kRounds = 7;

    const double copy = best(kRounds, [&] {
        // Built from pointer and size to force a real copy; copying the QByteArray itself would
        // only share its data and time nothing.
        QByteArray c(bytes.constData(), bytes.size());
        if (c.isEmpty())
            std::abort();
    });
    const double rawWrite = best(kRounds, [&] {
        QFile f(raw);
        f.open(QIODevice::WriteOnly | QIODevice::Truncate);
        f.write(bytes);
        // fsync sees only what the kernel already holds, so QFile's own buffer has to be emptied
        // first.
        f.flush();
        ::fsync(f.handle());
    });
    const double save = best(kRounds, [&] { (void)prefs->SaveToString(); });
    const double load = best(kRounds, [&] {
        // A new document each round, so nothing loaded earlier is reused; its destruction falls
        // inside the timing too.
        CXML doc;
        doc.loadFromString(bytes);
    });
    // Untimed first save: each timed save then replaces an existing file, as the first would not
    // otherwise.
    prefs->SaveToFile(file);
    const double saveFile = best(kRounds, [&] { prefs->SaveToFile(file); });
    const double loadFile = best(kRounds, [&] {
        CXML doc;
        doc.loadFromFile(file);
    });

    // The last figure is speed relative to the baseline, so above 1 is faster: 2 MB in 10 ms
    // against a 1 ms baseline prints 200.0 MB/s and 0.100 x.
    const auto line = [&](const char* what, double seconds, double baseline, const char* base) {
        std::printf("%-28s %9.1f MB/s   %6.3f x %s\n", what, mb / seconds, baseline / seconds, base);
    };
    std::printf("%-28s %9.1f MB/s\n", "baseline: memory copy", mb / copy);
    std::printf("%-28s %9.1f MB/s\n", "baseline: raw file + fsync", mb / rawWrite);
    line("SaveToString", save, copy, "memory copy");
    line("loadFromString", load, copy, "memory copy");
    line("SaveToFile (replace)", saveFile, rawWrite, "raw file + fsync");
    line("loadFromFile", loadFile, rawWrite, "raw file + fsync");
    // No target is judged here; the figures are for reading only.
    return 0;
}
