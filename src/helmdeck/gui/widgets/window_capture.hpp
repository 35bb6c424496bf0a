#pragma once
// Window capture: a top-level window (the main window or a dialog) rendered
// into a PNG file, content only, without the frame the window manager
// draws. The widgets render themselves (QWidget::grab), so the picture is
// whole while other windows cover the window and on the offscreen platform.

#include <filesystem>

class QWidget;

namespace helmdeck {

// Lays the window out, renders it at its size and writes the PNG whole
// (a sibling file renamed into place). Throws IoError when the picture is
// empty or cannot be written.
void _grab_window(QWidget& window, const std::filesystem::path& path);

}  // namespace helmdeck
