/*
 * Wraps Qt's file dialogs in callables that yield the chosen path, or nothing on cancel. The open
 * and save pickers turn their type list into Qt's filter string through `file_type_filter`.
 */
#include "helmdeck/gui/widgets/file_picker.hpp"

#include <QFileDialog>
#include <QStringList>

namespace helmdeck {

QString file_type_filter(const std::vector<FileType>& types) {
    // Joining puts ";;" between entries only, so one type gives no separator and an empty list
    // gives an empty filter.
    QStringList parts;
    for (const FileType& type : types) parts << type.name + " (" + type.patterns + ")";
    return parts.join(";;");
}

OpenFilePicker native_open_file_picker() {
    return [](QWidget* parent, const QString& title, const std::vector<FileType>& types) -> std::optional<QString> {
        const QString chosen = QFileDialog::getOpenFileName(parent, title, QString(), file_type_filter(types));
        // Qt reports a cancelled dialog as an empty string, which is turned into nothing here.
        if (chosen.isEmpty()) return std::nullopt;
        return chosen;
    };
}

FolderPicker native_folder_picker() {
    return [](QWidget* parent, const QString& title) -> std::optional<QString> {
        const QString chosen = QFileDialog::getExistingDirectory(parent, title);
        if (chosen.isEmpty()) return std::nullopt;
        return chosen;
    };
}

SaveFilePicker native_save_file_picker() {
    return [](QWidget* parent, const SaveRequest& request) -> std::optional<QString> {
        QFileDialog dialog(parent, request.title, request.proposed_name, file_type_filter(request.types));
        dialog.setAcceptMode(QFileDialog::AcceptSave);
        // Drops one leading dot, so ".zip" and "zip" give the same suffix.
        dialog.setDefaultSuffix(request.default_suffix.startsWith('.') ? request.default_suffix.mid(1)
                                                                       : request.default_suffix);
        dialog.selectFile(request.proposed_name);
        if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty()) return std::nullopt;
        return dialog.selectedFiles().front();
    };
}

}  // namespace helmdeck
