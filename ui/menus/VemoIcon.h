#pragma once
// The application icon: drawn by the about box and by the loading window.
// Loaded once and kept for the run; while it cannot be loaded, each request
// tries again and gives a null picture.

#include <QImage>

#include <functional>

namespace ui {

QImage VemoIcon();

// Replaces the loader (tests); an empty function puts the built-in one back
// and forgets the cached picture either way.
void SetVemoIconLoader(std::function<QImage()> loader);

}  // namespace ui
