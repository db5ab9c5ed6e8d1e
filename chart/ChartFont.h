#pragma once

#include <QFont>
#include <QString>

// Font names as the chart callers pass them: a family ("Helvetica",
// "Verdana"), a font file name ("Helvetica.dfont", "HelveticaNeue.dfont"),
// optionally followed by "|" and a face index (0 regular, 1 bold, 2 italic,
// 3 bold italic). They resolve to installed families through fontconfig;
// the metric twins of the classic faces stand in for them.
namespace ChartFont {

struct Spec {
    QString family;  // resolved family name, never empty
    int face = 0;    // 0..3
};

// `faceIndex` applies when the name carries no "|face" of its own. An empty
// name means the chart's default face.
Spec parse(const QString& name, int faceIndex = 0);

// A QFont of the resolved family at `pixelSize` logical pixels.
QFont make(const Spec& spec, double pixelSize);

}  // namespace ChartFont
