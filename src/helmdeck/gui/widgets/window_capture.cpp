/*
 * Grabs the window's pixels and encodes them as PNG in memory before the disk is touched, so a
 * failed grab or encoding leaves an existing target as it was.
 */
#include "helmdeck/gui/widgets/window_capture.hpp"

#include <QBuffer>
#include <QByteArray>
#include <QLayout>
#include <QPixmap>
#include <QWidget>

#include "helmdeck/support/errors.hpp"
#include "helmdeck/support/file_io.hpp"

namespace helmdeck {

void _grab_window(QWidget& window, const std::filesystem::path& path) {
    // Applies pending layout changes, so that the grab takes the final geometry.
    if (QLayout* layout = window.layout()) layout->activate();
    const QPixmap picture = window.grab();
    if (picture.isNull() || picture.width() <= 0 || picture.height() <= 0)
        throw IoError("the window gave no picture: " + path.string());
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    // RGB32 has no alpha channel, so the PNG comes out opaque.
    if (!picture.toImage().convertToFormat(QImage::Format_RGB32).save(&buffer, "PNG"))
        throw IoError("the picture could not be encoded: " + path.string());
    std::filesystem::create_directories(path.parent_path());
    write_file_atomic(path, std::string_view(bytes.constData(), static_cast<std::size_t>(bytes.size())));
}

}  // namespace helmdeck
