#pragma once
// Choosing a file to open, a folder or a place to save a file: the toolkit's file
// dialogs behind functions, so that pages can be driven by tests with a
// prepared answer.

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

// What a save dialog is asked: its title, the proposed file name, the file
// types and the extension added to a name typed without one (".zip").
struct SaveRequest {
    QString title;
    QString proposed_name;
    std::vector<FileType> types;
    QString default_suffix;
};

// The chosen path, or nothing when the dialog was cancelled.
using SaveFilePicker = std::function<std::optional<QString>(QWidget* parent, const SaveRequest& request)>;

// The toolkit's own file-save dialog.
SaveFilePicker native_save_file_picker();

// Choosing a folder: the chosen path, or nothing when cancelled.
using FolderPicker = std::function<std::optional<QString>(QWidget* parent, const QString& title)>;

// The toolkit's own folder dialog.
FolderPicker native_folder_picker();

// "Lua (*.lua);;All (*.*)"
QString file_type_filter(const std::vector<FileType>& types);

}  // namespace helmdeck
