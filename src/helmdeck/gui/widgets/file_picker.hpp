#pragma once
// Choosing a file to open: the toolkit's file dialog behind a function, so
// that pages can be driven by tests with a prepared answer.

#include <functional>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include <QString>

class QWidget;

namespace helmdeck {

// One entry of a dialog's type list: its name and its patterns ("*.lua").
struct FileType {
    QString name;
    QString patterns;
};

// The chosen path, or nothing when the dialog was cancelled.
using OpenFilePicker =
    std::function<std::optional<QString>(QWidget* parent, const QString& title, const std::vector<FileType>& types)>;

// The toolkit's own file-open dialog.
OpenFilePicker native_open_file_picker();

// "Lua (*.lua);;All (*.*)"
QString file_type_filter(const std::vector<FileType>& types);

}  // namespace helmdeck
