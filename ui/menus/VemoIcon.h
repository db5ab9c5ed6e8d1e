#pragma once
// The application icon: drawn by the about box, the status icon and the
// loading window. Drawn once and kept for the run.

#include <QImage>

namespace ui {

QImage VemoIcon();

}  // namespace ui
